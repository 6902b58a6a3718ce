#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One tab of the main window's modes: a mode kind of the main component and its caption. */
struct ModeTab
{
    int modeId = 0;
    juce::String caption;
};

/** The application's mode tabs, in the order they are shown. */
using ModeList = std::vector<ModeTab>;
