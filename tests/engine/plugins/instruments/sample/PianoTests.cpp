/*
 * Checks the acoustic piano engine and its sample table. The table test compares the shared
 * samples with a freshly generated set and examines each keygroup's loop and pitch. The engine
 * tests send notes and controllers to a new engine and read the voice they land in, or render
 * blocks and look at the output. Where an exact step or pitch matters they start from the plain
 * program, so that detuning and stretch do not shift the result.
 */
#include "engine/plugins/instruments/sample/PianoSampleTable.h"
#include "engine/plugins/instruments/sample/SampleEngineText.h"
#include "engine/plugins/instruments/sample/mdaPiano.h"
#include "support/engine/SampleEngineTestHelpers.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sample_engine_test;

namespace
{
constexpr int plainProgram = 1; // no random detuning, no stretch, eight voices

std::unique_ptr<mdaPiano> makePiano (int program)
{
    auto piano = std::make_unique<mdaPiano>();
    piano->setProgram (program);
    return piano;
}

TEST (PianoSampleTable, RecordingsFitTheirKeygroupsLoopSeamlesslyAndSoundAtTheirRoots)
{
    const auto* table = PianoSampleTable::getSamples();
    const auto fresh = PianoSampleTable::generate();
    ASSERT_EQ (fresh.size(), 586350u);
    EXPECT_TRUE (std::equal (fresh.begin(), fresh.end(), table)); // the same table every time

    for (int k = 0; k < PianoSampleTable::numKeygroups; ++k)
    {
        SCOPED_TRACE ("keygroup " + std::to_string (k));
        const auto& group = PianoSampleTable::keygroups[k];
        // The recording runs up to where the next keygroup starts, or to the end of the table for
        // the last one.
        const int next = k + 1 < PianoSampleTable::numKeygroups ? PianoSampleTable::keygroups[k + 1].pos
                                                                : PianoSampleTable::numSamples;
        // Here end belongs to the loop, hence the + 1: with end 999 and a loop of 100 samples, the
        // loop covers 900 to 999. The electric piano's table counts differently, with its loop
        // starting at end - loop.
        const int loopStart = group.end - group.loop + 1;
        ASSERT_GE (loopStart, group.pos);
        ASSERT_LT (group.end + 1, next); // the extra sample read by interpolation lies inside the recording

        // Playback jumps from end to end + 1 - loop, and interpolation at end reads end + 1: the samples
        // after the loop repeat its start.
        for (int i = group.end + 1; i < next; ++i)
            EXPECT_EQ (table[i], table[i - group.loop]);

        int loudest = 0;
        for (int i = loopStart; i <= group.end; ++i)
            loudest = std::max (loudest, std::abs ((int) table[i]));
        EXPECT_GT (loudest, 1000) << "the loop keeps a sustained tone";

        // Whole cycles per loop put the pitch within a few cents of the root.
        const double root = noteFrequency (group.root);
        const double found = loopFundamental (table + loopStart, group.loop, PianoSampleTable::sampleRate, root);
        EXPECT_LT (std::abs (centsBetween (found, root)), 12.0);
    }
}

//==============================================================================
struct KeygroupCase
{
    int note, velocity;
    // Both are raw parameter values from 0 to 1. An offset of 0.5 is neutral and adds no hardness.
    float hardnessOffset, velocityToHardness;
    // The expected result: the recording chosen and how far above its root it is played, negative
    // for below.
    int keygroup, semitones;
};

TEST (Piano, NoteAndVelocityChooseTheKeygroupAndItsPitch)
{
    // Velocity 100 lies 60 steps above 40, which adds 7 to the size at full sensitivity and 3 at
    // half. Size 13 moves note 60 down to keygroup 3, whose root is then 60 - 12 = 48, while sizes
    // 3 and 6 both end in keygroup 5 with root 55.
    const KeygroupCase cases[] = {
        {30, 100, 0.5f, 0.5f, 0, -6}, // below the lowest root: replayed lower
        {127, 100, 0.5f, 0.5f, 14, 34},
        {60, 100, 1.0f, 1.0f, 3, 12}, // size 6 + 7 from velocity: a keygroup far below, shifted up
        {60, 30, 1.0f, 1.0f, 5, 5},   // velocities up to 40 add no hardness
        {60, 100, 0.5f, 0.5f, 5, 5},  // size 0 + 3 from velocity
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + " velocity " + std::to_string (c.velocity));
        auto piano = makePiano (plainProgram);
        piano->setParameter (2, c.hardnessOffset);
        piano->setParameter (3, c.velocityToHardness);
        send (*piano, {on (c.note, c.velocity)});

        ASSERT_EQ (piano->getNumActiveVoices(), 1);
        const auto& voice = piano->getVoice (0);
        const auto& group = PianoSampleTable::keygroups[c.keygroup];
        EXPECT_EQ (voice.position, group.pos);
        EXPECT_EQ (voice.end, group.end);
        EXPECT_EQ (voice.loop, group.loop);
        // The step counts table samples per output sample in units of 1 / 65536. At the root it is
        // half a sample, 32768. Twelve semitones up double it to 65536, and six down give about
        // 23170. The tolerance of 2 leaves room for rounding.
        EXPECT_NEAR (voice.step, 0.5 * 65536.0 * std::pow (2.0, c.semitones / 12.0), 2.0);
    }
}

TEST (Piano, VelocitiesAboveHundredSoundLikeHundred)
{
    auto loud = makePiano (0), louder = makePiano (0);
    StereoBlock a (512), b (512);
    run (*loud, a, midiOf ({on (64, 100)}));
    run (*louder, b, midiOf ({on (64, 127)}));
    // The blocks have to match exactly although program 0 uses random detuning, so the same note
    // in two new engines must also get the same detuning.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (Piano, VoiceLimitStealsTheQuietestVoice)
{
    auto piano = makePiano (plainProgram);
    EXPECT_EQ (piano->getVoiceLimit(), 8);

    // Fills all eight voices, with the quiet note at index 3. The ninth note then has to land in
    // that slot, and 72 lies outside 48 to 55, so finding it there proves the takeover.
    for (int i = 0; i < 8; ++i)
        send (*piano, {on (48 + i, i == 3 ? 20 : 100)});
    send (*piano, {on (72, 100)});

    EXPECT_EQ (piano->getNumActiveVoices(), 8);
    EXPECT_EQ (piano->getVoice (3).note, 72);

    piano->setParameter (8, 1.0f);
    EXPECT_EQ (piano->getVoiceLimit(), 32);
}

TEST (Piano, NoteEndDampsOnlyKeysBelowNinetyFour)
{
    // 93 and 94 sit on either side of the limit. Above it a released key rings on, much as on an
    // acoustic piano, whose highest strings have no dampers.
    const struct
    {
        int note;
        bool damped;
    } cases[] = {{60, true}, {93, true}, {94, false}, {100, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note));
        auto piano = makePiano (0);
        send (*piano, {on (c.note, 90)});
        const float ringing = piano->getVoice (0).decay;
        send (*piano, {off (c.note)});
        EXPECT_EQ (piano->getVoice (0).decay < ringing, c.damped);
    }
}

TEST (Piano, AllNotesOffFadesEveryVoiceFast)
{
    auto piano = makePiano (0);
    send (*piano, {on (48, 100), on (60, 100), on (72, 100)});
    expectFastFadeToSilence (*piano);
}

TEST (Piano, PedalControllersChangeNothing)
{
    // In MIDI these are the sustain and sostenuto pedals. The key is also released, since a pedal
    // that held notes would make its difference there.
    for (const int controller : {64, 66})
    {
        SCOPED_TRACE ("controller " + std::to_string (controller));
        expectControllerChangesNothing<mdaPiano> (controller, 127, {on (60, 90), off (60)});
    }
}

TEST (Piano, IdleBlockWritesZeros)
{
    mdaPiano engine;
    expectIdleBlockWritesZeros (engine);
}

TEST (Piano, WidenerEchoLastsOneDelayAfterTheLastVoice)
{
    // The second value is the delay in samples. It grows with the rate so that its duration stays
    // similar: 127 / 44100 is 2.9 ms and 255 / 96000 is 2.7 ms.
    for (const auto& [rate, echo] : {std::pair{44100.0, 127}, std::pair{96000.0, 255}})
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        auto piano = makePiano (0); // stereo width 100 %
        piano->setSampleRate (rate);
        StereoBlock block (512);
        run (*piano, block, midiOf ({on (60, 100)}));
        run (*piano, block, midiOf ({cc (123, 0)}));
        // Renders until no voice is left. The block after that has no voice of its own, so
        // whatever it contains comes from the widener's delay.
        while (piano->getNumActiveVoices() > 0)
            run (*piano, block);

        run (*piano, block);
        // The echo has to fill the delay to its last sample and then stop. With 127, index 126 is
        // still nonzero and the 385 samples from 127 on are exactly zero.
        EXPECT_NE (block.left[(size_t) echo - 1], 0.0f);
        EXPECT_EQ (std::vector<float> (block.left.begin() + echo, block.left.end()),
                   std::vector<float> ((size_t) (512 - echo), 0.0f));
    }
}

TEST (Piano, NotesSoundAtTheirPitch)
{
    for (const int note : {33, 57, 69, 96})
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        auto piano = makePiano (plainProgram);
        EXPECT_LT (std::abs (pitchErrorCents (*piano, note)), 15.0);
    }
}

//==============================================================================
TEST (Piano, ProgramsAndParameterTexts)
{
    mdaPiano piano;
    EXPECT_EQ (piano.getCurrentProgram(), 0);
    // Listed by program index, with an entry needed for each index below numPrograms.
    const char* names[] = {"Bright", "Plain", "Compressed", "Dance", "Concert", "Dark", "School", "Broken"};
    for (int i = 0; i < mdaPiano::numPrograms; ++i)
        EXPECT_STREQ (piano.getProgram (i).name, names[i]);
    static_assert (sizeof (mdaPiano::Program) == 72);

    // A value of -1 keeps the starting one. Hardness offset and fine tuning are shown around their
    // middle, as 100 x value - 50: 1.0 reads +50.0 and 0.0 reads -50.0.
    expectParameterTexts<mdaPiano> ({
        {0, -1, "Envelope Decay", "50", "%"},
        {1, -1, "Envelope Release", "50", "%"},
        {2, -1, "Hardness Offset", "+0.0", "%"},
        {2, 1.0f, "Hardness Offset", "+50.0", "%"},
        {3, -1, "Velocity to Hardness", "50", "%"},
        {4, -1, "Muffling Filter", "20", "%"},
        {5, -1, "Velocity to Muffling", "25", "%"},
        {6, -1, "Velocity Sensitivity", "38", "%"},
        {7, -1, "Stereo Width", "100", "%"},
        {8, -1, "Polyphony", "16", "voices"},
        {8, 0.0f, "Polyphony", "8", "voices"},
        {8, 1.0f, "Polyphony", "32", "voices"},
        {9, -1, "Fine Tuning", "+0.0", "cents"},
        {9, 0.0f, "Fine Tuning", "-50.0", "cents"},
        {10, -1, "Random Detuning", "3.0", "cents"},
        {10, 1.0f, "Random Detuning", "50.0", "cents"},
        {11, -1, "Stretch Tuning", "+0.0", "cents"},
    });
}

TEST (Piano, RenderingAllocatesNothing)
{
    // Program 0 has full stereo width, so the widener's delay is part of what is measured.
    auto piano = makePiano (0);
    StereoBlock block (256);
    auto notes = midiOf ({on (40, 100), on (64, 80), on (88, 120)});
    auto ends = midiOf ({off (40), off (64), cc (1, 30), cc (7, 100), cc (123, 0)});
    juce::MidiBuffer none;
    // Rendered before the counter starts, so that work done once on the first block is not
    // counted.
    run (*piano, block, notes);

    korvane::test::AllocationCounter counter;
    piano->process (0, block.channels, block.size(), notes);
    piano->process (0, block.channels, block.size(), none);
    piano->process (0, block.channels, block.size(), ends);
    EXPECT_EQ (counter.getCount(), 0u);
}
} // namespace
