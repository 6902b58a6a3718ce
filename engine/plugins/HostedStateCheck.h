#pragma once

#include "engine/plugins/VSTHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A test that a hosted plug-in's saved state, read from a file, passes before it reaches the plug-in.

    A state's checksum tells damage from what the program wrote, not a state made to crash the plug-in,
    and a plug-in that crashes takes the whole program with it. The program installs a check at
    start-up that restores the state in a child copy of itself first; the engine asks it before any
    saved state reaches a hosted plug-in (restoreCheckedState). With none installed (the engine alone,
    its tests and tools) states are restored as they are: those have no child program to run.

    @code
    static MyCheck check;
    HostedStateCheck::install (&check);   // at start-up, before a patch loads
    @endcode
*/
class HostedStateCheck
{
public:
    virtual ~HostedStateCheck() = default;

    /** Empty when stateText may be restored into the plug-in of description; else the reason, naming
        the plug-in. Called on the message thread; it may take a while the first time. */
    virtual juce::String check (const juce::PluginDescription& description, const juce::String& stateText) = 0;

    //==============================================================================
    /** Sets the check the engine asks (nullptr removes it); the caller keeps it alive while installed. */
    static void install (HostedStateCheck* check) noexcept;
    /** The installed check, or nullptr. */
    static HostedStateCheck* getInstalled() noexcept;
};

/** Restores a state text read from a file into processor (VSTHostProcessor::restoreState); a hosted
    plug-in's state only once the installed check passed it. Empty on success, else the reason; a
    refused state leaves the processor with the settings it had. */
juce::String restoreCheckedState (VSTHostProcessor& processor, const juce::PluginDescription& description,
                                  const juce::String& stateText);
