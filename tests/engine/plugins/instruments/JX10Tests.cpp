/*
 * Tests the JX10 engine through its MIDI input, its rendered blocks and the state of its voices,
 * then sweeps four built-in instruments for runaway output. The engine first takes in a block's
 * events, acting on controllers and queueing notes, and plays the queued notes afterwards; one
 * test pins down that order. A voice's note is a key number, 0 when no key holds it, or -1 while
 * the sustain pedal keeps it. In the monophonic modes voice 0 sounds while the others remember the
 * keys held below it.
 */
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/instruments/mdaJX10.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

// All events get time stamp 0, so they stand in the buffer in the order listed. That order matters
// where one block carries both notes and controllers.
juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}

juce::MidiMessage on (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

juce::MidiMessage cc (int controller, int value)
{
    return juce::MidiMessage::controllerEvent (1, controller, value);
}

std::string display (const mdaJX10& synth, int parameter)
{
    char text[32];
    // The buffer starts full of 'x', so a text whose terminator is missing or misplaced shows
    // trailing letters and fails the comparison.
    std::memset (text, 'x', sizeof (text));
    synth.getParameterDisplay (parameter, text);
    return text;
}

/** One engine and the two channels it renders into. */
class JX10 : public ::testing::Test
{
protected:
    mdaJX10 synth;
    std::vector<float> left = std::vector<float> (blockSize, 1.0f);
    std::vector<float> right = std::vector<float> (blockSize, 1.0f);

    void render (const juce::MidiBuffer& midi = {})
    {
        float* channels[] = {left.data(), right.data()};
        synth.process (0, channels, blockSize, midi);
    }

    /** Renders whole blocks, the MIDI in the first, and returns the left channel. */
    std::vector<float> renderSamples (int numBlocks, const juce::MidiBuffer& first = {})
    {
        std::vector<float> result;
        for (int b = 0; b < numBlocks; ++b)
        {
            render (b == 0 ? first : juce::MidiBuffer());
            EXPECT_EQ (left, right);
            result.insert (result.end(), left.begin(), left.end());
        }
        return result;
    }

    bool blockIsSilent() const
    {
        for (int i = 0; i < blockSize; ++i)
            if (left[(size_t) i] != 0.0f || right[(size_t) i] != 0.0f)
                return false;
        return true;
    }

    /** The notes of all eight voices. */
    std::vector<int> voiceNotes() const
    {
        std::vector<int> notes;
        for (int i = 0; i < mdaJX10::numVoices; ++i)
            notes.push_back (synth.getVoice (i).note);
        return notes;
    }

    /** Sets the play mode parameter so that integer part of 7.9 x value is `mode`. */
    void setMode (int mode)
    {
        // Aims at the middle of the mode's range so that rounding cannot tip it over: mode 6 sets
        // 6.5 / 7.9, about 0.823, and 7.9 times that cuts down to 6. A failed assertion here ends
        // this helper but not the test that called it.
        synth.setParameter (3, ((float) mode + 0.5f) / 7.9f);
        ASSERT_EQ (synth.getMode(), mode);
    }
};

/** The frequency of the strongest component between 100 and 2000 Hz, from a Hann-windowed DFT
    scanned coarsely and then finely around the peak. */
double dominantFrequency (const std::vector<float>& x)
{
    // With 8192 samples at 44100 Hz a spectral peak under this window is about 21 Hz wide, so
    // coarse steps of 4 Hz cannot jump over it. The fine pass then covers 4 Hz to each side in
    // steps of 0.05 Hz.
    const auto n = x.size();
    std::vector<double> windowed (n);
    // The window tapers both ends to zero, which keeps a note that does not fit the length in
    // whole cycles from smearing its energy far from its pitch.
    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) (n - 1)));

    auto magnitude = [&] (double hz)
    {
        // A phasor turned by one sample's angle at a time.
        const double w = 2.0 * M_PI * hz / sampleRate;
        const double c = std::cos (w), s = std::sin (w);
        double re = 0, im = 0, pr = 1, pi = 0;
        for (size_t i = 0; i < n; ++i)
        {
            re += windowed[i] * pr;
            im -= windowed[i] * pi;
            const double next = pr * c - pi * s;
            pi = pr * s + pi * c;
            pr = next;
        }
        return re * re + im * im;
    };

    auto scan = [&] (double from, double to, double step)
    {
        // Starting at -1 lets the first frequency win even at zero magnitude. A silent input thus
        // ends at 96 Hz, the low end of the fine pass, which is far from the pitches expected
        // below.
        double best = from, bestMagnitude = -1;
        for (double hz = from; hz <= to; hz += step)
            if (const double m = magnitude (hz); m > bestMagnitude)
            {
                bestMagnitude = m;
                best = hz;
            }
        return best;
    };

    const double coarse = scan (100.0, 2000.0, 4.0);
    return scan (coarse - 4.0, coarse + 4.0, 0.05);
}

//==============================================================================
TEST (JX10Programs, FactoryTableHasEveryProgramWithZeroFilledNames)
{
    mdaJX10 synth;
    EXPECT_EQ (synth.getCurrentProgram(), 0);

    const std::pair<int, const char*> names[] = {
        {0, "Solid Backing"},        {1, "Velocity Backing [QX]"}, {6, "Mono Glide"},    {23, "Fretless Bass"},
        {37, "Water Velocity [QX]"}, {43, "Arctic Wind"},          {44, "Squelchy Frog"}};
    for (const auto& [index, name] : names)
        EXPECT_STREQ (synth.getProgramRecord (index).name, name) << index;

    // The tables cover the last program, 44, and the first, 0. Values are compared exactly;
    // getParameter reads the current program, which is 0 in a new engine.
    const float frog[24] = {0.5f, 0.41f, 0.23f, 0.45f, 0.77f, 0.0f,  0.4f,  0.65f, 0.95f, 0.0f, 0.5f,  0.33f,
                            0.5f, 0.0f,  0.25f, 0.0f,  0.7f,  0.65f, 0.18f, 0.32f, 1.0f,  0.0f, 0.06f, 0.5f};
    const float solid[24] = {1.0f,  0.26f, 0.14f, 0.0f, 0.35f, 0.5f, 0.3f, 0.25f, 0.7f, 0.0f, 0.63f, 0.0f,
                             0.35f, 0.0f,  0.25f, 0.0f, 0.5f,  1.0f, 0.3f, 0.81f, 0.5f, 0.5f, 0.5f,  0.5f};
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (synth.getProgramRecord (44).values[i], frog[i]) << i;
        EXPECT_EQ (synth.getParameter (i), solid[i]) << i;
    }

    // Saved states copy the whole name field, so every byte after the terminator must be zero.
    for (int p = 0; p < mdaJX10::numPrograms; ++p)
    {
        const auto& record = synth.getProgramRecord (p);
        const auto length = std::strlen (record.name);
        ASSERT_LT (length, (size_t) JX10ProgramRecord::nameSize);
        for (auto i = length; i < (size_t) JX10ProgramRecord::nameSize; ++i)
            EXPECT_EQ (record.name[i], 0) << p;
        // Written as a positive range test, so not-a-number fails it too.
        for (float v : record.values)
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << p;
    }

    const auto empty = JX10ProgramRecord::makeDefault();
    EXPECT_STREQ (empty.name, "Empty Patch");
    EXPECT_EQ (empty.values[6], 1.0f);
    EXPECT_EQ (empty.values[19], 0.81f);
}

TEST_F (JX10, ProgramChangesPastTheLastProgramAreIgnored)
{
    // 44 is the last of the 45 programs. Its mode value 0.45 gives 7.9 x 0.45 = 3.555, cut to 3,
    // which reads P-GLIDE.
    render (midiOf ({juce::MidiMessage::programChange (1, 44)}));
    EXPECT_EQ (synth.getCurrentProgram(), 44);
    EXPECT_STREQ (synth.getProgramRecord (synth.getCurrentProgram()).name, "Squelchy Frog");
    EXPECT_EQ (display (synth, 3), "P-GLIDE "); // recomputed from the new program's P3 = 0.45

    render (midiOf ({juce::MidiMessage::programChange (1, 45)}));
    EXPECT_EQ (synth.getCurrentProgram(), 44);
    // Channels 16 and 3 show that the channel number plays no part: 127 is refused for its value,
    // and program 6 is accepted on channel 3.
    render (midiOf ({juce::MidiMessage::programChange (16, 127)}));
    EXPECT_EQ (synth.getCurrentProgram(), 44);

    render (midiOf ({juce::MidiMessage::programChange (3, 6)}));
    EXPECT_EQ (synth.getCurrentProgram(), 6);
    EXPECT_EQ (display (synth, 3), "M-GLIDE ");
}

TEST_F (JX10, EditsStayInTheirProgram)
{
    synth.setProgram (5);
    synth.setParameter (7, 0.9f);
    synth.setProgram (6);
    EXPECT_EQ (synth.getParameter (7), 0.0f);
    synth.setProgram (5);
    EXPECT_EQ (synth.getParameter (7), 0.9f);
}

//==============================================================================
TEST (JX10Parameters, DisplayTextsNamesAndLabels)
{
    struct Case
    {
        int parameter;
        float value;
        const char* text;
    };

    // The mode rows follow from cutting 7.9 x value to an integer: 0.3 gives 2 and P-LEGATO, 0.5
    // gives 3, 0.55 gives 4 and 0.8 gives 6. In the last two rows 200 x 1.0e6 - 100 and 100 x
    // 1.0e7 have more than eight digits and lose their ends.
    const Case cases[] = {{3, 0.0f, "POLY    "},
                          {3, 1.0f, "M-GLIDE "},
                          {3, 0.5f, "P-GLIDE "},
                          {3, 0.3f, "P-LEGATO"},
                          {3, 0.55f, "MONO    "},
                          {3, 0.8f, "M-LEGATO"},
                          {0, 1.0f, "  50:50"},
                          {0, 0.0f, " 100: 0"},
                          {10, 0.04f, "   OFF  "},
                          {10, 0.05f, "-90"},
                          {10, 1.0f, "100"},
                          {20, 0.3f, "PWM  40"},
                          {20, 0.8f, "     60"},
                          {22, 0.5f, "0"},
                          {22, 1.0f, "2"},
                          {22, 0.0f, "-2"},
                          {1, 0.5f, "0"},
                          {1, 0.0f, "-24"},
                          {1, 1.0f, "24"},
                          {2, 0.5f, "0.0"},
                          {2, 1.0f, "50.0"},
                          {5, 0.5f, "0.00"},
                          {5, 1.0f, "36.00"},
                          {6, 0.3f, "30.0"},
                          {8, 1.0f, "100.0"},
                          {8, 0.0f, "-100.0"},
                          {19, 0.81f, "5.312"},
                          {23, 0.5f, "0.0"},
                          {23, 0.0f, "-100.0"},
                          {4, 0.35f, "35"},
                          {21, 1.0f, "100"},
                          // Cut to eight characters.
                          {8, 1.0e6f, "19999990"},
                          {4, 1.0e7f, "10000000"}};

    mdaJX10 synth;
    for (const auto& c : cases)
    {
        synth.setParameter (c.parameter, c.value);
        EXPECT_EQ (display (synth, c.parameter), c.text) << "parameter " << c.parameter << " at " << c.value;
    }

    const std::pair<int, const char*> names[] = {{0, "OSC Mix "},  {1, "OSC Tune"},  {3, "Glide   "},
                                                 {10, "VCF Vel "}, {19, "LFO Rate"}, {20, "Vibrato "},
                                                 {22, "Octave  "}, {23, "Tuning  "}, {30, "Tuning  "}};
    const std::pair<int, const char*> labels[] = {{0, "% "},    {1, "semi "}, {2, "cent "}, {3, " "},
                                                  {5, "semi "}, {19, "Hz "},  {22, " "},    {23, "cent "}};
    char text[32];
    for (const auto& [index, name] : names)
    {
        synth.getParameterName (index, text);
        EXPECT_STREQ (text, name) << index;
    }
    for (const auto& [index, label] : labels)
    {
        synth.getParameterLabel (index, text);
        EXPECT_STREQ (text, label) << index;
    }
}

TEST_F (JX10, VelocityOffFixesTheNoteLevel)
{
    // Plays a soft and a loud note together and returns their starting levels. All-notes-off and
    // an empty block follow, so that the next call finds voices 0 and 1 free again.
    auto levelsFor = [this] (float vcfVelocity)
    {
        synth.setParameter (10, vcfVelocity);
        render (midiOf ({on (60, 20), on (64, 120)}));
        std::pair<float, float> levels{synth.getVoice (0).osc1Level, synth.getVoice (1).osc1Level};
        render (midiOf ({cc (123, 0)}));
        render();
        return levels;
    };

    // 0.04 and 0.05 lie on either side of the limit where velocity is switched off; the
    // parameter's text changes from OFF to -90 between the same two values.
    const auto velocityOff = levelsFor (0.04f);
    EXPECT_EQ (velocityOff.first, velocityOff.second);
    const auto velocityOn = levelsFor (0.05f);
    EXPECT_LT (velocityOn.first, velocityOn.second);
}

TEST_F (JX10, DefaultTuningPeriodOfNote69)
{
    render (midiOf ({on (69)}));
    // 1.0594631 is the ratio of a semitone, and so is the exponential of 0.05776226505, so each
    // key up shortens the period by that ratio. The result 50.11 is 44100 / 880: the period counts
    // samples in half a cycle, not in a whole one.
    const double tune = sampleRate * std::pow (1.0594631f, -48.376f);
    EXPECT_NEAR (synth.getVoice (0).targetPeriod, tune * std::exp (-0.05776226505 * 69), 1.0e-3);
    EXPECT_NEAR (synth.getVoice (0).targetPeriod, 50.11, 0.01);
}

//==============================================================================
struct PitchCase
{
    const char* description;
    std::function<void (mdaJX10&)> setUp;
    juce::MidiBuffer midi;
    double hz;
};

TEST_F (JX10, RenderedPitch)
{
    // "Soft E.Piano": oscillator 2 on oscillator 1's pitch, no noise, no glide bend, default tuning.
    const PitchCase cases[] = {
        {"note 69 at default tuning", [] (mdaJX10&) {}, {}, 440.0},
        {"pitch wheel at its top", [] (mdaJX10&) {}, midiOf ({juce::MidiMessage::pitchWheel (1, 16383)}),
         440.0 * std::exp (8191 * 1.4102e-5)},
        {"tuning at +100 cents", [] (mdaJX10& s) { s.setParameter (23, 1.0f); }, {}, 440.0 * std::pow (2.0, 1.0 / 12)},
        {"octave -1", [] (mdaJX10& s) { s.setParameter (22, 0.25f); }, {}, 220.0}};

    for (const auto& c : cases)
    {
        mdaJX10 engine;
        engine.setProgram (39);
        c.setUp (engine);

        // The note is added to a copy, behind the case's own events, so a pitch wheel is in force
        // by the time the note starts. At the wheel's top the factor is exp (8191 x 1.4102e-5),
        // about 1.1224, which puts the note near 493.9 Hz.
        auto midi = c.midi;
        midi.addEvent (on (69), 0);

        std::vector<float> samples;
        float* channels[] = {left.data(), right.data()};
        for (int b = 0; b < 200; ++b)
        {
            engine.process (0, channels, blockSize, b == 0 ? midi : juce::MidiBuffer());
            samples.insert (samples.end(), left.begin(), left.end());
        }

        // Measured after a second: while the filter is still opening, its phase drift makes the
        // note sound slightly sharp.
        const std::vector<float> steady (samples.end() - 8192, samples.end());
        EXPECT_NEAR (dominantFrequency (steady), c.hz, 0.5) << c.description;
    }
}

//==============================================================================
TEST_F (JX10, IdleBlocksAreSilentEvenWithControllers)
{
    render();
    EXPECT_TRUE (blockIsSilent());

    std::fill (left.begin(), left.end(), 1.0f);
    render (midiOf ({cc (1, 100), cc (7, 127), juce::MidiMessage::channelPressureChange (1, 50)}));
    EXPECT_TRUE (blockIsSilent());
    EXPECT_EQ (synth.getActiveVoiceCount(), 0);

    // The volume controller still took effect: it reaches the next note.
    render (midiOf ({on (60)}));
    mdaJX10 reference;
    float* channels[] = {left.data(), right.data()};
    reference.process (0, channels, blockSize, midiOf ({on (60)}));
    // The volume controller gives 127 x 127 x 5e-8 = 0.00080645 against 0.0005 in the untouched
    // reference, a ratio of 1.6129 in the level of the same note.
    EXPECT_NEAR (synth.getVoice (0).osc1Level / reference.getVoice (0).osc1Level, 127.0 * 127.0 * 5e-8 / 0.0005,
                 1.0e-4);
}

TEST_F (JX10, ReleasedNotesDieAwayToSilence)
{
    synth.setParameter (18, 0.0f); // fastest release
    renderSamples (4, midiOf ({on (60), on (67)}));
    EXPECT_EQ (synth.getActiveVoiceCount(), 2);

    // 40 blocks are 10240 samples, about a quarter of a second. One more block follows before the
    // silence check, as the block in which the last voice ends may still carry sound.
    renderSamples (40, midiOf ({off (60), off (67)}));
    EXPECT_EQ (synth.getActiveVoiceCount(), 0);
    render();
    EXPECT_TRUE (blockIsSilent());
}

TEST_F (JX10, NineNoteOnsFillTheVoicesThenTakeVoiceZero)
{
    juce::MidiBuffer nine;
    for (int i = 0; i < 9; ++i)
        nine.addEvent (on (60 + i), 0);
    render (nine);
    EXPECT_EQ (voiceNotes(), (std::vector<int>{68, 61, 62, 63, 64, 65, 66, 67}));
    EXPECT_EQ (synth.getActiveVoiceCount(), 8);

    // Once the attacks are over, a new note takes the quietest voice: the one just released.
    renderSamples (2);
    // Note 63 sits on voice 3. The note-off needs a block of its own: the release has to lower
    // that envelope below the others before the next note looks for a voice.
    render (midiOf ({off (63)}));
    render (midiOf ({on (70)}));
    EXPECT_EQ (voiceNotes(), (std::vector<int>{68, 61, 62, 70, 64, 65, 66, 67}));
}

TEST_F (JX10, AllNotesOffSilencesAtOnceButNotesOfTheSameBlockStillPlay)
{
    renderSamples (2, midiOf ({on (60), on (64)}));
    EXPECT_FALSE (blockIsSilent());

    render (midiOf ({cc (123, 0)}));
    EXPECT_TRUE (blockIsSilent());
    EXPECT_EQ (voiceNotes(), std::vector<int> (8, 0));
    EXPECT_EQ (synth.getActiveVoiceCount(), 0);

    // The controller acts during the intake, the queued note afterwards.
    render (midiOf ({on (72), cc (123, 0)}));
    // Note 72 comes first in the buffer and still survives the all-notes-off behind it.
    EXPECT_FALSE (blockIsSilent());
    EXPECT_EQ (synth.getVoice (0).note, 72);
}

TEST_F (JX10, SustainPedalHoldsPolyphonicNotesOnly)
{
    render (midiOf ({on (60), cc (64, 127)}));
    render (midiOf ({off (60)}));
    // The key is up but the pedal keeps the voice, so its note becomes -1 and its envelope target
    // stays above zero. Lifting the pedal turns that marker into 0 and drops the target to 0,
    // which starts the release.
    EXPECT_EQ (synth.getVoice (0).note, -1);
    EXPECT_GT (synth.getVoice (0).envelopeTarget, 0.0f); // not released
    EXPECT_FALSE (blockIsSilent());

    render (midiOf ({cc (64, 0)}));
    EXPECT_EQ (synth.getVoice (0).note, 0);
    EXPECT_EQ (synth.getVoice (0).envelopeTarget, 0.0f);

    // In a monophonic mode the note-off releases the note although the pedal is down.
    setMode (4);
    render (midiOf ({on (62), cc (64, 127)}));
    render (midiOf ({off (62)}));
    EXPECT_EQ (synth.getVoice (0).note, 0);
    EXPECT_EQ (synth.getVoice (0).envelopeTarget, 0.0f);
}

TEST_F (JX10, PedalReleaseWithNoNoteHeldChangesNothing)
{
    // The voices of a new engine have note 0, which must not be mistaken for a pedal-held one;
    // lifting the pedal leaves the engine idle.
    render (midiOf ({cc (64, 0)}));
    EXPECT_TRUE (blockIsSilent());
    EXPECT_EQ (voiceNotes(), std::vector<int> (8, 0));
    EXPECT_EQ (synth.getActiveVoiceCount(), 0);
}

//==============================================================================
TEST_F (JX10, MonoLegatoGlidesToTheNewNoteAndBackToTheHeldOne)
{
    setMode (6); // "M-LEGATO"
    renderSamples (4, midiOf ({on (60)}));
    // A reference into the engine, so it shows the state after each later render; the periods to
    // compare against are copied out.
    const auto& voice = synth.getVoice (0);
    const float periodOfC = voice.targetPeriod;
    EXPECT_FLOAT_EQ (voice.period, periodOfC); // the first note does not glide
    EXPECT_EQ (voice.envelopeTarget, 1.0f);    // in its sustain (P17 = 1)

    render (midiOf ({on (64)}));
    const float periodOfE = voice.targetPeriod;
    EXPECT_NEAR (periodOfE / periodOfC, std::pow (2.0, -4.0 / 12), 1.0e-4);
    EXPECT_GT (voice.period, periodOfE); // still gliding up from C
    EXPECT_LT (voice.period, periodOfC);
    EXPECT_EQ (voice.envelopeTarget, 1.0f); // envelopes not restarted
    EXPECT_EQ (voice.note, 64);
    // Voice 1 serves as storage for the key still held and makes no sound, so the active count
    // stays at 1.
    EXPECT_EQ (synth.getVoice (1).note, 60);
    EXPECT_EQ (synth.getActiveVoiceCount(), 1);

    renderSamples (40);
    EXPECT_NEAR (voice.period, periodOfE, 1.0e-3);

    // Releasing 64 takes 60 back from voice 1: the pitch returns, while the envelope target of 1.0
    // shows that the note was not started again.
    render (midiOf ({off (64)}));
    EXPECT_EQ (voice.note, 60);
    EXPECT_EQ (synth.getVoice (1).note, 0);
    EXPECT_FLOAT_EQ (voice.targetPeriod, periodOfC);
    EXPECT_EQ (voice.envelopeTarget, 1.0f);
    EXPECT_FALSE (blockIsSilent());

    render (midiOf ({off (60)}));
    EXPECT_EQ (voice.note, 0);
    EXPECT_EQ (voice.envelopeTarget, 0.0f);
}

TEST_F (JX10, GlideModes)
{
    struct Case
    {
        int mode;
        bool glidesLegato;   // second note while the first is held
        bool glidesDetached; // a note after all were released
    };
    // Modes 0, 2 and 3 are polyphonic and 4, 6 and 7 monophonic, with the same pattern of glides
    // in both groups.
    const Case cases[] = {{0, false, false}, {2, true, false}, {3, true, true},
                          {4, false, false}, {6, true, false}, {7, true, true}};

    for (const auto& c : cases)
    {
        mdaJX10 engine;
        engine.setParameter (3, ((float) c.mode + 0.5f) / 7.9f);
        float* channels[] = {left.data(), right.data()};
        auto play = [&] (const juce::MidiBuffer& midi)
        {
            engine.process (0, channels, blockSize, midi);
            for (int i = 0; i < 30; ++i)
                engine.process (0, channels, blockSize, {});
        };
        auto startIsGliding = [&] (int note)
        {
            juce::MidiBuffer midi = midiOf ({on (note)});
            // A block of zero samples still takes in and starts the note. The voice is thus seen
            // exactly at its start, before a control tick has moved the period.
            engine.process (0, channels, 0, midi); // plays the note without rendering
            for (int i = 0; i < mdaJX10::numVoices; ++i)
                if (engine.getVoice (i).note == note)
                {
                    const auto& v = engine.getVoice (i);
                    // 1 percent is well under a semitone, which changes the period by about 6
                    // percent, so a real glide start clears it and rounding does not.
                    return std::abs (v.period / v.targetPeriod - 1.0f) > 0.01f;
                }
            ADD_FAILURE() << "note " << note << " found no voice";
            return false;
        };

        play (midiOf ({on (60)}));
        EXPECT_EQ (startIsGliding (64), c.glidesLegato) << "mode " << c.mode;
        play (midiOf ({off (60), off (64)}));
        EXPECT_EQ (startIsGliding (67), c.glidesDetached) << "mode " << c.mode;
    }
}

TEST_F (JX10, FastestGlideReachesTheTargetAtTheFirstControlTick)
{
    setMode (7); // "M-GLIDE"
    synth.setParameter (4, 0.01f);
    renderSamples (2, midiOf ({on (60)}));

    float* channels[] = {left.data(), right.data()};
    synth.process (0, channels, 1, midiOf ({on (72)})); // one sample: a control tick comes 33 samples apart
    const auto& voice = synth.getVoice (0);
    // 1 + 40 = 41 samples span more than the 33 between two control ticks, so at least one tick
    // has come by the time of the check.
    synth.process (0, channels, 40, {});
    EXPECT_FLOAT_EQ (voice.period, voice.targetPeriod);
}

//==============================================================================
TEST_F (JX10, EventListKeepsTheFirstFortyAndTheLastNoteEvents)
{
    // In a monophonic mode every note-on pushes the previous note onto the held-note stack, so the
    // voices show the last eight notes that were played.
    struct Case
    {
        int numEvents;
        std::vector<int> notes;
    };
    // 41 notes run from 20 to 60 and all find a place. With 50 notes, 20 to 69, the first forty
    // end at 59 and the remaining ten share the last place, each replacing the one before, so 69
    // is left and 60 to 68 are lost.
    const Case cases[] = {{41, {60, 59, 58, 57, 56, 55, 54, 53}}, {50, {69, 59, 58, 57, 56, 55, 54, 53}}};

    for (const auto& c : cases)
    {
        mdaJX10 engine;
        engine.setParameter (3, 0.55f); // "MONO    "
        juce::MidiBuffer midi;
        for (int i = 0; i < c.numEvents; ++i)
            midi.addEvent (on (20 + i), 0);

        float* channels[] = {left.data(), right.data()};
        engine.process (0, channels, blockSize, midi);

        std::vector<int> notes;
        for (int i = 0; i < mdaJX10::numVoices; ++i)
            notes.push_back (engine.getVoice (i).note);
        EXPECT_EQ (notes, c.notes) << c.numEvents << " events";
    }
}

TEST_F (JX10, EveryProgramRendersBoundedRepeatableSound)
{
    for (int program = 0; program < mdaJX10::numPrograms; ++program)
    {
        // Two engines with the same program and events must agree sample for sample, so any noise
        // in a program has to follow a repeatable sequence.
        mdaJX10 a, b;
        a.setProgram (program);
        b.setProgram (program);
        std::vector<float> la (blockSize), ra (blockSize), lb (blockSize), rb (blockSize);
        float* channelsA[] = {la.data(), ra.data()};
        float* channelsB[] = {lb.data(), rb.data()};

        float peak = 0.0f;
        bool finite = true, identical = true;
        for (int block = 0; block < 24; ++block)
        {
            const auto midi = block == 0    ? midiOf ({on (48, 90), on (60, 110), on (67, 60)})
                              : block == 16 ? midiOf ({off (48), off (60), off (67)})
                                            : juce::MidiBuffer();
            a.process (0, channelsA, blockSize, midi);
            b.process (0, channelsB, blockSize, midi);
            identical = identical && la == lb && la == ra;
            for (float x : la)
            {
                // Finiteness needs a flag of its own: std::max drops a not-a-number sample because
                // the comparison with it is false.
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        }

        EXPECT_TRUE (finite) << program;
        EXPECT_TRUE (identical) << program;
        // The lower limit catches an engine that passes the other checks by staying silent.
        EXPECT_GT (peak, 0.001f) << program;
        EXPECT_LT (peak, 4.0f) << program;
    }
}

//==============================================================================
/** The largest magnitude an ordinary parameter set may reach; runaway filters and oscillators
    go far past it (or to infinity) within a few blocks. */
constexpr float soundBound = 8.0f;

/** Whether every voice keeps at least 3 samples in half a cycle of both oscillators. */
::testing::AssertionResult voicesKeepTheirShortestPeriod (const mdaJX10& engine)
{
    for (int i = 0; i < mdaJX10::numVoices; ++i)
    {
        const auto& v = engine.getVoice (i);
        // The period counts samples per half cycle, and times detune it is that of oscillator 2.
        // With oscillator 2 two octaves up detune is 0.25, so the voice's own period must be 12 or
        // more. 2.999 leaves room for rounding, and voices with no envelope are skipped because
        // they make no sound.
        if (v.envelope > 0.0f && (v.period < 2.999f || v.period * v.detune < 2.999f))
            return ::testing::AssertionFailure() << "voice " << i << " period " << v.period << " detune " << v.detune;
    }
    return ::testing::AssertionSuccess();
}

TEST (JX10Stability, ParameterSetsThatRanAwayStayFiniteAndBounded)
{
    // Oscillator 2 tuned two octaves up and a glide bend that starts notes octaves higher still:
    // unless the glide's start keeps oscillator 2 at 3 samples per half cycle, the first two
    // sets reach infinity and the last one peaks at about 40.
    const std::array<float, 24> sets[] = {
        {0.5f, 1.0f, 0.0f, 0.1f, 1.0f, 1.0f, 1.0f, 0.6f, 0.3f, 0.4f, 0.6f, 0.3f,
         0.9f, 0.7f, 0.1f, 0.5f, 0.8f, 0.2f, 0.9f, 1.0f, 0.0f, 1.0f, 0.9f, 0.2f},
        {0.3f, 1.0f, 0.6f, 0.3f, 0.7f, 1.0f, 0.9f, 1.0f, 0.8f, 0.3f, 0.1f, 0.0f,
         0.5f, 0.2f, 0.1f, 0.4f, 0.4f, 0.4f, 0.0f, 0.8f, 0.8f, 0.5f, 0.8f, 0.8f},
        {1.0f, 1.0f, 0.1f, 0.3f, 1.0f, 0.9f, 0.6f, 0.2f, 1.0f, 0.4f, 1.0f, 0.0f,
         0.6f, 0.0f, 0.2f, 0.3f, 0.9f, 0.1f, 1.0f, 1.0f, 0.8f, 0.3f, 0.8f, 0.5f},
    };

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};

    for (size_t row = 0; row < std::size (sets); ++row)
    {
        mdaJX10 engine;
        for (int i = 0; i < mdaJX10::numParameters; ++i)
            engine.setParameter (i, sets[row][(size_t) i]);

        float peak = 0.0f;
        auto periods = ::testing::AssertionSuccess();
        for (int block = 0; block < 60; ++block)
        {
            // Notes start at blocks 0, 20 and 40 as 48, 68 and 64 and are not released, so the
            // later ones can glide from the earlier.
            engine.process (0, channels, blockSize,
                            block % 20 == 0 ? midiOf ({on (48 + block % 24)}) : juce::MidiBuffer());
            // The check stops at the first failure so that its voice and block are the ones
            // reported.
            if (periods)
                periods = voicesKeepTheirShortestPeriod (engine) << " in block " << block;
            // A not-a-number sample is turned into infinity, which then stays the peak through
            // std::max; left as it is, it would be dropped and the run could pass.
            for (float x : left)
                peak = std::isnan (x) ? std::numeric_limits<float>::infinity() : std::max (peak, std::abs (x));
        }
        EXPECT_LE (peak, soundBound) << "row " << row;
        EXPECT_GT (peak, 0.01f) << "row " << row;
        EXPECT_TRUE (periods) << "row " << row;
    }
}

TEST_F (JX10, LegatoNoteAfterADetuneEditKeepsOscillatorTwoInRange)
{
    // The held voice keeps oscillator 2 two octaves up while the edit tunes new notes two
    // octaves down; a high legato note must still leave oscillator 2 three samples per half cycle.
    setMode (4); // "MONO    "
    synth.setParameter (1, 1.0f);
    renderSamples (2, midiOf ({on (60)}));
    // Note 110 has a period of about 4.7 samples at default tuning. Times the held voice's 0.25
    // for oscillator 2 that would be about 1.2, below the limit of 3, so the engine cannot simply
    // use the nominal values.
    synth.setParameter (1, 0.0f);

    const auto samples = renderSamples (20, midiOf ({on (110)}));
    EXPECT_EQ (synth.getVoice (0).note, 110);
    EXPECT_TRUE (voicesKeepTheirShortestPeriod (synth));
    for (float x : samples)
        ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= soundBound) << x;
}

TEST_F (JX10, RenderingAllocatesNothing)
{
    const auto notes = midiOf ({on (60), on (64), on (67), cc (1, 64), cc (74, 40)});
    // 50 notes overfill both the event list and the eight voices, and the events behind them cover
    // a program change, pitch wheel, pressure and pedal.
    juce::MidiBuffer busy;
    for (int i = 0; i < 50; ++i)
        busy.addEvent (on (30 + i, 1 + i), 0);
    busy.addEvent (juce::MidiMessage::programChange (1, 9), 0);
    busy.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
    busy.addEvent (juce::MidiMessage::channelPressureChange (1, 90), 0);
    busy.addEvent (cc (64, 127), 0);
    const auto release = midiOf ({cc (64, 0), off (60), cc (123, 0)});
    const juce::MidiBuffer none;

    render (notes); // warm-up

    korvane::test::AllocationCounter counter;
    render (notes);
    render (busy);
    render (none);
    render (release);
    render (none);
    EXPECT_EQ (counter.getCount(), 0u);
}

//==============================================================================
/** A built-in instrument for the sweep, made through its wrapper. */
struct SweepCase
{
    const char* name;
    // A factory rather than an instance, so the instrument is built when its test runs and not
    // while the test list is put together.
    std::function<std::unique_ptr<Synth>()> create;
};

void PrintTo (const SweepCase& c, std::ostream* os)
{
    *os << c.name;
}

class BuiltInInstrumentSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (BuiltInInstrumentSweep, RandomParameterSetsStayFiniteAndBounded)
{
    // Values in steps of 0.1 as a host or patch sets them, a program first, then notes and
    // edits while they sound, so glides, legato notes and retuned voices all come up.
    auto synth = GetParam().create();
    synth->prepareToPlay (sampleRate, blockSize);
    const int numParameters = synth->getNumParameters();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The fixed seed makes a failing set come up again on the next run.
    std::mt19937 random (20240611);
    auto tenth = [&] { return (float) (random() % 11) / 10.0f; };

    // One instrument lives through all 300 sets, so state left by one set, such as sounding
    // voices, can carry over into the next.
    for (int set = 0; set < 300; ++set)
    {
        // The program is switched before the values are written because edits stay in the program
        // that is current, as a test above shows for JX10; the other order would write them into
        // the old one.
        synth->setCurrentProgram ((int) (random() % (unsigned) synth->getNumPrograms()));
        std::vector<float> values;
        for (int i = 0; i < numParameters; ++i)
            synth->setParameter (i, values.emplace_back (tenth()));

        for (int block = 0; block < 16; ++block)
        {
            // Notes start in blocks 0, 4, 8 and 12, with keys 36 to 107, and an edit lands two
            // blocks after each. The all-notes-off in block 15 is the only release.
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (random() % 72), (juce::uint8) 100), 0);
            if (block % 4 == 2)
                synth->setParameter ((int) (random() % (unsigned) numParameters), tenth());
            if (block == 15)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            synth->renderBlock (buffer, midi);
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! (std::abs (x) <= soundBound)) // also catches not-a-number
                    {
                        std::string text;
                        // The text lists the values the set started with; edits made in blocks 2,
                        // 6, 10 and 14 are not in it.
                        for (float v : values)
                            text += juce::String (v, 1).toStdString() + " ";
                        FAIL() << "set " << set << " block " << block << " gave " << x << " from " << text;
                    }
                }
        }
    }
}

template <typename Instrument>
SweepCase sweepCase (const char* name)
{
    // The unique_ptr to the instrument converts to one to Synth, so the type given has to derive
    // from Synth and be default-constructible.
    return {name, [] { return std::make_unique<Instrument>(); }};
}

// The lambda at the end names each test after its instrument. GoogleTest needs such names to be
// unique within the suite and free of spaces.
INSTANTIATE_TEST_SUITE_P (BuiltInInstruments, BuiltInInstrumentSweep,
                          ::testing::Values (sweepCase<JX10Synth> ("JX10"), sweepCase<DX10Synth> ("DX10"),
                                             sweepCase<PianoSynth> ("Piano"), sweepCase<EPianoSynth> ("EPiano")),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
