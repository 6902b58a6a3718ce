/*
 * Reads the controller's parameters and resource archive once, at construction, and keeps the
 * controller itself.
 */
#include "pages/sections/SectionContext.h"

#include "app/controller/KorvaneInterface.h"

SectionContext::SectionContext (KorvaneInterface& controllerToUse)
    : parameters (controllerToUse.getParameters())
    , resources (controllerToUse.getResourceArchive())
    , controller (controllerToUse)
{
}
