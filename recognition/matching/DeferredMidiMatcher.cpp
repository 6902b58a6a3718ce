/*
 * Checks the current reference frame against the recognised stream as it stood `delay` frames
 * earlier. Recognised messages update recognisedState and queue their onsets in pending; the state
 * is then copied into a ring, reference messages search that ring and settle pending entries, and
 * the end of the frame counts agreeing states and turns the running counters into ratios. The
 * steps must run in that order, because ringIndex and frameCounter have to mean the same frame
 * while reference messages are handled.
 */
#include "recognition/matching/DeferredMidiMatcher.h"

DeferredMidiMatcher::DeferredMidiMatcher (int delayFrames) noexcept
    : delay (delayFrames)
{
}

int DeferredMidiMatcher::noteIndexOf (const std::uint8_t* data, int numBytes, bool& isOn) noexcept
{
    if (numBytes < 3)
        return -1;
    const int type = data[0] & 0xF0;
    if (type != 0x80 && type != 0x90)
        return -1;
    const int note = data[1] & 0x7F;
    // The 64 notes 28 to 91 become 0 to 63, the range of the per-note arrays.
    if (note < 28 || note > 91)
        return -1;
    isOn = type == 0x90 && (data[2] & 0x7F) > 0;
    return note - 28;
}

void DeferredMidiMatcher::applyRecognised (const std::uint8_t* data, int numBytes) noexcept
{
    bool isOn = false;
    const int i = noteIndexOf (data, numBytes, isOn);
    if (i < 0)
        return;

    recognisedState[i] = isOn ? 1.0f : 0.0f;
    if (! isOn)
        return;

    if (pending.full())
    {
        pending.erase (0);
        ++pendingExpired;
    }
    pending.push_back ({i, frameCounter});
}

void DeferredMidiMatcher::storeRecognisedFrame() noexcept
{
    ringIndex = slot (ringIndex + 1);
    for (int i = 0; i < numNotes; ++i)
        stateRing[ringIndex][i] = recognisedState[i];
}

void DeferredMidiMatcher::applyReference (const std::uint8_t* data, int numBytes) noexcept
{
    bool isOn = false;
    const int i = noteIndexOf (data, numBytes, isOn);
    if (i < 0)
        return;

    referenceState[i] = isOn ? 1.0f : 0.0f;
    if (! isOn)
        return;

    bool found = false;
    for (int k = 0; k <= 2 * window && ! found; ++k)
    {
        // With delay 50 and window 10 this looks from 40 back to 60 frames ago, newest first, for
        // a step from silent to sounding. The ring has to be longer than delay + window + 1
        // frames.
        const int f = slot (ringIndex - delay + window - k);
        found = stateRing[f][i] > 0.0f && stateRing[slot (f - 1)][i] == 0.0f;
    }
    if (found)
        ++onsetsMatched;
    else
        ++onsetsMissed;

    // One reference onset settles each pending entry of its note that is old enough, not just one.
    // At frame 200 with delay 50, entries of that note stamped 160 or earlier match, and other
    // notes' entries stamped before 140 expire.
    for (std::size_t e = 0; e < pending.size();)
    {
        const auto entry = pending[e];
        if (entry.noteIndex == i && entry.frame <= frameCounter - (delay - window))
        {
            pending.erase (e);
            ++pendingMatched;
        }
        else if (entry.frame < frameCounter - (delay + window))
        {
            pending.erase (e);
            ++pendingExpired;
        }
        else
        {
            ++e;
        }
    }
}

void DeferredMidiMatcher::finishFrame (float& agreement, float& onsetMissRatio, float& pendingExpiryRatio) noexcept
{
    // Until `delay` frames have been stored this slot is still all zero, so early reference notes
    // count as differing.
    const int delayed = slot (ringIndex - delay);
    for (int i = 0; i < numNotes; ++i)
    {
        if (stateRing[delayed][i] == referenceState[i])
            ++statesAgreeing;
        else
            ++statesDiffering;
    }

    // A silent reference never sweeps the list, so entries past the window are expired here; the list
    // stays bounded without changing how a timely reference onset is matched.
    for (std::size_t e = 0; e < pending.size();)
    {
        if (pending[e].frame < frameCounter - (delay + window))
        {
            pending.erase (e);
            ++pendingExpired;
        }
        else
        {
            ++e;
        }
    }

    const int compared = statesAgreeing + statesDiffering;
    agreement = compared == 0 ? 1.0f : (float) statesAgreeing / (float) compared;
    onsetMissRatio = onsetsMissed == 0 ? 0.0f : (float) onsetsMissed / (float) (onsetsMissed + onsetsMatched);
    pendingExpiryRatio =
        pendingExpired == 0 ? 0.0f : (float) pendingExpired / (float) (pendingExpired + pendingMatched);

    ++frameCounter;
}
