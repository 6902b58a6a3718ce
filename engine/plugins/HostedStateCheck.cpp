/*
 * Keeps one process-wide pointer to a check and consults it before a saved state goes to a hosted
 * plug-in. A refusal returns before restoreState is called.
 */
#include "engine/plugins/HostedStateCheck.h"

#include <atomic>

namespace
{
std::atomic<HostedStateCheck*> installedCheck{nullptr};
}

void HostedStateCheck::install (HostedStateCheck* check) noexcept
{
    installedCheck = check;
}

HostedStateCheck* HostedStateCheck::getInstalled() noexcept
{
    return installedCheck.load();
}

juce::String restoreCheckedState (VSTHostProcessor& processor, const juce::PluginDescription& description,
                                  const juce::String& stateText)
{
    // Empty texts and processors of other kinds skip the check and go straight to restoreState.
    if (stateText.isNotEmpty() && processor.getInstanceKind() == VSTHostProcessor::hostedPluginKind)
        if (auto* check = HostedStateCheck::getInstalled())
            if (auto refused = check->check (description, stateText); refused.isNotEmpty())
                return refused;
    return processor.restoreState (stateText);
}
