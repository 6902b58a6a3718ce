#pragma once

#include "engine/plugins/HostedStateCheck.h"
#include "pages/plugins/scan/PluginScanProtocol.h"

#include <map>
#include <vector>

/** The program's HostedStateCheck: restores each saved state once in a child copy of the program
    ("checkstate", with the scan's handshake, private request file and bounded wait), and lets only a
    state that the child restored without crashing or hanging reach the plug-in.

    Verdicts are kept for the session by the state's content hash, so loading the same patch again
    starts no child; a hash is only a shortcut to the entry, which holds the plug-in and the whole
    state, so a different state that happens to share a hash is checked on its own.

    @code
    PluginStateCheck check (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    HostedStateCheck::install (&check);
    @endcode
*/
class PluginStateCheck : public HostedStateCheck
{
public:
    /** executable is this program's build; timeLimitMs bounds each child. */
    explicit PluginStateCheck (const juce::File& executable,
                               int timeLimitMs = PluginScanProtocol::stateCheckTimeLimitMs);

    //==============================================================================
    juce::String check (const juce::PluginDescription& description, const juce::String& stateText) override;

    /** How many children were started to restore a state (the handshake not counted). */
    int getNumChildrenStarted() const noexcept { return childrenStarted; }

private:
    struct Verdict
    {
        juce::String plugin, state, refusal;
    };

    /** The verdict of one child; remember is false for failures that say nothing about the state. */
    juce::String runChild (const juce::PluginDescription& description, const juce::String& stateText, bool& remember);

    const juce::File executable;
    const int timeLimitMs;
    bool executableChecked = false;
    int childrenStarted = 0;
    std::map<juce::uint64, std::vector<Verdict>> verdicts;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStateCheck)
};
