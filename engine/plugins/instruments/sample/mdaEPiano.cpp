/*
 * Plays an electric piano from a table of looped recordings. Parameters live in the program
 * records, and update turns the current record into the derived values that noteOn and render
 * read, so every change of program, parameter or sample rate ends in update. process first applies
 * the block's MIDI, where noteOn fills a voice slot and controllerChange alters pedal, volume or
 * modulation, and then renders the whole block. Gains, pitch and decay are fixed in the voice at
 * its start, so later changes of volume or tuning reach new notes only.
 */
#include "engine/plugins/instruments/sample/mdaEPiano.h"

#include "engine/plugins/instruments/sample/EPianoSampleTable.h"
#include "engine/plugins/instruments/sample/SampleEngineMidi.h"
#include "engine/plugins/instruments/sample/SampleEngineText.h"

#include <cmath>
#include <cstring>

namespace
{
// Values stand in the order of parameterTexts. The fifth sets the modulation: 0.25 shows as Pan
// 50, 0.75 as Trem 50.
const SampleEnginePreset presets[mdaEPiano::numPrograms] = {
    {"Plain", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.0f}},
    {"Bright", {0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.5f}},
    {"Mellow", {0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Autopan", {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}},
    {"Tremolo", {0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f}}};

constexpr int modulationParameter = 4;
constexpr int lfoRateParameter = 5;
constexpr int polyphonyParameter = 8;

// The rows whose offset and scale are both 0 (modulation, LFO rate, polyphony) are not linear in
// p; getParameterDisplay works out their values itself.
const SampleEngineParameterText parameterTexts[mdaEPiano::numParameters] = {
    {"Envelope Decay", "%", "%.0f", 0.0f, 100.0f, false},
    {"Envelope Release", "%", "%.0f", 0.0f, 100.0f, false},
    {"Hardness", "%", "%.0f", -50.0f, 100.0f, false},
    {"Treble Boost", "%", "%.0f", -50.0f, 100.0f, false},
    {"Modulation", "%", "", 0.0f, 0.0f, false},
    {"LFO Rate", "Hz", "%.2f", 0.0f, 0.0f, false},
    {"Velocity Sense", "%", "%.0f", 0.0f, 100.0f, false},
    {"Stereo Width", "%", "%.0f", 0.0f, 200.0f, false},
    {"Polyphony", "voices", "%d", 0.0f, 0.0f, false},
    {"Fine Tuning", "cents", "%.0f", -50.0f, 100.0f, false},
    {"Random Detuning", "cents", "%.1f", 0.0f, 50.0f, true},
    {"Overdrive", "%", "%.1f", 0.0f, 100.0f, false}};

bool isParameter (int index) noexcept
{
    return index >= 0 && index < mdaEPiano::numParameters;
}
bool isProgram (int index) noexcept
{
    return index >= 0 && index < mdaEPiano::numPrograms;
}

float lfoRate (float p) noexcept
{
    // Exponential, so equal steps of p multiply the rate equally: about 0.07 Hz at 0, 4.2 Hz at
    // 0.65 and 37 Hz at 1.
    return std::exp (6.22f * p - 2.61f);
}
} // namespace

mdaEPiano::mdaEPiano()
    : waves (EPianoSampleTable::getSamples()) // generated and loop-blended once per process
{
    // The records must be filled before setProgram, whose update already reads the parameters of
    // program 0.
    fillSampleEnginePrograms (programs, presets);
    setProgram (0);

    for (int k = 0; k < numKeygroups; ++k)
        keygroups[(size_t) k] = EPianoSampleTable::keygroups[k];

    update();
}

mdaEPiano::~mdaEPiano() = default;

void mdaEPiano::setSampleRate (float rate)
{
    Fs = rate;
    // Must be set before update, which derives the treble coefficient and the LFO step from it.
    iFs = 1.0f / Fs;
    update();
}

void mdaEPiano::update() noexcept
{
    // Shifts the upper limits of the key ranges by -6 to 6 semitones. The cast cuts towards zero:
    // 0.4 gives -1.2, hence -1.
    size = (int) (12.0f * param (2) - 6.0f);

    // Gain of the high band that render adds back: -1 at 0 removes it, 0 at 0.5 leaves the sound
    // unchanged, 3 at 1 boosts it.
    treble = 4.0f * param (3) * param (3) - 1.0f;
    trebleCoefficient = 1.0f - std::exp (-iFs * (param (3) > 0.5f ? 14000.0f : 5000.0f));

    // Below 0.5 the channels move against each other (auto-pan), above it together (tremolo).
    leftModulation = rightModulation = 2.0f * param (4) - 1.0f;
    if (param (4) < 0.5f)
        rightModulation = -rightModulation;

    // Radians per sample: 2 pi times the rate, divided by the sample rate.
    lfoStep = 6.283f * iFs * lfoRate (param (5));

    // An exponent for the velocity curve, from 1.5 at parameter 0.25 to 3 at 1. Below 0.25 the
    // extra term steepens the fall to 0.25 at 0; it is zero at 0.25 itself, so the curve has no
    // jump.
    velocitySensitivity = 1.0f + 2.0f * param (6);
    if (param (6) < 0.25f)
        velocitySensitivity -= 0.75f - 3.0f * param (6);

    width = 0.03f * param (7);
    // Gives 1 to 32 for parameters from 0 to 1, which stays within the voice array; 0.5 gives 15 +
    // 1 = 16.
    voiceLimit = (int) (31.9f * param (8)) + 1;
    fine = param (9) - 0.5f;
    // In semitones per unit of the per-key spread, which reaches 6.5 units, so the detuning is at
    // most about half a semitone.
    random = 0.077f * param (10) * param (10);
    stretch = 0.0f;
    overdrive = 1.8f * param (11);
}

//==============================================================================
void mdaEPiano::setProgram (int index)
{
    if (! isProgram (index))
        return;

    currentProgram = index;
    update();
}

void mdaEPiano::setProgramName (const char* name)
{
    copySampleEngineText (programs[(size_t) currentProgram].name, name, 23);
}

void mdaEPiano::getProgramName (char* text)
{
    copySampleEngineText (text, programs[(size_t) currentProgram].name, 23);
}

void mdaEPiano::setParameter (int index, float value)
{
    if (! isParameter (index))
        return;

    // Written into the program's own record, so the edit is still there after switching to another
    // program and back.
    programs[(size_t) currentProgram].param[index] = value;
    update();
}

float mdaEPiano::getParameter (int index)
{
    return isParameter (index) ? param (index) : 0.0f;
}

void mdaEPiano::getParameterLabel (int index, char* text)
{
    copySampleEngineText (text, isParameter (index) ? parameterTexts[index].label : "");
}

void mdaEPiano::getParameterName (int index, char* text)
{
    copySampleEngineText (text, isParameter (index) ? parameterTexts[index].name : "");
}

void mdaEPiano::getParameterDisplay (int index, char* text)
{
    if (! isParameter (index))
    {
        copySampleEngineText (text, "");
        return;
    }

    const float p = param (index);
    if (index == modulationParameter)
    {
        // Shows the distance from the centre as a percentage. The longest text, "Trem 100", just
        // fits the eight characters kept.
        if (p > 0.5f)
            formatSampleEngineValue (text, "Trem %.0f", (double) (200.0f * p - 100.0f));
        else
            formatSampleEngineValue (text, "Pan %.0f", (double) (100.0f - 200.0f * p));
    }
    else if (index == lfoRateParameter)
    {
        formatSampleEngineValue (text, parameterTexts[index].format, (double) lfoRate (p));
    }
    else if (index == polyphonyParameter)
    {
        // voiceLimit is passed as an int because the row's format is %d; the other rows format a
        // double.
        formatSampleEngineValue (text, parameterTexts[index].format, voiceLimit);
    }
    else
    {
        formatSampleEngineParameter (text, parameterTexts[index], p);
    }
}

bool mdaEPiano::getProgramNameIndexed (int, int index, char* text)
{
    if (! isProgram (index))
        return false;

    copySampleEngineText (text, programs[(size_t) index].name, 23);
    return true;
}

bool mdaEPiano::copyProgram (int destination)
{
    if (! isProgram (destination))
        return false;

    programs[(size_t) destination] = programs[(size_t) currentProgram];
    return true;
}

bool mdaEPiano::getEffectName (char* text)
{
    copySampleEngineText (text, "ePiano");
    return true;
}

bool mdaEPiano::getVendorString (char* text)
{
    copySampleEngineText (text, "mda");
    return true;
}

bool mdaEPiano::getProductString (char* text)
{
    copySampleEngineText (text, "mda ePiano");
    return true;
}

int mdaEPiano::getFlag17()
{
    return 1;
}

int mdaEPiano::canDo (const char* feature)
{
    return (std::strcmp (feature, "receiveVstEvents") == 0 || std::strcmp (feature, "receiveVstMidiEvent") == 0) ? 1
                                                                                                                 : -1;
}

int mdaEPiano::getFlag19()
{
    return 1;
}

//==============================================================================
float mdaEPiano::releaseDecay (int note) const noexcept
{
    // The inner exponential is the decay rate per second, faster for higher keys and slower for a
    // longer release. Note 60 at parameter 0.5 gives exp(4.1), about 60 per second, so the level
    // falls to 37 % in some 17 ms.
    return std::exp (-iFs * std::exp (6.0f + 0.01f * (float) note - 5.0f * param (1)));
}

void mdaEPiano::controllerChange (int controller, int value) noexcept
{
    if (controller == 64)
    {
        // Non-zero for values from 64 to 127, which count as pedal down.
        sustain = value & 64;

        // Lifting the pedal lets go of the keys it held, each with its own key's release.
        if (sustain == 0)
            for (auto& voice : voices)
                if (voice.note == heldNote)
                {
                    voice.note = voice.key;
                    voice.decay = releaseDecay (voice.key);
                }
    }
    else if (controller == 7)
    {
        // Value 100 gives 0.2, the level the engine starts with.
        volume = 0.00002f * (float) (value * value);
    }
    else if (controller == 1)
    {
        // Values from 7 up pass the threshold (7 x 0.0078 = 0.0546) and replace the parameter's
        // depth until the next update. The parameter still decides between auto-pan and tremolo.
        const float depth = 0.0078f * (float) value;
        if (depth > 0.05f)
        {
            leftModulation = rightModulation = depth;
            if (param (4) < 0.5f)
                rightModulation = -depth;
        }
    }
    else if (controller >= 123)
    {
        // All notes off and the other channel-mode messages: a fast fade of everything, pedal up.
        for (auto& voice : voices)
            voice.decay = 0.99f;
        sustain = 0;
    }
}

void mdaEPiano::noteOn (int note, int velocity) noexcept
{
    // With the pedal down the voice keeps its decay and takes the number 128, which no MIDI key
    // has. Pressing and releasing the same key again therefore leaves the held voice alone.
    if (velocity <= 0)
    {
        for (auto& voice : voices)
            if (voice.note == note)
            {
                if (sustain != 0)
                    voice.note = heldNote;
                else
                    voice.decay = releaseDecay (note);
            }
        return;
    }

    // A stolen slot still holds its old note, so each field that render or a note-off reads is set
    // again below.
    auto& voice = voices[(size_t) allocateSampleVoice (voices, activeVoices, voiceLimit)];

    float tune = sampleEngineDetune (note, fine, random, stretch);

    int range = 0;
    // Each range takes three consecutive keygroups, one per velocity layer, and the first one's
    // limit stands for all three. The last range is the fallback, so every note finds one.
    while (range < EPianoSampleTable::numRanges - 1 && note > keygroups[(size_t) (3 * range)].high + size)
        ++range;
    tune += (float) (note - keygroups[(size_t) (3 * range)].root);

    // 0.05776 is ln 2 / 12, so the exponential is the frequency ratio of tune semitones. The table
    // plays unshifted at 32000 Hz: at 44100 Hz and tune 0 the step is 47554, about 0.73 samples.
    voice.step = (int) (32000.0f * iFs * std::exp (0.05776226505f * tune) * 65536.0f);
    voice.fraction = 0;

    // Velocities up to 48 take layer 0, 49 to 80 layer 1, and those above layer 2.
    const int layer = (velocity > 48 ? 1 : 0) + (velocity > 80 ? 1 : 0);
    const auto& keygroup = keygroups[(size_t) (3 * range + layer)];
    voice.position = keygroup.pos;
    // One below the keygroup's end, so that the position + 1 read by interpolation goes no further
    // than that end.
    voice.end = keygroup.end - 1;
    voice.loop = keygroup.loop;

    // Velocity is scaled to just under 1 and raised to the sensitivity; the factor in front grows
    // with it to make up for softer notes. Sensitivity 1.5 and velocity 100 give 6 x 0.78^1.5,
    // about 4.1.
    voice.envelope = (3.0f + 2.0f * velocitySensitivity) * std::pow (0.0078f * (float) velocity, velocitySensitivity);
    if (note > 60)
        voice.envelope *= std::exp (0.01f * (float) (60 - note));

    voice.note = note;
    voice.key = note;

    const int placed = juce::jlimit (12, 108, note);
    // The two gains always add up to twice the volume. With volume 0.2 and width 0.015, note 80
    // gets 0.26 on the right and 0.14 on the left.
    voice.rightGain = volume + volume * width * (float) (placed - 60);
    voice.leftGain = 2.0f * volume - voice.rightGain;

    // Constant below note 44, where the slope also gives 0.32, so both parts meet. Higher notes
    // die away faster.
    const float c = placed < 44 ? 0.32f : 0.03f * (float) placed - 1.0f;
    voice.decay = std::exp (-iFs * std::exp (c - 2.0f * param (0)));
}

//==============================================================================
template <bool adding>
void mdaEPiano::render (float** outputs, int sampleCount) noexcept
{
    float* left = outputs[0];
    float* right = outputs[1];

    for (int i = 0; i < sampleCount; ++i)
    {
        float l = 0.0f, r = 0.0f;

        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            advanceSampleVoice (voice);

            float x;

            if constexpr (adding)
            {
                // The sample in 1/32768 units written straight into the mantissa of 3.0, the fraction cut
                // to 7 bits.
                const int a = waves[voice.position];
                const int b = waves[voice.position + 1];
                // Between 2.0 and 4.0 one mantissa step is 2^-22, so 128 steps are 1/32768. Every
                // 16-bit sample stays in that span: 16384 gives 3.5, which becomes 0.5 once 3.0 is
                // subtracted.
                const std::int32_t bits = 0x40400000 + a * 128 + (b - a) * (voice.fraction >> 9);
                float value;
                std::memcpy (&value, &bits, sizeof (value));
                x = (value - 3.0f) * voice.envelope;
            }
            else
            {
                const int s = interpolateSample (waves, voice.position, voice.fraction);
                x = (float) s * voice.envelope * (1.0f / 32768.0f);
            }
            voice.envelope *= voice.decay;

            // Bends the positive half only, which makes the distortion asymmetric. With overdrive
            // 0.9, x = 1 becomes 0.1; larger peaks would fold far below zero, so they stop at
            // minus the envelope.
            if (x > 0.0f)
            {
                x -= overdrive * x * x;
                if (x < -voice.envelope)
                    x = -voice.envelope;
            }

            l += voice.leftGain * x;
            r += voice.rightGain * x;
        }

        // The states follow the low band through a one-pole low-pass; what is left of the signal
        // is the high band, scaled by treble.
        trebleState0 += trebleCoefficient * (l - trebleState0);
        trebleState1 += trebleCoefficient * (r - trebleState1);
        l += treble * (l - trebleState0);
        r += treble * (r - trebleState1);

        lfoSine += lfoStep * lfoCosine;
        // Uses the sine just updated. With the old one the oscillation would grow a little on
        // every sample.
        lfoCosine -= lfoStep * lfoSine;

        const float outL = l + leftModulation * l * lfoCosine;
        const float outR = r + rightModulation * r * lfoCosine;

        if constexpr (adding)
        {
            left[i] += outL;
            right[i] += outR;
        }
        else
        {
            left[i] = outL;
            right[i] = outR;
        }
    }

    // Clears a state that has nearly died away before it sinks into denormal numbers, which many
    // processors handle slowly.
    if (std::abs (trebleState0) < 1.0e-10f)
        trebleState0 = 0.0f;
    if (std::abs (trebleState1) < 1.0e-10f)
        trebleState1 = 0.0f;

    // Runs after the sample loop, so the set of voices stays the same throughout a block.
    removeFinishedSampleVoices (voices, activeVoices);
}

void mdaEPiano::process (int, float** outputs, int sampleCount, juce::MidiBuffer& midi) noexcept
{
    // All events take effect before the first sample, so a note in mid-block sounds from the
    // block's start.
    forEachNoteAndController (
        midi, [this] (int note, int velocity) { noteOn (note, velocity); },
        [this] (int controller, int value) { controllerChange (controller, value); });

    render<false> (outputs, sampleCount);
}

void mdaEPiano::processAdding (float**, float** outputs, int sampleCount) noexcept
{
    render<true> (outputs, sampleCount);
}
