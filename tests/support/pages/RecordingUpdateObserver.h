#pragma once

#include "pages/updates/UpdateChecker.h"

namespace korvane::test
{

/** Writes every update message it is given as one line ("failed: ...", "latest", "new: 2.0.5 ...",
    "blacklist: ...", "page: {...}", "recommendation: ...", "note: ..."), in order. */
struct RecordingUpdateObserver : UpdateCheckerObserver
{
    juce::StringArray lines;
    UpdateOffer lastOffer;

    void updateCheckFailed (const juce::String& text) override { lines.add ("failed: " + text); }
    void latestVersionInstalled() override { lines.add ("latest"); }
    void newVersionAvailable (const juce::String& server, const juce::String& version,
                              const juce::StringArray& whatsNew, const juce::String& moreInfo,
                              const juce::String& downloadAddress, const juce::String& sha256) override
    {
        lastOffer = {server, version, whatsNew, moreInfo, downloadAddress, sha256};
        lines.add ("new: " + version);
    }
    void blacklistReceived (const juce::String& text) override { lines.add ("blacklist: " + text); }
    void pageReceived (const juce::var& page) override { lines.add ("page: " + juce::JSON::toString (page, true)); }
    void recommendationReceived (const juce::var& recommendation) override
    {
        lines.add ("recommendation: " + juce::JSON::toString (recommendation, true));
    }
    void updateCheckNote (const juce::String& text) override { lines.add ("note: " + text); }
};

/** Waits (bounded) for the checker's run to end, then delivers every waiting message. */
inline void deliverAll (UpdateChecker& checker)
{
    checker.waitForThreadToExit (20000);
    UpdateMessage::Ptr message;
    while (checker.popMessage (message))
        message->deliver();
}

} // namespace korvane::test
