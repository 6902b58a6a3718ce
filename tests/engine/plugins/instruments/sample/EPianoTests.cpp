/*
 * Checks the electric piano engine and its sample table on two levels. The table tests work on raw
 * samples: loops, pitch, brightness and the blending of the loop ends. The engine tests feed MIDI
 * events to a fresh engine and then either read its voices' state (note, decay, position) or
 * render blocks and compare the output with that of a second engine. Tests that compare two
 * engines give both the same notes, so a difference comes from the one setting or call that was
 * varied. The remaining tests cover programs, display texts and memory allocation while rendering.
 */
#include "engine/plugins/instruments/sample/EPianoSampleTable.h"
#include "engine/plugins/instruments/sample/SampleEngineText.h"
#include "engine/plugins/instruments/sample/mdaEPiano.h"

#include "support/AllocationCounter.h"
#include "support/engine/SampleEngineTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sample_engine_test;

namespace
{
std::unique_ptr<mdaEPiano> makeEPiano (int program = 0)
{
    auto piano = std::make_unique<mdaEPiano>();
    piano->setProgram (program);
    return piano;
}

// A brightness measure: the energy of the first difference relative to the signal's energy.
double brightness (const std::int16_t* samples, int length)
{
    // The ratio does not depend on loudness: doubling all samples multiplies both sums by four.
    // Faster changes between neighbours raise it, so stronger high partials give a larger value.
    // An all-zero recording would give 0 / 0, and any comparison with that result fails the test.
    double difference = 0.0, energy = 0.0;
    for (int i = 1; i < length; ++i)
    {
        const double d = (double) samples[i] - samples[i - 1];
        difference += d * d;
        energy += (double) samples[i] * samples[i];
    }
    return difference / energy;
}

TEST (EPianoSampleTable, RecordingsLoopSeamlesslySoundAtTheirRootsAndBrightenWithVelocity)
{
    const auto* table = EPianoSampleTable::getSamples();
    // The comparison is strict because the sample at end itself is read below, so end has to be a
    // valid index.
    ASSERT_LT (EPianoSampleTable::keygroups[EPianoSampleTable::numKeygroups - 1].end, EPianoSampleTable::numSamples);

    for (int k = 0; k < EPianoSampleTable::numKeygroups; ++k)
    {
        SCOPED_TRACE ("keygroup " + std::to_string (k));
        const auto& group = EPianoSampleTable::keygroups[k];
        const int loopStart = group.end - group.loop; // played up to end - 1; sample end repeats loopStart
        ASSERT_GE (loopStart, group.pos);

        // Sample end stands in for the loop's first, and the blended last 51 samples keep within a rounding
        // step of the samples one loop earlier.
        EXPECT_EQ (table[group.end], table[loopStart]);
        int largestJump = 0;
        for (int i = group.end - 50; i <= group.end; ++i)
            largestJump = std::max (largestJump, std::abs (table[i] - table[i - group.loop]));
        EXPECT_LE (largestJump, 1);

        // Keygroups come in threes, one per velocity layer of a range, and all three are held to
        // the root of the first. For k = 13, k % 3 is 1 and the root is taken from keygroup 12.
        const double root = noteFrequency (EPianoSampleTable::keygroups[k - k % 3].root);
        const double found = loopFundamental (table + loopStart, group.loop, EPianoSampleTable::sampleRate, root);
        EXPECT_LT (std::abs (centsBetween (found, root)), 12.0);
    }

    for (int range = 0; range < EPianoSampleTable::numRanges; ++range)
    {
        SCOPED_TRACE ("range " + std::to_string (range));
        // Layer 0 of a range is its softest recording and layer 2 its hardest: range 4 compares
        // keygroups 12 and 14.
        const auto& soft = EPianoSampleTable::keygroups[3 * range];
        const auto& hard = EPianoSampleTable::keygroups[3 * range + 2];
        EXPECT_GT (brightness (table + hard.pos, hard.end - hard.pos),
                   brightness (table + soft.pos, soft.end - soft.pos));
    }
}

TEST (EPianoSampleTable, LoopEndsAreBlendedOncePerProcess)
{
    auto expected = EPianoSampleTable::generate();
    // This has to stop the test on a mismatch, since the comparison at the end reads as many
    // samples from the shared table as expected holds.
    ASSERT_EQ (expected.size(), 422418u);
    EPianoSampleTable::blendLoopEnds (expected.data());

    // Blending changes samples in place, so a second pass would mix already blended ends again.
    // Two engines are built before the comparison so that a pass per engine would show up against
    // the single pass made on expected.
    mdaEPiano first, second; // further engines leave the shared table as it is
    const auto* table = EPianoSampleTable::getSamples();
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), table));
}

//==============================================================================
TEST (EPiano, NoteAndVelocityChooseRangeAndLayer)
{
    // The keygroup is 3 x range + layer. Velocity 48 is the last of layer 0 and 80 the last of
    // layer 1, so note 60 in range 4 gives 12, 13, 13 and 14. Note 120 at velocity 127 gives 3 x
    // 10 + 2 = 32.
    const struct
    {
        int note, velocity, keygroup;
    } cases[] = {
        {60, 48, 12},   {60, 49, 13}, {60, 80, 13}, {60, 81, 14}, // range 4, layers 0/1/1/2
        {91, 30, 27},   {93, 60, 28},                             // range 9 layers 0 and 1 share a recording
        {120, 127, 32},                                           // the top range serves everything above
        {30, 100, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + " velocity " + std::to_string (c.velocity));
        auto piano = makeEPiano();
        send (*piano, {on (c.note, c.velocity)});

        ASSERT_EQ (piano->getNumActiveVoices(), 1);
        const auto& voice = piano->getVoice (0);
        const auto& group = EPianoSampleTable::keygroups[c.keygroup];
        EXPECT_EQ (voice.position, group.pos);
        // The voice stops one short of the keygroup's end, because the sample at end is a copy of
        // the loop's first and playing it too would sound that sample twice per pass.
        EXPECT_EQ (voice.end, group.end - 1);
        EXPECT_EQ (voice.loop, group.loop);
    }

    EXPECT_EQ (EPianoSampleTable::keygroups[27].pos, EPianoSampleTable::keygroups[28].pos);
}

TEST (EPiano, PolyphonySetsTheVoiceLimit)
{
    const struct
    {
        float polyphony;
        int limit;
    } cases[] = {{0.0f, 1}, {0.5f, 16}, {1.0f, 32}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("polyphony " + std::to_string (c.polyphony));
        auto piano = makeEPiano();
        piano->setParameter (8, c.polyphony);
        EXPECT_EQ (piano->getVoiceLimit(), c.limit);

        // Sends one note more than the limit, each with a different pitch: with a limit of 16
        // these are the 17 notes 40 to 56. The last one has to take over a voice instead of adding
        // one.
        for (int i = 0; i <= c.limit; ++i)
            send (*piano, {on (40 + i, 100)});
        EXPECT_EQ (piano->getNumActiveVoices(), c.limit);
    }

    // With a single voice the newest note wins: 64 replaces 60 in voice 0.
    auto mono = makeEPiano();
    mono->setParameter (8, 0.0f);
    send (*mono, {on (60, 100), on (64, 100)});
    EXPECT_EQ (mono->getVoice (0).note, 64);
}

TEST (EPiano, SustainPedalHoldsReleasedKeysUntilItLifts)
{
    // An engine without the pedal supplies the decay of an ordinary release. Program, note and
    // velocity match those used below, so the two values can be compared exactly. A smaller decay
    // means a faster fade.
    auto released = makeEPiano();
    send (*released, {on (60, 100), off (60)});
    const float releaseDecay = released->getVoice (0).decay;

    auto piano = makeEPiano();
    send (*piano, {cc (64, 127), on (60, 100)});
    const float ringing = piano->getVoice (0).decay;
    ASSERT_LT (releaseDecay, ringing);

    send (*piano, {off (60)});
    // While the pedal holds a released key, heldNote replaces its note number. The second off for
    // 60 therefore finds no voice with that number and must leave the decay alone. Once the pedal
    // lifts, the voice shows 60 again.
    EXPECT_EQ (piano->getVoice (0).note, mdaEPiano::heldNote);
    EXPECT_EQ (piano->getVoice (0).decay, ringing);
    send (*piano, {off (60)});
    EXPECT_EQ (piano->getVoice (0).decay, ringing);

    // Lifting the pedal lets the held key go as if it were released now.
    send (*piano, {cc (64, 0)});
    EXPECT_FALSE (piano->isSustainDown());
    EXPECT_EQ (piano->getVoice (0).decay, releaseDecay);
    EXPECT_EQ (piano->getVoice (0).note, 60);
}

TEST (EPiano, AllNotesOffFadesEveryVoiceFastAndLiftsThePedal)
{
    auto piano = makeEPiano();
    // The pedal goes down before the notes, so the fade has to work against it. No pedal-up event
    // is sent here, yet the pedal must be up at the end.
    send (*piano, {cc (64, 127), on (48, 100), on (60, 100), on (72, 100)});
    expectFastFadeToSilence (*piano);
    EXPECT_FALSE (piano->isSustainDown());
}

TEST (EPiano, UnknownControllerChangesNothing)
{
    expectControllerChangesNothing<mdaEPiano> (11, 127, {on (60, 90)});
}

TEST (EPiano, ModulationMovesTheChannelsApartOrTogether)
{
    // Columns left and right give the peak gain change of each channel, of which the test uses the
    // magnitudes and whether the signs agree. Without a wheel the depth is twice the distance from
    // 0.5: 0.25 gives 0.5. The wheel rows follow 0.0078 per step: 6 gives 0.0468 and is ignored, 7
    // gives 0.0546 and counts, 64 gives 0.4992.
    const struct
    {
        float modulation;
        int modWheel; // < 0: none
        float left, right;
    } cases[] = {
        {0.25f, -1, -0.5f, 0.5f},       // auto-pan
        {0.75f, -1, 0.5f, 0.5f},        // tremolo
        {0.5f, -1, 0.0f, 0.0f},         // none
        {0.5f, 6, 0.0f, 0.0f},          // a wheel depth of 0.05 or less is ignored
        {0.5f, 7, 0.0546f, 0.0546f},    //
        {0.25f, 64, 0.4992f, -0.4992f}, // the wheel keeps the program's direction
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("modulation " + std::to_string (c.modulation) + " wheel " + std::to_string (c.modWheel));
        auto still = makeEPiano(), moving = makeEPiano();
        moving->setParameter (4, c.modulation);
        if (c.modWheel >= 0)
            send (*moving, {cc (1, c.modWheel)});

        // One LFO period at 4.19 Hz; the unmodulated engine shows what the modulation multiplies.
        StereoBlock a (11025), b (11025);
        // At 44.1 kHz, 11025 samples last 0.25 s and one LFO period 1 / 4.19 = 0.239 s, so the
        // modulation passes both its extremes within the block.
        run (*still, a, midiOf ({on (60, 100)}));
        run (*moving, b, midiOf ({on (60, 100)}));

        float depthLeft = 0.0f, depthRight = 0.0f;
        double together = 0.0;
        // Samples near zero are skipped, as dividing by them would blow rounding errors up into
        // false depths.
        for (size_t i = 0; i < a.left.size(); ++i)
            if (std::abs (a.left[i]) > 1.0e-3f && std::abs (a.right[i]) > 1.0e-3f)
            {
                const float l = b.left[i] / a.left[i] - 1.0f, r = b.right[i] / a.right[i] - 1.0f;
                depthLeft = std::max (depthLeft, std::abs (l));
                depthRight = std::max (depthRight, std::abs (r));
                // The product is positive while both channels get louder or softer together and
                // negative while they move apart, so the sign of the sum tells tremolo from
                // auto-pan.
                together += (double) l * r;
            }

        EXPECT_NEAR (depthLeft, std::abs (c.left), 0.01f);
        EXPECT_NEAR (depthRight, std::abs (c.right), 0.01f);
        // Without modulation the sum consists of rounding noise and its sign means nothing.
        if (c.left != 0.0f)
        {
            EXPECT_EQ (together > 0.0, c.left * c.right > 0.0f);
        }
    }
}

TEST (EPiano, IdleBlockWritesZeros)
{
    mdaEPiano engine;
    expectIdleBlockWritesZeros (engine);
}

TEST (EPiano, NotesSoundAtTheirPitch)
{
    for (const int note : {33, 57, 69, 96})
    {
        SCOPED_TRACE ("note " + std::to_string (note));
        auto piano = makeEPiano();
        piano->setParameter (10, 0.0f); // no random detuning
        EXPECT_LT (std::abs (pitchErrorCents (*piano, note)), 15.0);
    }
}

TEST (EPiano, ProcessAddingAddsWhatProcessWrites)
{
    // Rendering moves the voices on, so two engines with equal notes are needed to get the same
    // stretch of sound twice.
    auto overwriting = makeEPiano(), adding = makeEPiano();
    send (*overwriting, {on (50, 100), on (67, 70)});
    send (*adding, {on (50, 100), on (67, 70)});

    // The two fills differ on purpose: a 9 surviving in written would show that the block was
    // added to instead of overwritten, while the 0.5 in added has to remain under the sound.
    StereoBlock written (512, 9.0f), added (512, 0.5f);
    run (*overwriting, written);
    adding->processAdding (nullptr, added.channels, added.size());

    for (int i = 0; i < 512; ++i)
    {
        EXPECT_NEAR (added.left[(size_t) i] - 0.5f, written.left[(size_t) i], 2.0e-3f);
        EXPECT_NEAR (added.right[(size_t) i] - 0.5f, written.right[(size_t) i], 2.0e-3f);
    }
}

//==============================================================================
TEST (EPiano, ProgramsAndParameterTexts)
{
    mdaEPiano piano;
    EXPECT_EQ (piano.getCurrentProgram(), 0);
    // The order is that of the program indices. The loop indexes this array up to numPrograms, so
    // a further program needs a name here too.
    const char* names[] = {"Plain", "Bright", "Mellow", "Autopan", "Tremolo"};
    char text[sampleEngineTextSize];
    for (int i = 0; i < mdaEPiano::numPrograms; ++i)
    {
        EXPECT_TRUE (piano.getProgramNameIndexed (0, i, text));
        EXPECT_STREQ (text, names[i]);
    }
    EXPECT_FALSE (piano.getProgramNameIndexed (0, 5, text));
    EXPECT_FALSE (piano.copyProgram (-1));
    static_assert (sizeof (mdaEPiano::Program) == 72);

    // In each row -1 keeps the value the engine starts with. Modulation is centred on 0.5 and
    // shows 200 times the distance from it: 0.25 reads Pan 50, 0.75 reads Trem 50.
    expectParameterTexts<mdaEPiano> ({
        {0, -1, "Envelope Decay", "50", "%"},
        {1, -1, "Envelope Release", "50", "%"},
        {2, -1, "Hardness", "0", "%"},
        {3, -1, "Treble Boost", "0", "%"},
        {4, -1, "Modulation", "Pan 0", "%"},
        {4, 0.25f, "Modulation", "Pan 50", "%"},
        {4, 0.75f, "Modulation", "Trem 50", "%"},
        {4, 1.0f, "Modulation", "Trem 100", "%"},
        {5, -1, "LFO Rate", "4.19", "Hz"},
        {6, -1, "Velocity Sense", "25", "%"},
        {7, -1, "Stereo Width", "100", "%"},
        {8, -1, "Polyphony", "16", "voices"},
        {8, 0.0f, "Polyphony", "1", "voices"},
        {8, 1.0f, "Polyphony", "32", "voices"},
        {9, -1, "Fine Tuning", "0", "cents"},
        {10, -1, "Random Detuning", "1.1", "cents"},
        {11, -1, "Overdrive", "0.0", "%"},
        {11, 0.5f, "Overdrive", "50.0", "%"},
    });
}

TEST (EPiano, ProgramNamesCopiesAndProductTexts)
{
    mdaEPiano piano;
    piano.setProgram (3);
    // The name field keeps 23 characters and a terminator, which cuts this text after "than".
    piano.setProgramName ("A name much longer than the field holds");
    char text[sampleEngineTextSize];
    piano.getProgramName (text);
    EXPECT_STREQ (text, "A name much longer than");
    // Copies the current program, 3, into slot 1 with its shortened name and its parameters. The
    // 0.25 is the auto-pan modulation of program 3.
    EXPECT_TRUE (piano.copyProgram (1));
    EXPECT_STREQ (piano.getProgram (1).name, "A name much longer than");
    EXPECT_FLOAT_EQ (piano.getProgram (1).param[4], 0.25f);

    EXPECT_TRUE (piano.getEffectName (text));
    EXPECT_STREQ (text, "ePiano");
    EXPECT_TRUE (piano.getVendorString (text));
    EXPECT_STREQ (text, "mda");
    EXPECT_TRUE (piano.getProductString (text));
    EXPECT_STREQ (text, "mda ePiano");
    EXPECT_EQ (piano.canDo ("receiveVstMidiEvent"), 1);
    EXPECT_EQ (piano.canDo ("sendVstEvents"), -1);
}

TEST (EPiano, RenderingAllocatesNothing)
{
    auto piano = makeEPiano (4);
    StereoBlock block (256);
    // Building the MIDI buffers may allocate, so they are all ready before the counter exists. The
    // first rendered block also comes before it, which keeps one-time work out of the count.
    auto notes = midiOf ({cc (64, 127), on (40, 100), on (64, 60), on (88, 120)});
    auto ends = midiOf ({off (40), off (64), cc (64, 0), cc (1, 30), cc (7, 100), cc (123, 0)});
    juce::MidiBuffer none;
    run (*piano, block, notes);

    korvane::test::AllocationCounter counter;
    piano->process (0, block.channels, block.size(), notes);
    piano->process (0, block.channels, block.size(), none);
    piano->processAdding (nullptr, block.channels, block.size());
    piano->process (0, block.channels, block.size(), ends);
    EXPECT_EQ (counter.getCount(), 0u);
}
} // namespace
