/*
 * Tests DeferredMidiMatcher, which compares a reference MIDI stream with a recognised one that may
 * run ahead of it by a set lag. Each call of step feeds one frame of both streams and returns the
 * three ratios, while the counters are read from the matcher itself. Time is therefore counted in
 * calls, and empty buffers are used to let frames pass. The cases cover the matching window, the
 * note range, the ratios at their extremes, and the list of recognised onsets waiting for a
 * reference.
 */
#include "recognition/matching/DeferredMidiMatcher.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace
{

struct Ratios
{
    // A ratio cannot be -1, so an output that match leaves unwritten is noticed.
    float agreement = -1.0f, miss = -1.0f, expiry = -1.0f;
};

Ratios step (DeferredMidiMatcher& m, const juce::MidiBuffer& reference, const juce::MidiBuffer& recognised)
{
    Ratios r;
    m.match (reference, recognised, r.agreement, r.miss, r.expiry);
    return r;
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return b;
}

TEST (DeferredMidiMatcher, ReferenceOnsetMatchesWithinTenFramesOfTheLag)
{
    for (const int lag : {39, 40, 50, 60, 61})
    {
        auto m = std::make_unique<DeferredMidiMatcher> (50);
        const juce::MidiBuffer empty;
        for (int i = 0; i < 5; ++i)
            step (*m, empty, empty);
        // One recognised frame followed by lag - 1 empty ones puts the reference onset exactly lag
        // frames later.
        step (*m, empty, noteOn (60)); // the recognised onset; the note stays on
        for (int i = 1; i < lag; ++i)
            step (*m, empty, empty);
        const auto r = step (*m, noteOn (60), empty);

        const bool shouldMatch = lag >= 40 && lag <= 60;
        EXPECT_EQ (m->getOnsetsMatched(), shouldMatch ? 1 : 0) << lag;
        EXPECT_EQ (m->getOnsetsMissed(), shouldMatch ? 0 : 1) << lag;
        // There is only one reference onset, so the miss ratio can only be 0 or 1.
        EXPECT_EQ (r.miss, shouldMatch ? 0.0f : 1.0f) << lag;
    }
}

TEST (DeferredMidiMatcher, AnOnsetNeedsAnOffFrameBeforeIt)
{
    DeferredMidiMatcher m (50);
    const juce::MidiBuffer empty;
    step (m, empty, noteOn (60));
    for (int i = 1; i < 50; ++i)
        step (m, empty, empty);
    step (m, empty, noteOn (60)); // already on: no new onset in the ring
    for (int i = 1; i < 80; ++i)
        step (m, empty, empty);
    step (m, noteOn (60), empty);
    EXPECT_EQ (m.getOnsetsMissed(), 1);
}

TEST (DeferredMidiMatcher, SilentStreamsAgreeAndAgreementStartsAtOne)
{
    DeferredMidiMatcher m;
    const juce::MidiBuffer empty;
    const auto r = step (m, empty, empty);
    EXPECT_EQ (r.agreement, 1.0f);
    // Without any onsets the miss and expiry ratios are 0, not the NaN of 0 / 0.
    EXPECT_EQ (r.miss, 0.0f);
    EXPECT_EQ (r.expiry, 0.0f);
    // One state is compared for each note from 28 to 91, which makes 64.
    EXPECT_EQ (m.getStatesAgreeing(), 64);
}

TEST (DeferredMidiMatcher, AllDifferingGivesZeroAgreement)
{
    DeferredMidiMatcher m (0);
    juce::MidiBuffer reference;
    // Switches on the whole compared range in one frame. The lag is 0, so the reference is held
    // against the recognised silence of the same frame.
    for (int n = 28; n <= 91; ++n)
        reference.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 0);
    const auto r = step (m, reference, juce::MidiBuffer());
    EXPECT_EQ (m.getStatesDiffering(), 64);
    EXPECT_EQ (r.agreement, 0.0f); // not 1.0: every compared state differed
}

TEST (DeferredMidiMatcher, NotesOutsideTheRangeAreIgnored)
{
    DeferredMidiMatcher m;
    const juce::MidiBuffer empty;
    // 27 and 92 lie directly outside the range of 28 to 91, one on each stream; the second frame
    // tries notes further out.
    step (m, noteOn (27), noteOn (92));
    step (m, noteOn (100), noteOn (10));
    EXPECT_EQ (m.getNumPending(), 0);
    EXPECT_EQ (m.getOnsetsMissed(), 0);
    EXPECT_EQ (m.getStatesDiffering(), 0);
}

TEST (DeferredMidiMatcher, PendingListStaysBoundedWithASilentReference)
{
    DeferredMidiMatcher m (50);
    const juce::MidiBuffer empty;
    juce::MidiBuffer offs;
    offs.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // Notes and releases alternate, so 300 frames bring 150 recognised onsets that no reference
    // ever claims.
    for (int i = 0; i < 300; ++i)
        step (m, empty, i % 2 == 0 ? noteOn (60) : offs);
    // Ages 0 to 60 (the lag plus ten) span 61 frames, with at most one onset of this note in each.
    // Here only every other frame has one, so roughly 120 of the 150 have expired by the end.
    EXPECT_LE (m.getNumPending(), 61);
    EXPECT_GT (m.getPendingExpired(), 100);

    // The buffers are built before the counter because adding MIDI events may allocate; only the
    // matcher's own work is to be counted.
    const auto reference = noteOn (61);
    const auto recognised = noteOn (60);
    korvane::test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        step (m, reference, recognised);
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (DeferredMidiMatcher, ReferenceOnsetSweepsMatchingPendingEntries)
{
    DeferredMidiMatcher m (50);
    const juce::MidiBuffer empty;
    step (m, empty, noteOn (60));
    for (int i = 1; i < 45; ++i)
        step (m, empty, empty);
    // The reference comes 45 frames after the recognised onset, inside the window of 40 to 60. The
    // waiting entry is removed as matched, so it cannot expire later.
    const auto r = step (m, noteOn (60), empty);
    EXPECT_EQ (m.getPendingMatched(), 1);
    EXPECT_EQ (m.getNumPending(), 0);
    EXPECT_EQ (r.expiry, 0.0f);
}

} // namespace
