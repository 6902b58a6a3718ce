#pragma once

#include "recognition/records/FixedVector.h"

#include <cstdint>

/** The base of the MIDI stream matchers. */
class MidiMatcher
{
public:
    virtual ~MidiMatcher() = default;
};

/** Compares a reference MIDI stream with a recognised one frame by frame, allowing the recognised stream
    to lag the reference by a fixed number of frames.

    Feed it once per analysed frame with both streams' MIDI of that frame; it returns the cumulative share
    of note-frames whose delayed recognised state agrees with the reference, the share of reference onsets
    with no recognised onset within 10 frames of the expected lag, and the share of recognised onsets that
    found no reference onset in time. Works on any MIDI buffer whose events give `data` and `numBytes`
    (juce::MidiBuffer); nothing allocates while matching.
*/
class DeferredMidiMatcher : public MidiMatcher
{
public:
    static constexpr int ringFrames = 100;
    static constexpr int numNotes = 64;
    static constexpr int window = 10;
    /** Room for recognised onsets waiting for a reference; the oldest are expired when it is full. */
    static constexpr int maxPending = 1024;

    explicit DeferredMidiMatcher (int delayFrames = 50) noexcept;
    ~DeferredMidiMatcher() override = default;

    /** Consumes one frame of both streams and returns the three ratios. */
    template <typename MidiBufferType>
    void match (const MidiBufferType& reference, const MidiBufferType& recognised, float& agreement,
                float& onsetMissRatio, float& pendingExpiryRatio) noexcept
    {
        for (const auto event : recognised)
            applyRecognised (event.data, event.numBytes);
        storeRecognisedFrame();
        for (const auto event : reference)
            applyReference (event.data, event.numBytes);
        finishFrame (agreement, onsetMissRatio, pendingExpiryRatio);
    }

    //==============================================================================
    int getFrameCounter() const noexcept { return frameCounter; }
    int getOnsetsMatched() const noexcept { return onsetsMatched; }
    int getOnsetsMissed() const noexcept { return onsetsMissed; }
    int getPendingMatched() const noexcept { return pendingMatched; }
    int getPendingExpired() const noexcept { return pendingExpired; }
    int getStatesAgreeing() const noexcept { return statesAgreeing; }
    int getStatesDiffering() const noexcept { return statesDiffering; }
    int getNumPending() const noexcept { return (int) pending.size(); }

    /** One raw recognised message (step 1 of a frame). */
    void applyRecognised (const std::uint8_t* data, int numBytes) noexcept;
    /** Copies the recognised states into the next ring slot (step 2). */
    void storeRecognisedFrame() noexcept;
    /** One raw reference message: onset search and pending sweep (step 3). */
    void applyReference (const std::uint8_t* data, int numBytes) noexcept;
    /** State agreement, bounding of the pending list, the ratios and the frame count (steps 4 to 6). */
    void finishFrame (float& agreement, float& onsetMissRatio, float& pendingExpiryRatio) noexcept;

private:
    struct PendingOnset
    {
        std::int32_t noteIndex;
        std::int32_t frame;
    };

    static int slot (int index) noexcept { return ((index % ringFrames) + ringFrames) % ringFrames; }

    /** The note index 0..63 of a note message, or -1; sets isOn for a note-on with velocity above 0. */
    static int noteIndexOf (const std::uint8_t* data, int numBytes, bool& isOn) noexcept;

    std::int32_t frameCounter = 0;
    FixedVector<PendingOnset, maxPending> pending;
    float stateRing[ringFrames][numNotes] = {};
    std::int32_t ringIndex = 0;
    float referenceState[numNotes] = {};
    float recognisedState[numNotes] = {};
    std::int32_t delay;
    std::int32_t onsetsMatched = 0, onsetsMissed = 0;
    std::int32_t pendingMatched = 0, pendingExpired = 0;
    std::int32_t statesAgreeing = 0, statesDiffering = 0;
};
