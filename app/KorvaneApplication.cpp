#include "app/KorvaneApplication.h"
#include "app/ProductIdentity.h"

KorvaneApplication::KorvaneApplication()
    : OMApplication (guitarEdition, KORVANE_VERSION, false)
{
    addMode ("Settings", settingsMode);
    addMode ("Plugins", pluginsMode);
}

KorvaneApplication::~KorvaneApplication() = default;
