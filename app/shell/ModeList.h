#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The main window's mode kinds, one list for the application and the main screen (whose mode ids
    they are): only the essential, advanced and plug-in kinds have pages of their own; the external kind
    shows a page pushed from elsewhere. */
struct ModeKinds
{
    enum ModeKind
    {
        noMode = 0,
        startupMode = 1,
        essentialMode = 2,
        advancedMode = 3,
        recordMode = 4,
        recordSimpleMode = 5,
        composerMode = 6,
        rehearsalMode = 7,
        externalMode = 8,
        pluginsMode = 9
    };
    static constexpr int numModeKinds = 10;
};

/** One tab of the main window's modes: a mode kind of the main component and its caption. */
struct ModeTab
{
    int modeId = 0;
    juce::String caption;
};

/** The application's mode tabs, in the order they are shown. */
using ModeList = std::vector<ModeTab>;
