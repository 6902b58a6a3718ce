#pragma once

#include "engine/files/StructuredText.h"
#include "engine/queues/LockFreeFifo.h"
#include "pages/updates/HttpGet.h"
#include "pages/updates/UpdateMessages.h"

/** The update check's thread: once per check it fetches the update information (a small JSON document
    on the maker's server), picks the newest entry of this product and posts what it found as messages,
    which the notifier takes off on the message thread (popMessage) and delivers.

    The thread never touches the user interface. Everything read from the server is bounded: the
    document's size and nesting, the texts kept from it, and the versions, which must read
    "major.minor.patch" with an optional "beta" and number (anything else is skipped and noted).
    @code
    UpdateChecker checker ("Korvane");
    checker.setUrl ("https://www.brevanta.example/downloads/updateinfo.json");
    checker.startChecking ("2.0.4", false, &observer);
    // message thread, on a timer:
    UpdateMessage::Ptr message;
    if (checker.popMessage (message)) message->deliver();
    @endcode
*/
class UpdateChecker : public juce::Thread
{
public:
    explicit UpdateChecker (const juce::String& productName);
    /** Stops a running check (it ends within about a second) and releases the waiting messages. */
    ~UpdateChecker() override;

    //==============================================================================
    /** The address of the update information; ignored while a check runs. Message thread. */
    void setUrl (const juce::String& address);
    /** Connection and stall time-out of the fetch (10 s unless changed); ignored while a check runs. */
    void setTimeout (int milliseconds);

    /** Starts one check for the running version; false, with nothing started, when the version text is
        not a version or there is no observer. While a check runs, none is started and true is returned
        for a valid request. Where the thread cannot start, the failure is posted as the check's outcome.
        Message thread. */
    bool startChecking (const juce::String& versionText, bool isBetaBuild, UpdateCheckerObserver* observer);

    /** Takes the oldest waiting message; false when none waits. The notifier's timer only. */
    bool popMessage (UpdateMessage::Ptr& message);

    //==============================================================================
    /** "a.b.c" as (a << 16) | (b << 8) | c; 0 for anything without exactly three parts. Each part is
        read as its leading digits (after blanks and a sign) and clamped, so the result never overflows. */
    static int parseVersionNumber (const juce::String& text);

    /** True for "major.minor.patch" digits with an optional "beta" and digits ("2.1.0beta3"). */
    static bool isValidVersionText (const juce::String& text);

    //==============================================================================
    /** The longest update information read, and the most what's-new lines kept, with their length. */
    static constexpr int maxDocumentBytes = (int) StructuredText::maxBytes (StructuredText::Kind::updateInformation);
    static constexpr int maxWhatsNewLines = 20;
    static constexpr int maxLineLength = 200;
    /** Texts kept from an entry ("instruments", "more-info", the address) are cut to this length. */
    static constexpr int maxTextLength = 4096;

    void run() override;

    /** Reads a fetched update information document and posts what it finds, as a check does after its
        fetch (the checker's thread, or a caller while no check runs). */
    void readInformation (const void* data, size_t size);

private:
    void check();
    void examine (const juce::var& document);
    /** Posts a message that is not the outcome only while room is left for the outcome. */
    void postBeforeOutcome (UpdateMessage* message);
    /** Writes one message; a full queue refuses it (the newest is dropped, see LockFreeFifo). */
    bool pushMessage (UpdateMessage* message);
    void postFailed (const juce::String& text);
    void postElements (const juce::var& array, bool pages);

    const juce::String productName;
    juce::String url;
    int currentVersion = -1;
    UpdateCheckerObserver* observer = nullptr;
    bool betaBuild = false;
    HttpGet http;

    // One writer (this thread), one reader (the notifier's timer). A full queue drops the newest
    // message, never the oldest: dropping the oldest would move the reader's index from the writer.
    // The outcome is kept safe by postBeforeOutcome, so only surplus pages can be lost.
    LockFreeFifo<UpdateMessage::Ptr, 100> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
