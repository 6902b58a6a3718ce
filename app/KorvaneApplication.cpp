/*
 * Starts the application as the guitar edition and registers its Settings and Plugins modes.
 */
#include "app/KorvaneApplication.h"
#include "app/ProductIdentity.h"

KorvaneApplication::KorvaneApplication()
    : OMApplication (guitarEdition, KORVANE_VERSION, true)
{
    addMode ("Settings", settingsMode);
    addMode ("Plugins", pluginsMode);
}

KorvaneApplication::~KorvaneApplication() = default;
