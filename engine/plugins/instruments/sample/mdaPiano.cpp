/*
 * Plays a piano from the table of looped tones, with a low-pass filter per voice and a short delay
 * that widens the stereo image. update derives the playing values from the current program, noteOn
 * copies what a note needs into its voice, and process applies the block's MIDI before it renders.
 * Volume and muffling are read at note start, so a controller changes the notes that follow, not
 * those already sounding.
 */
#include "engine/plugins/instruments/sample/mdaPiano.h"

#include "engine/plugins/instruments/sample/PianoSampleTable.h"
#include "engine/plugins/instruments/sample/SampleEngineMidi.h"
#include "engine/plugins/instruments/sample/SampleEngineText.h"

#include <cmath>
#include <cstring>

namespace
{
const SampleEnginePreset presets[mdaPiano::numPrograms] = {
    {"Bright", {0.5f, 0.5f, 0.5f, 0.5f, 0.803f, 0.251f, 0.376f, 0.5f, 0.33f, 0.5f, 0.246f, 0.5f}},
    {"Plain", {0.5f, 0.5f, 0.5f, 0.5f, 0.751f, 0.0f, 0.452f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f}},
    {"Compressed", {0.902f, 0.399f, 0.623f, 0.5f, 1.0f, 0.331f, 0.299f, 0.499f, 0.33f, 0.5f, 0.0f, 0.5f}},
    {"Dance", {0.399f, 0.251f, 1.0f, 0.5f, 0.672f, 0.124f, 0.127f, 0.249f, 0.33f, 0.5f, 0.283f, 0.667f}},
    {"Concert", {0.648f, 0.5f, 0.5f, 0.5f, 0.298f, 0.602f, 0.55f, 0.85f, 0.356f, 0.5f, 0.339f, 0.66f}},
    {"Dark", {0.5f, 0.602f, 0.0f, 0.5f, 0.304f, 0.2f, 0.336f, 0.651f, 0.33f, 0.5f, 0.317f, 0.5f}},
    {"School", {0.45f, 0.598f, 0.626f, 0.5f, 0.603f, 0.5f, 0.174f, 0.331f, 0.33f, 0.5f, 0.421f, 0.801f}},
    {"Broken", {0.05f, 0.957f, 0.5f, 0.5f, 0.299f, 1.0f, 0.0f, 0.5f, 0.33f, 0.45f, 0.718f, 0.0f}}};

constexpr int polyphonyParameter = 8;

// The muffling row counts down, 100 - 100 x p, so a fully open filter reads 0. The polyphony row's
// offset and scale are not used, since the display takes voiceLimit.
const SampleEngineParameterText parameterTexts[mdaPiano::numParameters] = {
    {"Envelope Decay", "%", "%.0f", 0.0f, 100.0f, false},
    {"Envelope Release", "%", "%.0f", 0.0f, 100.0f, false},
    {"Hardness Offset", "%", "%+.1f", -50.0f, 100.0f, false},
    {"Velocity to Hardness", "%", "%.0f", 0.0f, 100.0f, false},
    {"Muffling Filter", "%", "%.0f", 100.0f, -100.0f, false},
    {"Velocity to Muffling", "%", "%.0f", 0.0f, 100.0f, false},
    {"Velocity Sensitivity", "%", "%.0f", 0.0f, 100.0f, false},
    {"Stereo Width", "%", "%.0f", 0.0f, 200.0f, false},
    {"Polyphony", "voices", "%d", 0.0f, 0.0f, false},
    {"Fine Tuning", "cents", "%+.1f", -50.0f, 100.0f, false},
    {"Random Detuning", "cents", "%.1f", 0.0f, 50.0f, true},
    {"Stretch Tuning", "cents", "%+.1f", -50.0f, 100.0f, false}};

bool isParameter (int index) noexcept
{
    return index >= 0 && index < mdaPiano::numParameters;
}

// Keeps a runaway sum (or a NaN) from reaching the output.
float limitSum (float x) noexcept
{
    // A NaN fails both comparisons and so becomes 0 as well.
    return (x > -2.0f && x < 2.0f) ? x : 0.0f;
}
} // namespace

mdaPiano::mdaPiano()
    : waves (PianoSampleTable::getSamples())
{
    fillSampleEnginePrograms (programs, presets);

    for (int k = 0; k < numKeygroups; ++k)
        keygroups[(size_t) k] = PianoSampleTable::keygroups[k];

    update();
}

mdaPiano::~mdaPiano() = default;

void mdaPiano::setSampleRate (double rate)
{
    Fs = (float) rate;
    iFs = 1.0f / Fs;
    // A power of two less one, so that the index wraps with a bitwise and. The delay is as many
    // samples as the mask: 127 at 44100 Hz is 2.9 ms, 255 at 96000 Hz is 2.7 ms.
    delayMask = Fs > 64000.0f ? 255 : 127;
    delay.fill (0.0f);
    update();
}

void mdaPiano::setProgram (int index)
{
    if (index < 0 || index >= numPrograms)
        return;

    currentProgram = index;
    update();
}

void mdaPiano::setParameter (int index, float value)
{
    if (! isParameter (index))
        return;

    programs[(size_t) currentProgram].param[index] = value;
    update();
}

void mdaPiano::update() noexcept
{
    size = (int) (12.0f * param (2) - 6.0f);
    // Semitones of range shift per velocity step above 40; noteOn cuts the product to whole
    // semitones.
    velocityToSize = 0.12f * param (3);
    velocityToMuffle = 5.0f * param (5) * param (5);

    // The exponent of the velocity curve: 0.25 at parameter 0, 1.5 at 0.25 and 3 at 1, without a
    // jump where the two slopes meet.
    velocitySensitivity = 1.0f + 2.0f * param (6);
    if (param (6) < 0.25f)
        velocitySensitivity -= 0.75f - 3.0f * param (6);

    fine = param (9) - 0.5f;
    random = 0.077f * param (10) * param (10);
    // Multiplied by the squared distance from note 60: at note 108, 2304 x 0.000217 makes half a
    // semitone at either extreme.
    stretch = 0.000434f * (param (11) - 0.5f);

    width = param (7) * param (7);
    // Lowers the dry gain as the delayed signal grows: 1.5 without width, 0.71 at full width.
    trim = 1.5f - 0.79f * width;
    spread = std::min (0.04f * param (7), 0.03f);

    // Gives 8 to 32 voices; 0.33 gives 8 + 8 = 16.
    voiceLimit = (int) (24.9f * param (8)) + 8;
}

void mdaPiano::getParameterName (int index, char* text) const noexcept
{
    copySampleEngineText (text, isParameter (index) ? parameterTexts[index].name : "");
}

void mdaPiano::getParameterLabel (int index, char* text) const noexcept
{
    copySampleEngineText (text, isParameter (index) ? parameterTexts[index].label : "");
}

void mdaPiano::getParameterDisplay (int index, char* text) const noexcept
{
    if (! isParameter (index))
        copySampleEngineText (text, "");
    else if (index == polyphonyParameter)
        formatSampleEngineValue (text, parameterTexts[index].format, voiceLimit);
    else
        formatSampleEngineParameter (text, parameterTexts[index], param (index));
}

void mdaPiano::controllerChange (int controller, int value) noexcept
{
    if (controller == 1 || controller == 67)
    {
        // Runs from about 161 at value 0 down to 0 at 127, where the muffling parameter no longer
        // opens the filter.
        muffle = 0.01f * (float) ((127 - value) * (127 - value));
    }
    else if (controller == 7)
    {
        volume = 0.00002f * (float) (value * value);
    }
    else if (controller >= 123)
    {
        // All notes off and the other channel-mode messages: a fast fade of everything.
        for (auto& voice : voices)
            voice.decay = 0.99f;
        muffle = 160.0f;
    }
    // 64 and 66 (the pedals) and all others: this piano has no pedal.
}

void mdaPiano::noteOn (int note, int velocity) noexcept
{
    // Velocities above 100 play exactly like 100, which also bounds the hardness shift and the
    // envelope.
    velocity = std::min (velocity, 100);

    if (velocity <= 0)
    {
        // Notes from 94 up have no damper and ring on with their note-start decay.
        if (note < 94)
            for (auto& voice : voices)
                if (voice.note == note)
                    voice.decay = std::exp (-iFs * std::exp (2.0f + 0.017f * (float) note - 2.0f * param (1)));
        return;
    }

    auto& voice = voices[(size_t) allocateSampleVoice (voices, activeVoices, voiceLimit)];

    float tune = sampleEngineDetune (note, fine, random, stretch);

    // Harder strikes raise the upper limits, so a note may use a lower recording played faster.
    // With size 0 and velocityToSize 0.06, velocity 100 adds 3: note 63 then takes root 60 instead
    // of 64.
    int s = size;
    if (velocity > 40)
        s += (int) (velocityToSize * (float) (velocity - 40));

    int group = 0;
    while (group < numKeygroups - 1 && note > keygroups[(size_t) group].high + s)
        ++group;
    const auto& keygroup = keygroups[(size_t) group];
    tune += (float) (note - keygroup.root);

    // The recordings sound at their root at 22050 Hz, so at 44100 Hz an unshifted note advances
    // half a table sample per output sample.
    voice.step = (int) (22050.0f * iFs * std::exp (0.05776226505f * tune) * 65536.0f);
    voice.fraction = 0;
    voice.position = keygroup.pos;
    // The loop's last index can be used as it is, because each recording is followed by a further
    // sample for interpolation to read.
    voice.end = keygroup.end;
    voice.loop = keygroup.loop;

    voice.envelope = (0.5f + velocitySensitivity) * std::pow (0.0078f * (float) velocity, velocitySensitivity);

    // Velocity 64 is neutral: harder notes open the filter, softer ones close it.
    float cutoff = 50.0f + param (4) * param (4) * muffle + velocityToMuffle * (float) (velocity - 64);
    // The floor rises with the key, 70 for note 60, so high notes keep their tone. At the ceiling
    // the coefficient is 210 x 210 / 44100 = 1 at 44100 Hz.
    cutoff = std::min (std::max (cutoff, 55.0f + 0.25f * (float) note), 210.0f);
    voice.filterCoefficient = cutoff * cutoff * iFs;
    // A reused slot still holds the last note's filter memory, which would click into the new one.
    voice.filterState = 0.0f;
    voice.previousInput = 0.0f;

    voice.note = note;

    const int placed = juce::jlimit (12, 108, note);
    const float gain = volume * trim;
    voice.rightGain = gain + gain * spread * (float) (placed - 60);
    voice.leftGain = 2.0f * gain - voice.rightGain;

    // Below parameter 0.5 the slope is gentler, ending at 0.25 instead of 0; at 0.5 both forms
    // give 1.
    float d = 2.0f * param (0);
    if (d < 1.0f)
        d += 0.25f - 0.5f * param (0);
    const float c = placed < 44 ? 0.852f : 0.033f * (float) placed - 0.6f;
    voice.decay = std::exp (-iFs * std::exp (c - d));
}

void mdaPiano::process (int, float** outputs, int sampleCount, juce::MidiBuffer& midi) noexcept
{
    forEachNoteAndController (
        midi, [this] (int note, int velocity) { noteOn (note, velocity); },
        [this] (int controller, int value) { controllerChange (controller, value); });

    float* left = outputs[0];
    float* right = outputs[1];

    for (int i = 0; i < sampleCount; ++i)
    {
        float l = 0.0f, r = 0.0f;

        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            advanceSampleVoice (voice);

            const int s = interpolateSample (waves, voice.position, voice.fraction);
            const float x = (float) s * voice.envelope * (1.0f / 32768.0f);
            voice.envelope *= voice.decay;

            // Adding the previous input cancels content at half the sample rate and doubles the
            // level of low frequencies.
            voice.filterState += voice.filterCoefficient * (voice.previousInput + x - voice.filterState);
            voice.previousInput = x;

            // Checked after every voice, so one bad value clears the sum so far and later voices
            // still add to it.
            l = limitSum (l + voice.leftGain * voice.filterState);
            r = limitSum (r + voice.rightGain * voice.filterState);
        }

        // After the index moves on, it points at the oldest entry. That echo is added on the left
        // and subtracted on the right, so it cancels when both channels are mixed to mono.
        delay[(size_t) delayIndex] = l + r;
        delayIndex = (delayIndex + 1) & delayMask;
        const float w = width * delay[(size_t) delayIndex];

        left[i] = l + w;
        right[i] = r - w;
    }

    removeFinishedSampleVoices (voices, activeVoices);
}
