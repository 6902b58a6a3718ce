/*
 * Feeds synthesised chords through a player with its plugin slots loaded and checks what comes out
 * at the far end. One test compares the chord with the MIDI output, the audio peaks and the frames
 * an observer receives. The other warms the whole chain up, then counts allocations over further
 * blocks. Audio runs block by block, while the engine's update, called between blocks, hands the
 * analysed frames to observers.
 */
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "support/engine/PlayerFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using korvane::test::PlayerTest;
using korvane::test::TestSignals;

/** Counts the frames the engine's update hands out and collects their note-ons. */
struct FrameObserver : CadenzorEngineObserver
{
    void frameAnalysed (CadenzorPlayer* from, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override
    {
        // The base implementation is called last, after the frame has been recorded.
        ++frames;
        player = from;
        sourceWasPlayer = sourceWasPlayer && frame.source == from;
        CadenzorEngineObserver::frameAnalysed (from, frame, notes, extra);
    }
    void noteEvent (CadenzorPlayer*, int, int note, int velocity) override
    {
        // Velocity 0 stands for a note ending, so it is not collected as an onset.
        if (velocity > 0)
            notesOn.insert (note);
    }

    int frames = 0;
    CadenzorPlayer* player = nullptr;
    // Starts true and stays false after one mismatch. It would also hold with no frames at all, so
    // it means something only beside the check on the frame count.
    bool sourceWasPlayer = true;
    std::set<int> notesOn;
};

class PlayerEndToEndTest : public PlayerTest
{
protected:
    /** Plays a chord (after a short silence) through the player block by block, collecting the
        note-ons of the MIDI output and the loudest output sample of each channel. */
    void playChord (const std::vector<int>& chord, double seconds)
    {
        auto signal = TestSignals::silence (blockSize * 8);
        TestSignals::append (signal, TestSignals::chord (chord, rate, (int) (seconds * rate)));
        // A remainder shorter than a block is not played.
        for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            runBlock (signal.data() + start, blockSize);
            for (int note : noteOnsOf (midiOut))
                notesOn.insert (note);
            for (int channel : {0, 1})
                peak[channel] = juce::jmax (peak[channel], out.getMagnitude (channel, 0, blockSize));
            // True at blocks 0, 6, 12 and so on, since start moves in whole blocks.
            if (start % (blockSize * 6) == 0)
                engine->update();
        }
        // Hands out frames analysed since the last update inside the loop.
        engine->update();
    }

    std::set<int> notesOn;
    float peak[2] = {0.0f, 0.0f};
};

TEST_F (PlayerEndToEndTest, AChordPlaysThePianoThroughTheCabinetAndReachesTheMidiOutputAndTheObservers)
{
    FrameObserver observer;
    engine->addObserver (&observer);
    prepare();
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    load (INSTRUMENT, "Built-in", "mda Piano");
    load (CABINET, "Built-in", "1_842");

    const std::vector<int> chord{48, 52, 55};
    playChord (chord, 1.0);

    // The sets ignore repeats, and additional notes would not fail the test.
    for (int note : chord)
        EXPECT_EQ (notesOn.count (note), 1u) << "note " << note << " missing from the MIDI output";
    EXPECT_GT (peak[0], 0.01f);
    EXPECT_GT (peak[1], 0.01f);

    EXPECT_GT (observer.frames, 100);
    EXPECT_EQ (observer.player, player);
    EXPECT_TRUE (observer.sourceWasPlayer);
    for (int note : chord)
        EXPECT_EQ (observer.notesOn.count (note), 1u) << "note " << note << " missing from the frames";
    // The observer is local to this test while the engine belongs to the fixture, so it is
    // unregistered before it goes out of scope.
    engine->removeObserver (&observer);
}

TEST_F (PlayerEndToEndTest, AWholeBlockWithInstrumentEffectCabinetAndReverbAllocatesNothing)
{
    prepare();
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    load (INSTRUMENT, "Built-in", "mda JX10");
    load (EFFECT, "Built-in", "Direct");
    load (CABINET, "Built-in", "1_842");
    load (REVERB, "Built-in", "100_128390575181");

    // Warm up with the chord's attack so that notes, note-data and keyboard changes all occur, then
    // count over blocks in which recognition keeps producing frames.
    auto signal = TestSignals::chord ({45, 52, 57}, rate, blockSize * 120);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 70), 10);
    // Uses blocks 0 to 59 of the 120; the measurement starts at block 60 and needs 30 more.
    for (int k = 0; k < 60; ++k)
        runBlock (signal.data() + (size_t) k * blockSize, blockSize, midi);
    engine->update();

    // No update runs between this reading and the later one, so growth shows that recognition was
    // working while allocations were counted.
    const int framesBefore = engine->getAnalysisFrameFifo().getNumReady();
    const auto allocations = allocationsOverBlocks (signal.data() + (size_t) 60 * blockSize, 30, midi);
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (engine->getAnalysisFrameFifo().getNumReady(), framesBefore) << "frames were analysed meanwhile";
    EXPECT_GT (out.getMagnitude (0, blockSize), 0.0f);
}
} // namespace
