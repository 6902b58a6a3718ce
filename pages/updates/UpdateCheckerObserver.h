#pragma once

#include <juce_core/juce_core.h>

/** What an update check tells: the messages of one check arrive in this order on the message thread:
    notes and the instruments text of every entry of the product, exactly one outcome (failed, latest,
    or a new version), then the pages and the recommendations of the update information. */
class UpdateCheckerObserver
{
public:
    virtual ~UpdateCheckerObserver() = default;

    /** The check failed; text says why. */
    virtual void updateCheckFailed (const juce::String& text) = 0;
    /** Entries for the product exist and none is newer than the running version. */
    virtual void latestVersionInstalled() = 0;
    /** A newer version is offered. sha256 is the package's checksum (64 lower-case hex digits), empty
        when the entry gave none that is well formed. */
    virtual void newVersionAvailable (const juce::String& server, const juce::String& version,
                                      const juce::StringArray& whatsNew, const juce::String& moreInfo,
                                      const juce::String& downloadAddress, const juce::String& sha256) = 0;
    /** The "instruments" text of an entry of the product. */
    virtual void blacklistReceived (const juce::String& instruments) = 0;
    /** One element of "pages". */
    virtual void pageReceived (const juce::var& page) = 0;
    /** One element of "recommendations". */
    virtual void recommendationReceived (const juce::var& recommendation) = 0;
    /** A line for the log: an entry that was skipped, and why. */
    virtual void updateCheckNote (const juce::String& text) = 0;
};
