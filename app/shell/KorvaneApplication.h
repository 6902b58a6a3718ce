#pragma once

#include "app/shell/OMApplication.h"

#ifndef KORVANE_VERSION
#    error "KORVANE_VERSION comes from the project's version in CMake"
#endif

/** The guitar program: edition 10, the project's version, not a beta, with the main window's
    "Settings" and "Plugins" tabs. Made by JUCE's application main (app/shell/Main.cpp). */
class KorvaneApplication : public OMApplication
{
public:
    KorvaneApplication();
    ~KorvaneApplication() override;
};
