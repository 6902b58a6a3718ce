/*
 * Sets up the application as the guitar edition and adds its two tabs, Settings before Plugins.
 */
#include "app/shell/KorvaneApplication.h"
#include "app/controller/ProductIdentity.h"

KorvaneApplication::KorvaneApplication()
    : OMApplication (guitarEdition, KORVANE_VERSION, true)
{
    addMode ("Settings", ModeKinds::advancedMode);
    addMode ("Plugins", ModeKinds::pluginsMode);
}

KorvaneApplication::~KorvaneApplication() = default;
