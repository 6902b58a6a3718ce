/*
 * Fetches the update document on a worker thread and turns it into messages for an observer.
 * startChecking stores the version and observer and starts the thread, which goes through check,
 * readInformation and examine; these fill queue, and popMessage hands the messages to the polling
 * side. The worker reads the address, version and observer without a lock, so the setters and
 * startChecking leave them alone while it runs. A check that is cancelled posts no outcome.
 */
#include "pages/updates/UpdateChecker.h"

namespace
{
const juce::String noInformationText = "Could not fetch information about updates from server";
const juce::String noThreadText = "No thread can be started for the update check (no memory or no threads left)";

/** The leading digits of a trimmed part after an optional sign, saturating at limit (a minus gives 0,
    which the or below would otherwise spread over the other parts). */
int readPart (const juce::String& token, int limit)
{
    auto text = token.trim();
    bool negative = false;
    if (text.startsWithChar ('+') || text.startsWithChar ('-'))
    {
        negative = text.startsWithChar ('-');
        text = text.substring (1);
    }

    // 64 bits leave room for value * 10 + 9 before the clamp. "70000" with the limit 65535 goes 7,
    // 70, 700, 7000, 65535, and "3beta2" stops at 3.
    juce::int64 value = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = juce::jmin ((juce::int64) limit, value * 10 + (c - '0'));
    }
    return negative ? 0 : (int) value;
}

juce::String cut (const juce::String& text, int length)
{
    return text.length() > length ? text.substring (0, length) : text;
}

juce::String textOf (const juce::var& object, const char* key)
{
    // A property that is absent comes out as an empty text.
    return cut (object.getProperty (key, {}).toString(), UpdateChecker::maxTextLength);
}

bool isSha256 (const juce::String& text)
{
    // Upper-case digits fail here, so the caller lowers the text first.
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}
} // namespace

UpdateChecker::UpdateChecker (const juce::String& name)
    : juce::Thread ("UpdateChecker")
    , productName (name)
{
}

UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();
    // A worker blocked in the fetch does not look at the thread's exit flag; the cancel is what
    // gets it out.
    http.cancel();
    // The fetch gives up within a second of the cancel, so this wait is bounded.
    waitForThreadToExit (-1);

    // Emptied after the thread has ended, when nothing can be pushed any more.
    UpdateMessage::Ptr message;
    while (queue.pop (message))
        message = nullptr;
}

void UpdateChecker::setUrl (const juce::String& address)
{
    if (! isThreadRunning())
        url = address;
}

void UpdateChecker::setTimeout (int milliseconds)
{
    if (! isThreadRunning())
        http.setTimeout (milliseconds);
}

bool UpdateChecker::startChecking (const juce::String& versionText, bool isBetaBuild,
                                   UpdateCheckerObserver* observerToTell)
{
    const auto version = parseVersionNumber (versionText);
    // 0 stands for a text that is not three parts, or that reads as 0.0.0. After false no thread
    // was started and no message posted by this call.
    if (version == 0 || observerToTell == nullptr)
        return false;
    // True tells the caller to keep polling; the check under way keeps its own version and
    // observer.
    if (isThreadRunning())
        return true;

    // Stored before the thread starts, since the worker reads them from its first step on.
    betaBuild = isBetaBuild;
    currentVersion = version;
    observer = observerToTell;
    // Without a thread there is no check, and the check says so as any failed check does.
    if (! startThread())
        postFailed (noThreadText);
    // Also true when the thread failed to start, so that the caller polls and finds the failure
    // message.
    return true;
}

bool UpdateChecker::popMessage (UpdateMessage::Ptr& message)
{
    return queue.pop (message);
}

int UpdateChecker::parseVersionNumber (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".", {});
    if (tokens.size() != 3)
        return 0;

    // Clamped so that the result stays a positive int: 2.0.256 still equals 2.1.0, as the or gives.
    const auto a = readPart (tokens[0], 0x7fff);
    const auto b = readPart (tokens[1], 0xffff);
    const auto c = readPart (tokens[2], 0xffff);
    // 2.1.3 gives 131072 + 256 + 3 = 131331. A beta suffix adds nothing: 2.1.3beta4 has the same
    // number.
    return (a << 16) | (b << 8) | c;
}

bool UpdateChecker::isValidVersionText (const juce::String& text)
{
    auto p = text.getCharPointer();
    for (int part = 0; part < 3; ++part)
    {
        // At the end of the text this reads the terminator, which is no dot, so a text with fewer
        // than three parts is refused.
        if (part > 0 && *p++ != '.')
            return false;
        if (! p.isDigit())
            return false;
        while (p.isDigit())
            ++p;
    }
    if (p.isEmpty())
        return true;
    // The number after "beta" is optional: "2.1.0beta" and "2.1.0beta3" pass, while "2.1.0-beta"
    // and "2.1.0rc1" do not.
    if (juce::String (p).startsWith ("beta"))
    {
        p += 4;
        while (p.isDigit())
            ++p;
    }
    return p.isEmpty();
}

void UpdateChecker::run()
{
    check();
}

void UpdateChecker::check()
{
    if (url.isEmpty())
    {
        postFailed ("Update URL is not well formed: " + url);
        return;
    }

    juce::MemoryOutputStream body;
    const auto result = http.fetch (juce::URL (url), body, maxDocumentBytes, {});
    // Silent on purpose: a cancel comes from the destructor, and nobody is left to be told.
    if (result.outcome == HttpGet::Outcome::cancelled || threadShouldExit())
        return;
    // A 200 reply with an empty body counts as a failed download too.
    if (result.outcome != HttpGet::Outcome::ok || body.getDataSize() == 0)
    {
        postFailed ("Could not download version file: " + url +
                    (result.reason.isNotEmpty() ? " (" + result.reason + ")" : juce::String()));
        return;
    }

    readInformation (body.getData(), body.getDataSize());
}

void UpdateChecker::readInformation (const void* data, size_t size)
{
    juce::var document;
    juce::String refusal;
    if (! StructuredText::parseJson (data, size, StructuredText::Kind::updateInformation, document, refusal))
    {
        postFailed ("The update information is not valid JSON: " + url);
        return;
    }
    examine (document);
}

void UpdateChecker::examine (const juce::var& document)
{
    if (! document.isObject())
    {
        postFailed (noInformationText);
        return;
    }

    const auto& serverValue = document["server"];
    const auto server = serverValue.isString() ? cut (serverValue.toString(), maxTextLength) : juce::String();
    const auto* products = document["products"].getArray();
    if (products == nullptr)
    {
        // The failure takes the place of the outcome, but pages and recommendations in the same
        // document are still passed on.
        postFailed (noInformationText);
        postElements (document["pages"], true);
        postElements (document["recommendations"], false);
        return;
    }

    // The newest newer entry wins, whatever the order of the entries: a release build prefers any
    // release to every beta (the bonus exceeds every version number), a beta build takes the newest.
    constexpr juce::int64 releaseBonus = juce::int64 (1) << 32;
    std::unique_ptr<UpdateOffer> best;
    // Below every possible rank, so the first newer entry is taken.
    juce::int64 bestRank = -1;
    bool foundVersion = false;
    juce::String badVersion;

    for (const auto& entry : *products)
    {
        const auto& name = entry["name"];
        if (! entry.isObject() || ! name.isString() || ! name.toString().equalsIgnoreCase (productName))
            continue;

        const auto version = entry["version"].toString().trim();
        // The strict test comes first because parseVersionNumber is lenient and would read "2.1.x"
        // as 2.1.0. An entry of 0.0.0 also ends up as invalid.
        const auto v = isValidVersionText (version) ? parseVersionNumber (version) : 0;
        if (v == 0)
        {
            badVersion = cut (version, 40);
            postBeforeOutcome (new UpdateCheckerNoteMessage (
                observer, "Skipped an update entry whose version is not a version: " + badVersion.quoted()));
            continue;
        }

        // Sent for each valid entry of this product, also for one that is not newer than the
        // running version.
        postBeforeOutcome (new UpdateCheckerBlacklistMessage (observer, textOf (entry, "instruments")));
        // Set before the comparison, so that "nothing newer" can be told from "product not listed"
        // at the end.
        foundVersion = true;
        if (v <= currentVersion)
            continue;

        const bool beta = version.contains ("beta");
        // With 2.2.0beta (131584) and 2.1.0 (131328) listed, a release build adds 4294967296 to
        // 2.1.0 and picks it; a beta build adds nothing and picks 2.2.0beta.
        const auto rank = v + (! betaBuild && ! beta ? releaseBonus : 0);
        if (rank <= bestRank)
            continue; // an equal rank keeps the entry listed first

        bestRank = rank;
        // A fresh offer each time, so no line or address of an earlier candidate is left in it.
        best = std::make_unique<UpdateOffer>();
        best->server = server;
        best->version = version;
        if (const auto* lines = entry["whatsnew"].getArray())
            for (const auto& line : *lines)
                if (best->whatsNew.size() < maxWhatsNewLines)
                    best->whatsNew.add (cut (line.toString(), maxLineLength));
        best->moreInfo = textOf (entry, "more-info");
        best->downloadAddress = textOf (entry, "download-linux").trim();
        const auto sha = entry["sha256"].toString().trim().toLowerCase();
        // Text that is not 64 hexadecimal digits leaves the field empty, and the offer stands.
        best->sha256 = isSha256 (sha) ? sha : juce::String();
    }

    // One outcome per document, in this order: a bad entry is reported as the failure only if no
    // valid entry of the product was found.
    if (best != nullptr)
        pushMessage (new UpdateCheckerNewVersionMessage (observer, *best));
    else if (foundVersion)
        pushMessage (new UpdateCheckerLatestMessage (observer));
    else if (badVersion.isNotEmpty())
        postFailed ("Could not parse version: " + badVersion);
    else
        postFailed (noInformationText);

    // Posted after the outcome, so a long list cannot take up its place in the queue.
    postElements (document["pages"], true);
    postElements (document["recommendations"], false);
}

// For messages that may be dropped: with two places free one is pushed, with one free none is,
// which keeps the last place for the outcome.
void UpdateChecker::postBeforeOutcome (UpdateMessage* message)
{
    UpdateMessage::Ptr owned (message);
    // Only the reader takes messages out meanwhile, so the room kept here cannot shrink.
    if (queue.getFreeSpace() > 1)
        queue.push (owned);
}

bool UpdateChecker::pushMessage (UpdateMessage* message)
{
    // Wrapped at once, so the raw pointer has an owner whether or not the queue takes it.
    UpdateMessage::Ptr owned (message);
    return queue.push (owned);
}

void UpdateChecker::postFailed (const juce::String& text)
{
    pushMessage (new UpdateCheckerFailedMessage (observer, text));
}

void UpdateChecker::postElements (const juce::var& value, bool pages)
{
    // Null for anything but an array, so a missing or misshapen list posts nothing.
    const auto* elements = value.getArray();
    if (elements == nullptr)
        return;

    for (const auto& element : *elements)
    {
        if (pages)
            pushMessage (new UpdateCheckerPageMessage (observer, element));
        else
            pushMessage (new UpdateCheckerRecommendationMessage (observer, element));
    }
}
