/*
 * Plays MIDI into the DX10 engine and checks what comes out: rendered samples, voice state,
 * program records and parameter texts. The fixture queues events at the start of a block, renders
 * the block and clears the queue, so a test reads as events, render, check. Voice fields are read
 * between blocks and compared with constants of the engine, such as the 0.99 fade factor, so
 * changing those constants there means changing them here. Several tests load a program whose held
 * notes do not fade, so that a change of level can be traced to the event under test.
 */
#include "engine/plugins/instruments/DX10.h"

#include "support/AllocationCounter.h"
#include "support/PitchMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

enum Program
{
    ePianoPad = 0,
    tinkle = 5,
    chiffOrgan = 4, // decay above 0.98: a held note never fades by itself
    scratch = 21,
};

/** An engine with a stereo output block and helpers to feed it MIDI. */
struct DX10Fixture : public ::testing::Test
{
    DX10 engine;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    juce::MidiBuffer midi;

    // Both channels grow together when a longer block is asked for and never shrink. The queue is
    // cleared after the call, so an event reaches the engine in one block and not again in the
    // next; tests that render repeatedly rely on this.
    void render (int numSamples = blockSize)
    {
        if ((int) left.size() < numSamples)
        {
            left.resize ((size_t) numSamples);
            right.resize ((size_t) numSamples);
        }
        float* channels[] = {left.data(), right.data()};
        engine.process (0, channels, numSamples, midi);
        midi.clear();
    }

    void renderBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            render();
    }

    // The time stamp is 0, so queued events come before the first sample of the block and, having
    // equal times, keep the order in which they were added. Tests that send a controller and a
    // note in one block depend on that order.
    void add (const juce::MidiMessage& m) { midi.addEvent (m, 0); }
    void noteOn (int note, int velocity = 100) { add (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity)); }
    void noteOff (int note) { add (juce::MidiMessage::noteOff (1, note)); }
    void controller (int number, int value) { add (juce::MidiMessage::controllerEvent (1, number, value)); }

    float peak() const
    {
        float p = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            p = std::max ({p, std::abs (left[i]), std::abs (right[i])});
        return p;
    }

    /** The voices currently holding the given note number. */
    std::vector<int> voicesWithNote (int note) const
    {
        std::vector<int> found;
        for (int i = 0; i < DX10::numVoices; ++i)
            if (engine.getVoice (i).noteNumber == note && engine.getVoice (i).carrierEnvelope > 0.0f)
                found.push_back (i);
        return found;
    }
};

std::string display (DX10& engine, int parameter)
{
    char text[DX10::parameterTextSize] = {};
    engine.getParameterDisplay (parameter, text);
    return text;
}

std::string label (DX10& engine, int parameter)
{
    char text[DX10::parameterTextSize] = {};
    engine.getParameterLabel (parameter, text);
    return text;
}

std::string name (DX10& engine, int parameter)
{
    char text[DX10::parameterTextSize] = {};
    engine.getParameterName (parameter, text);
    return text;
}
} // namespace

//==============================================================================
TEST_F (DX10Fixture, Note69AtDefaultTuningHasA440HzCarrierStep)
{
    // The expected step is twice the frequency over the rate: 2 x 440 / 44100, about 0.01995 per
    // sample.
    noteOn (69, 127);
    render();
    EXPECT_FLOAT_EQ (engine.getVoice (0).carrierPhaseStep, (float) (880.0 / 44100.0));
}

struct PitchCase
{
    const char* what;
    int program;
    float octave, fineTune; // parameters 11 and 12
    bool pureCarrier;       // modulator, vibrato and modulator mix switched off
    double expectedHz, toleranceHz;
    double rate = sampleRate;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of PitchCase; without it the struct would be shown as raw bytes.
void PrintTo (const PitchCase& c, std::ostream* os)
{
    *os << c.what;
}

class DX10Pitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (DX10Pitch, RenderedNote69SoundsAtTheTunedPitch)
{
    const auto& c = GetParam();
    DX10 engine;
    engine.setSampleRate ((float) c.rate);
    engine.setProgram (c.program);
    engine.setParameter (11, c.octave);
    engine.setParameter (12, c.fineTune);
    // Parameters 5, 7, 10 and 14 are Mod Init, Mod Sus, Vibrato and Mod Thru in the name table.
    // With all four at zero the carrier is left alone, which allows the tight tolerances of the
    // plain rows.
    if (c.pureCarrier)
        for (int p : {5, 7, 10, 14})
            engine.setParameter (p, 0.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    // 16 blocks make 4096 samples. The channel pointers move along by the offset, so the blocks
    // join into one unbroken signal, and the note is sent once because the buffer is cleared after
    // the first block.
    const int length = 16 * blockSize;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    for (int offset = 0; offset < length; offset += blockSize)
    {
        float* channels[] = {left.data() + offset, right.data() + offset};
        engine.process (0, channels, blockSize, midi);
        midi.clear();
    }

    EXPECT_EQ (left, right);
    EXPECT_NEAR (korvane::test::measurePitch (left, 1024, 2048, c.rate), c.expectedHz, c.toleranceHz) << c.what;
}

// The expected values are 440 Hz times powers of two: an octave gives 880 or 220, and 100 cents
// give 440 x 2^(1/12) = 466.1638 or 440 x 2^(-1/12) = 415.3047. The row that keeps the program's
// modulation and vibrato is allowed 2 Hz, since those can move the measured pitch.
INSTANTIATE_TEST_SUITE_P (
    Tunings, DX10Pitch,
    ::testing::Values (PitchCase{"plain carrier", ePianoPad, 0.5f, 0.5f, true, 440.0, 0.05},
                       PitchCase{"E.Piano Pad as stored", ePianoPad, 0.5f, 0.5f, false, 440.0, 2.0},
                       PitchCase{"octave +1", ePianoPad, 0.65f, 0.5f, true, 880.0, 0.2},
                       PitchCase{"octave -1", ePianoPad, 0.3f, 0.5f, true, 220.0, 0.05},
                       PitchCase{"fine tune +100 cents", ePianoPad, 0.5f, 1.0f, true, 466.1638, 0.05},
                       PitchCase{"fine tune -100 cents", ePianoPad, 0.5f, 0.0f, true, 415.3047, 0.05}));

//==============================================================================
TEST_F (DX10Fixture, IdleBlockWithoutMidiRendersZerosAndLeavesTheLfoAlone)
{
    // The channels start with non-zero values so that the zero peak proves the engine wrote the
    // block; a process call that returned without touching the output would leave a peak of 1.
    std::fill (left.begin(), left.end(), 1.0f);
    std::fill (right.begin(), right.end(), -1.0f);
    render();
    EXPECT_EQ (peak(), 0.0f);
    EXPECT_EQ (engine.getLfoCountdown(), 0);

    // One controller message runs the sample loop: the LFO steps at once, then counts down.
    controller (74, 10);
    render();
    EXPECT_EQ (peak(), 0.0f);
    // The first sample steps the LFO and leaves the countdown at 100, and a full cycle takes 101
    // samples. Of the 255 samples left, 255 % 101 = 53 remain after two whole cycles, so 100 - 53
    // = 47 is expected.
    EXPECT_EQ (engine.getLfoCountdown(), 100 - (blockSize - 1) % 101);
}

TEST_F (DX10Fixture, ReleasedNoteFallsSilentAndTheEngineGoesIdle)
{
    noteOn (60);
    render();
    EXPECT_GT (peak(), 0.01f);
    EXPECT_EQ (engine.getActiveVoiceCount(), 1);

    noteOff (60);
    // 400 blocks of 256 samples are 102400 samples, about 2.3 seconds at 44100 Hz.
    renderBlocks (400); // E.Piano Pad: release 0.4, well under two seconds
    EXPECT_EQ (engine.getActiveVoiceCount(), 0);
    render();
    EXPECT_EQ (peak(), 0.0f);
}

TEST_F (DX10Fixture, RenderingAllocatesNothing)
{
    // Every MIDI buffer is filled before counting: only the engine's own work is measured.
    juce::MidiBuffer busy, release, empty;
    // Nine notes for eight voices, so the counted call also goes through voice stealing.
    for (int n = 0; n < 9; ++n)
        busy.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 3, (juce::uint8) (40 + n * 10)), 0);
    for (auto m : {juce::MidiMessage::controllerEvent (1, 1, 90), juce::MidiMessage::controllerEvent (1, 7, 100),
                   juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::pitchWheel (1, 12000),
                   juce::MidiMessage::programChange (1, 3), juce::MidiMessage::aftertouchChange (1, 60, 10)})
        busy.addEvent (m, 0);
    for (auto m : {juce::MidiMessage::noteOff (1, 48), juce::MidiMessage::controllerEvent (1, 64, 0),
                   juce::MidiMessage::controllerEvent (1, 123, 0)})
        release.addEvent (m, 0);

    float* channels[] = {left.data(), right.data()};
    // The same buffer is sent twice: this call lets any first-time work happen uncounted, and the
    // next one repeats it under the counter.
    engine.process (0, channels, blockSize, busy); // warm-up

    korvane::test::AllocationCounter counter;
    engine.process (0, channels, blockSize, busy);
    engine.process (0, channels, blockSize, empty);
    engine.process (0, channels, blockSize, release);
    for (int i = 0; i < 8; ++i)
        engine.process (0, channels, blockSize, empty);
    EXPECT_EQ (counter.getCount(), 0u);
    // Shows that the release block took effect: the all-notes-off fades by 0.99 per sample, and
    // over 9 x 256 = 2304 samples that lowers the level by a factor of about 10^10.
    EXPECT_EQ (engine.getActiveVoiceCount(), 0);
}

//==============================================================================
TEST_F (DX10Fixture, ProgramChangesSelectUpTo21AndIgnoreTheRest)
{
    add (juce::MidiMessage::programChange (1, 21));
    render();
    EXPECT_EQ (engine.getCurrentProgram(), scratch);
    char text[DX10::programNameSize];
    engine.getProgramName (text);
    EXPECT_STREQ (text, "Scratch");
    EXPECT_EQ (engine.getParameter (13), 0.816f);

    for (int program : {22, 127})
    {
        add (juce::MidiMessage::programChange (1, program));
        render();
        EXPECT_EQ (engine.getCurrentProgram(), scratch) << program;
    }

    engine.setProgram (22); // out of range from the wrapper side too
    EXPECT_EQ (engine.getCurrentProgram(), scratch);
}

TEST_F (DX10Fixture, ProgramTableNamesAndCopying)
{
    char text[DX10::programNameSize];
    EXPECT_EQ (engine.getCurrentProgram(), 0);
    ASSERT_TRUE (engine.getProgramNameIndexed (0, 0, text));
    EXPECT_STREQ (text, "E.Piano Pad");
    ASSERT_TRUE (engine.getProgramNameIndexed (0, 13, text));
    EXPECT_STREQ (text, "Violin");
    ASSERT_TRUE (engine.getProgramNameIndexed (0, 21, text));
    EXPECT_STREQ (text, "Scratch");
    EXPECT_FALSE (engine.getProgramNameIndexed (0, 22, text));

    // The edit goes into the current program 0, and copyProgram writes that record over the one at
    // the given index. Index 22 is refused with false.
    engine.setParameter (0, 0.125f);
    EXPECT_TRUE (engine.copyProgram (21));
    EXPECT_FALSE (engine.copyProgram (22));
    // memcmp covers names and values alike, so unused name bytes must match too; that is why they
    // have to be kept at zero.
    EXPECT_EQ (0,
               std::memcmp (&engine.getProgramRecord (21), &engine.getProgramRecord (0), sizeof (DX10ProgramRecord)));
    EXPECT_EQ (engine.getProgramRecord (21).values[0], 0.125f);
}

TEST_F (DX10Fixture, ProgramNamesAreZeroFilledAfterTheTerminator)
{
    const auto tailIsZero = [] (const DX10ProgramRecord& r)
    {
        const auto length = std::strlen (r.name);
        for (size_t i = length; i < sizeof (r.name); ++i)
            if (r.name[i] != 0)
                return false;
        return length < sizeof (r.name);
    };

    for (int i = 0; i < DX10::numPrograms; ++i)
        EXPECT_TRUE (tailIsZero (engine.getProgramRecord (i))) << i;

    engine.setProgramName ("A name far longer than the field holds");
    EXPECT_STREQ (engine.getProgramRecord (0).name, "A name far longer than ");
    // A short name after a long one is the hard case: unless the rest of the field is cleared,
    // letters of the old name would remain behind the new terminator.
    engine.setProgramName ("Pad");
    EXPECT_STREQ (engine.getProgramRecord (0).name, "Pad");
    EXPECT_TRUE (tailIsZero (engine.getProgramRecord (0)));

    // A restored record with junk after its terminator (or none at all) is stored cleanly.
    DX10ProgramRecord restored = engine.getProgramRecord (3);
    std::memset (restored.name, 'x', sizeof (restored.name));
    // Nine bytes are copied: four letters, a zero and four letters of junk. The bytes behind them
    // still hold 'x'.
    std::memcpy (restored.name, "Mine\0junk", 9);
    restored.values[3] = 1.0f;
    engine.setCurrentProgramRecord (restored);
    EXPECT_STREQ (engine.getProgramRecord (0).name, "Mine");
    EXPECT_TRUE (tailIsZero (engine.getProgramRecord (0)));
    EXPECT_EQ (display (engine, 3), "40"); // recomputed from the restored values

    // With no terminator in the field at all, 23 characters are kept and the last byte is given up
    // for the zero.
    std::memset (restored.name, 'y', sizeof (restored.name));
    engine.setCurrentProgramRecord (restored);
    EXPECT_EQ (std::string (engine.getProgramRecord (0).name), std::string (23, 'y'));

    DX10 other;
    other.setProgramName ("Pad");
    EXPECT_NE (0, std::memcmp (&other.getProgramRecord (0), &engine.getProgramRecord (0), sizeof (DX10ProgramRecord)));
    other.setCurrentProgramRecord (engine.getProgramRecord (0));
    EXPECT_EQ (0, std::memcmp (&other.getProgramRecord (0), &engine.getProgramRecord (0), sizeof (DX10ProgramRecord)));
}

//==============================================================================
struct DisplayCase
{
    int parameter;
    float value;
    const char* text;
};

// Values far above 1 are there to overflow the text, so setParameter must take them unclamped. At
// 100 the LFO rate is 25 x 100^2 = 250000.00, nine characters, cut to 250000.0; 1.0e6 on a
// percentage gives 100000000 and loses its last digit.
TEST (DX10Display, TextsFormatAsPrintfAndAreCutTo8Characters)
{
    const DisplayCase cases[] = {
        {11, 0.5f, "0"},    {12, 0.5f, "0"},          {15, 1.0f, "25.00"},     {3, 1.0f, "40"},    {4, 0.6f, "0.333"},
        {0, 0.5f, "50"},    {2, 1.0f, "100"},         {13, 0.428f, "43"},      {3, 0.5f, "10"},    {3, 0.0f, "0"},
        {4, 0.3f, "0.018"}, {4, 0.5f, "0.250"},       {4, 0.7f, "0.500"},      {4, 0.8f, "0.667"}, {4, 1.0f, "0.750"},
        {11, 0.0f, "-3"},   {11, 1.0f, "3"},          {11, 0.65f, "1"},        {12, 0.0f, "-100"}, {12, 1.0f, "100"},
        {15, 0.5f, "6.25"}, {15, 100.0f, "250000.0"}, {0, 1.0e6f, "10000000"},
    };

    for (const auto& c : cases)
    {
        DX10 engine;
        engine.setParameter (c.parameter, c.value);
        EXPECT_EQ (display (engine, c.parameter), c.text) << "parameter " << c.parameter << " at " << c.value;
    }
}

TEST (DX10Display, NamesAndLabels)
{
    DX10 engine;
    const char* names[] = {"Attack  ", "Decay   ", "Release ", "Coarse  ", "Fine    ", "Mod Init",
                           "Mod Dec ", "Mod Sus ", "Mod Rel ", "Mod Vel ", "Vibrato ", "Octave  ",
                           "FineTune", "Waveform", "Mod Thru", "LFO Rate"};
    for (int i = 0; i < DX10::numParameters; ++i)
        EXPECT_EQ (name (engine, i), names[i]) << i;
    // An index past the last parameter yields the name of the last one.
    EXPECT_EQ (name (engine, 20), "LFO Rate");

    const std::pair<int, const char*> labels[] = {{0, "%"}, {3, "ratio"},  {4, "ratio"}, {9, "%"},
                                                  {11, ""}, {12, "cents"}, {14, "%"},    {15, "Hz"}};
    for (const auto& [parameter, text] : labels)
        EXPECT_EQ (label (engine, parameter), text) << parameter;

    char text[16];
    EXPECT_TRUE (engine.getEffectName (text));
    EXPECT_STREQ (text, "DX10");
    EXPECT_TRUE (engine.getProductString (text));
    EXPECT_STREQ (text, "mda DX10");
    EXPECT_TRUE (engine.getVendorString (text));
    EXPECT_STREQ (text, "mda");
    EXPECT_EQ (engine.canDo ("receiveVstMidiEvent"), 1);
    EXPECT_EQ (engine.canDo ("receiveVstEvents"), 1);
    EXPECT_EQ (engine.canDo ("sendVstEvents"), -1);
}

//==============================================================================
TEST_F (DX10Fixture, NineNoteOnsInOneBlockStealVoiceZero)
{
    // The notes are 60 to 68 at one velocity and one time stamp. The ninth, 68, replaces note 60
    // on voice 0, and the active count stays at 8 because it takes over a voice and adds none.
    for (int n = 0; n < 9; ++n)
        noteOn (60 + n, 100);
    render();

    EXPECT_EQ (engine.getVoice (0).noteNumber, 68);
    for (int i = 1; i < DX10::numVoices; ++i)
        EXPECT_EQ (engine.getVoice (i).noteNumber, 60 + i) << i;
    EXPECT_EQ (engine.getActiveVoiceCount(), 8);
}

TEST_F (DX10Fixture, NinthNoteTakesTheQuietestVoice)
{
    // Velocity 20 at index 3 makes voice 3 the quietest. It matters that this is not voice 0,
    // which is also the fallback and would hide a search that found nothing.
    const int velocities[] = {100, 90, 110, 20, 80, 127, 60, 70};
    for (int i = 0; i < 8; ++i)
        noteOn (60 + i, velocities[i]);
    renderBlocks (4);

    noteOn (80, 100);
    render();
    EXPECT_EQ (engine.getVoice (3).noteNumber, 80);
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ (engine.getVoice (i).noteNumber, 60 + i) << i;
}

TEST_F (DX10Fixture, NinthNoteTakesVoiceZeroWhenNoVoiceIsBelowFullLevel)
{
    engine.setProgram (tinkle); // waveform 0: note level (velocity + 10) x 1.5 x volume
    controller (7, 127);        // volume 127^2 x 3.5e-7: velocity 110 and up start above 1.0
    // At velocity 110 the level is 120 x 1.5 x 0.00564515, about 1.016, and at 127 about 1.16.
    // Voice 0 is thus the loudest and still loses its note, which tells the fallback apart from a
    // search for the minimum. The events share one block so that no level decays below 1.0 before
    // the ninth note.
    noteOn (60, 127);
    for (int i = 1; i < 8; ++i)
        noteOn (60 + i, 110);
    noteOn (80, 110);
    render();

    EXPECT_EQ (engine.getVoice (0).noteNumber, 80);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (engine.getVoice (i).noteNumber, 60 + i) << i;
}

TEST_F (DX10Fixture, RepeatedNoteTakesAFurtherVoiceAndOneNoteOffReleasesBoth)
{
    noteOn (60);
    render();
    noteOn (60);
    render();
    ASSERT_EQ (voicesWithNote (60), (std::vector<int>{0, 1}));

    noteOff (60);
    render();
    // A factor below 1.0 marks the release. Both voices must show the identical factor, since a
    // loop that stopped at the first match would leave voice 1 in its decay.
    const float release = engine.getVoice (0).decayFactor;
    EXPECT_LT (release, 1.0f);
    EXPECT_EQ (engine.getVoice (1).decayFactor, release);
    EXPECT_EQ (engine.getVoice (0).smoothingCoefficient, 1.0f);
}

//==============================================================================
TEST_F (DX10Fixture, AllNotesOffFadesEveryVoiceAt099PerSampleAndClearsSustain)
{
    engine.setProgram (chiffOrgan);
    controller (64, 127);
    noteOn (60);
    noteOn (67);
    render();
    noteOff (60); // held by the pedal
    renderBlocks (8);
    ASSERT_NE (engine.getSustain(), 0);
    const float before = engine.getVoice (1).carrierEnvelope;

    controller (123, 0);
    render();
    EXPECT_EQ (engine.getSustain(), 0);
    EXPECT_EQ (engine.getVoice (0).decayFactor, 0.99f);
    EXPECT_EQ (engine.getVoice (1).decayFactor, 0.99f);
    // Over one block the level falls to 0.99^256, about 7.6 percent of its value before. Voice 1
    // is measured because its note 67 was not released earlier, and the allowed error is relative
    // to the starting level.
    EXPECT_NEAR (engine.getVoice (1).carrierEnvelope, before * std::pow (0.99f, (float) blockSize), before * 1e-4f);

    renderBlocks (4);
    EXPECT_EQ (engine.getActiveVoiceCount(), 0);
    render();
    EXPECT_EQ (peak(), 0.0f);
}

TEST_F (DX10Fixture, ControllersFrom123To127AllSilenceButLowerOnesDoNot)
{
    engine.setProgram (chiffOrgan);
    for (int number : {120, 121, 122, 123, 124, 125, 126, 127})
    {
        noteOn (60);
        render();
        controller (number, 0);
        renderBlocks (6);
        EXPECT_EQ (engine.getActiveVoiceCount(), number >= 123 ? 0 : 1) << number;
        // Clears up for the next round. After 120 to 122 the note still sounds, and without these
        // blocks the next round would count two voices.
        noteOff (60);
        controller (123, 0);
        renderBlocks (6);
    }
}

TEST_F (DX10Fixture, SustainPedalHoldsReleasedNotesAndLiftingItDoesNotEndThem)
{
    engine.setProgram (chiffOrgan);
    noteOn (60);
    noteOn (64);
    render();

    controller (64, 63); // below 64 the pedal is up
    noteOff (64);
    render();
    EXPECT_EQ (engine.getSustain(), 0);
    EXPECT_LT (engine.getVoice (1).decayFactor, 1.0f);

    controller (64, 64);
    noteOff (60);
    renderBlocks (20);
    EXPECT_EQ (engine.getSustain(), 64);
    // The held voice gives up its note number for the marker, which is why the second note-off for
    // 60 further down finds nothing to release.
    EXPECT_EQ (engine.getVoice (0).noteNumber, DX10Voice::heldBySustain);
    EXPECT_EQ (engine.getVoice (0).decayFactor, 1.0f); // still in its (endless) decay
    EXPECT_GT (engine.getVoice (0).carrierEnvelope, 0.1f);

    // Lifting the pedal only clears the sustain value; a later note-off no longer matches the voice.
    controller (64, 0);
    noteOff (60);
    renderBlocks (400);
    EXPECT_EQ (engine.getSustain(), 0);
    EXPECT_EQ (engine.getVoice (0).noteNumber, DX10Voice::heldBySustain);
    EXPECT_EQ (engine.getVoice (0).decayFactor, 1.0f);
    EXPECT_EQ (engine.getActiveVoiceCount(), 1) << "with no decay in this program it sounds on";

    // Only an all-notes-off (or a new note taking the voice) ends it.
    controller (123, 0);
    renderBlocks (20);
    EXPECT_EQ (engine.getActiveVoiceCount(), 0);
}

TEST_F (DX10Fixture, PedalHeldVoiceCanBeTakenByALaterNote)
{
    engine.setProgram (chiffOrgan);
    controller (64, 127);
    // Note 62 is played at velocity 30, making voice 2 the quietest and thus the one a ninth note
    // takes, though the pedal still holds it.
    for (int i = 0; i < 8; ++i)
        noteOn (60 + i, i == 2 ? 30 : 100);
    render();
    noteOff (62);
    render();
    ASSERT_EQ (engine.getVoice (2).noteNumber, DX10Voice::heldBySustain);

    noteOn (72);
    render();
    EXPECT_EQ (engine.getVoice (2).noteNumber, 72);

    // The pedal going up leaves both the note that took the voice over and the voices it held.
    controller (64, 0);
    render();
    EXPECT_EQ (engine.getVoice (2).decayFactor, 1.0f);
    EXPECT_EQ (engine.getVoice (2).noteNumber, 72);
}

//==============================================================================
TEST_F (DX10Fixture, PitchWheelBendsOnlyNotesStartedAfterIt)
{
    noteOn (69, 100);
    render();
    const float unbent = engine.getVoice (0).carrierPhaseStep;

    // Full up is 16383 - 8192 = 8191 steps from the centre: 1 + 1.4951e-5 x 8191 is about 1.1225,
    // two semitones. Full down is 8192 steps and gives about 0.8909, again two semitones. The
    // directions need different factors because the bend is linear in the steps.
    add (juce::MidiMessage::pitchWheel (1, 16383));
    noteOn (69, 100);
    render();
    EXPECT_EQ (engine.getVoice (0).carrierPhaseStep, unbent);
    EXPECT_NEAR (engine.getVoice (1).carrierPhaseStep / unbent, 1.0 + 1.4951e-5 * 8191, 1e-6);

    add (juce::MidiMessage::pitchWheel (1, 0));
    noteOn (69, 100);
    render();
    EXPECT_NEAR (engine.getVoice (2).carrierPhaseStep / unbent, 1.0 - 1.3318e-5 * 8192, 1e-6);
}

TEST (DX10Controllers, ModulationWheelBendsNotesAlreadySounding)
{
    // Two engines play the same note; only the second gets the wheel, in the second block.
    DX10 plain, wheeled;
    std::vector<float> a (2 * blockSize), b (2 * blockSize), scratchChannel (blockSize);
    for (auto* engine : {&plain, &wheeled})
        engine->setParameter (10, 0.0f); // no vibrato of its own

    for (int block = 0; block < 2; ++block)
    {
        juce::MidiBuffer first, second;
        if (block == 0)
        {
            first.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
            second = first;
        }
        else
        {
            // The plain engine gets a controller too, so both engines handle one event in this
            // block and differ in the wheel alone.
            first.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 0); // ignored controller
            second.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
        }
        float* channelsA[] = {a.data() + block * blockSize, scratchChannel.data()};
        float* channelsB[] = {b.data() + block * blockSize, scratchChannel.data()};
        plain.process (0, channelsA, blockSize, first);
        wheeled.process (0, channelsB, blockSize, second);
    }

    // The equal first block is the control: it shows that the engines run in step until the wheel
    // arrives, so the difference afterwards is due to it.
    EXPECT_TRUE (std::equal (a.begin(), a.begin() + blockSize, b.begin()));
    EXPECT_FALSE (std::equal (a.begin() + blockSize, a.end(), b.begin() + blockSize));
}

TEST_F (DX10Fixture, VolumeReachesOnlyNotesStartedAfterIt)
{
    engine.setProgram (chiffOrgan);
    noteOn (60, 100);
    render();
    // The volume grows with the square of the controller: 64 x 64 x 3.5e-7 = 0.0014336, against
    // 0.0035 before, gives a level ratio of 0.4096. Both notes share a velocity, and the first
    // keeps the volume it started with.
    controller (7, 64);
    noteOn (60, 100);
    render();
    // Same velocity and age apart from one block; no decay in this program.
    EXPECT_NEAR (engine.getVoice (1).carrierEnvelope / engine.getVoice (0).carrierEnvelope,
                 64.0 * 64.0 * 3.5e-7 / 0.0035, 1e-5);
}
