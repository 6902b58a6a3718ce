/*
 * Renders a polyphonic synthesiser in which each voice is one carrier, frequency-modulated by one
 * sine oscillator and written identically to both outputs. The current program's values pass
 * through update, which turns them into per-sample coefficients, so it must run after a change of
 * program, parameter or sample rate. noteOn copies most of those coefficients into a voice, so a
 * sounding note keeps its pitch and decay, while waveform shape, modulator mix and LFO settings
 * are shared and reach sounding notes too. process applies a block's MIDI first, then runs the
 * voices sample by sample and finally clears the ones that have faded.
 */
#include "engine/plugins/instruments/DX10.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The values stand in parameter-number order, the order in which update reads them as p[0] to
// p[15], so moving a column changes what it controls.
struct FactoryProgram
{
    const char* name;
    float values[DX10::numParameters];
};

// clang-format off
const FactoryProgram factoryPrograms[DX10::numPrograms] = {
    { "E.Piano Pad",    { 0.0f,   0.7f,  0.4f,   0.23f,  0.184f, 0.27f,  0.474f, 0.224f, 0.8f,  0.974f, 0.25f,  0.5f,   0.5f, 0.428f, 0.836f, 0.5f   } },
    { "Bright E.Piano", { 0.0f,   0.65f, 0.441f, 0.842f, 0.329f, 0.23f,  0.8f,   0.05f,  0.8f,  0.9f,   0.0f,   0.5f,   0.5f, 0.447f, 0.0f,   0.414f } },
    { "Jazz E.Piano",   { 0.0f,   0.5f,  0.1f,   0.671f, 0.0f,   0.441f, 0.336f, 0.243f, 0.8f,  0.5f,   0.0f,   0.5f,   0.5f, 0.178f, 0.0f,   0.5f   } },
    { "Soft Chimes",    { 0.4f,   0.6f,  0.65f,  0.76f,  0.0f,   0.39f,  0.25f,  0.16f,  0.9f,  0.5f,   0.362f, 0.5f,   0.5f, 0.401f, 0.296f, 0.493f } },
    { "Chiff Organ",    { 0.6f,   0.99f, 0.4f,   0.32f,  0.283f, 0.57f,  0.3f,   0.05f,  0.24f, 0.5f,   0.138f, 0.5f,   0.5f, 0.283f, 0.822f, 0.5f   } },
    { "Tinkle",         { 0.0f,   0.5f,  0.65f,  0.368f, 0.651f, 0.395f, 0.55f,  0.257f, 0.9f,  0.5f,   0.3f,   0.8f,   0.5f, 0.0f,   0.414f, 0.5f   } },
    { "Space Pad",      { 0.0f,   0.7f,  0.52f,  0.23f,  0.197f, 0.52f,  0.72f,  0.28f,  0.73f, 0.5f,   0.25f,  0.5f,   0.5f, 0.336f, 0.428f, 0.5f   } },
    { "Harp",           { 0.0f,   0.5f,  0.7f,   0.16f,  0.0f,   0.158f, 0.349f, 0.0f,   0.28f, 0.9f,   0.0f,   0.618f, 0.5f, 0.401f, 0.0f,   0.5f   } },
    { "FM Guitar",      { 0.0f,   0.5f,  0.1f,   0.39f,  0.0f,   0.49f,  0.25f,  0.25f,  0.8f,  0.5f,   0.0f,   0.5f,   0.5f, 0.263f, 0.145f, 0.5f   } },
    { "FM Trumpet",     { 0.0f,   0.99f, 0.1f,   0.23f,  0.0f,   0.0f,   0.2f,   0.45f,  0.8f,  0.0f,   0.112f, 0.6f,   0.5f, 0.711f, 0.0f,   0.401f } },
    { "Horn",           { 0.28f,  0.99f, 0.28f,  0.23f,  0.0f,   0.18f,  0.4f,   0.3f,   0.8f,  0.5f,   0.0f,   0.4f,   0.5f, 0.217f, 0.48f,  0.5f   } },
    { "Reed 1",         { 0.22f,  0.99f, 0.25f,  0.17f,  0.0f,   0.24f,  0.31f,  0.257f, 0.9f,  0.757f, 0.0f,   0.5f,   0.5f, 0.697f, 0.803f, 0.5f   } },
    { "Reed 2",         { 0.22f,  0.99f, 0.25f,  0.45f,  0.07f,  0.24f,  0.31f,  0.36f,  0.9f,  0.5f,   0.211f, 0.5f,   0.5f, 0.184f, 0.0f,   0.414f } },
    { "Violin",         { 0.697f, 0.99f, 0.421f, 0.23f,  0.138f, 0.75f,  0.39f,  0.513f, 0.8f,  0.316f, 0.467f, 0.678f, 0.5f, 0.743f, 0.757f, 0.487f } },
    { "Chunky Bass",    { 0.0f,   0.4f,  0.0f,   0.28f,  0.125f, 0.474f, 0.25f,  0.1f,   0.5f,  0.5f,   0.0f,   0.4f,   0.5f, 0.579f, 0.592f, 0.5f   } },
    { "E.Bass",         { 0.23f,  0.5f,  0.1f,   0.395f, 0.0f,   0.388f, 0.092f, 0.25f,  0.15f, 0.5f,   0.2f,   0.2f,   0.5f, 0.178f, 0.822f, 0.5f   } },
    { "Thick Bass",     { 0.0f,   0.6f,  0.4f,   0.17f,  0.145f, 0.29f,  0.35f,  0.1f,   0.9f,  0.5f,   0.0f,   0.4f,   0.5f, 0.441f, 0.309f, 0.5f   } },
    { "Sine Bass",      { 0.0f,   0.6f,  0.49f,  0.17f,  0.151f, 0.099f, 0.4f,   0.0f,   0.9f,  0.5f,   0.0f,   0.4f,   0.5f, 0.118f, 0.013f, 0.5f   } },
    { "Upright Bass 1", { 0.3f,   0.5f,  0.4f,   0.28f,  0.0f,   0.18f,  0.54f,  0.0f,   0.7f,  0.5f,   0.0f,   0.4f,   0.5f, 0.296f, 0.033f, 0.5f   } },
    { "Upright Bass 2", { 0.3f,   0.5f,  0.4f,   0.36f,  0.0f,   0.461f, 0.07f,  0.07f,  0.7f,  0.5f,   0.0f,   0.4f,   0.5f, 0.546f, 0.467f, 0.5f   } },
    { "Harmonics",      { 0.0f,   0.5f,  0.5f,   0.28f,  0.0f,   0.33f,  0.2f,   0.0f,   0.7f,  0.5f,   0.0f,   0.5f,   0.5f, 0.151f, 0.079f, 0.5f   } },
    { "Scratch",        { 0.0f,   0.5f,  0.0f,   0.0f,   0.24f,  0.58f,  0.63f,  0.0f,   0.0f,  0.5f,   0.0f,   0.6f,   0.5f, 0.816f, 0.243f, 0.5f   } },
};
// clang-format on

const char* const parameterNames[DX10::numParameters] = {
    "Attack  ", "Decay   ", "Release ", "Coarse  ", "Fine    ", "Mod Init", "Mod Dec ", "Mod Sus ",
    "Mod Rel ", "Mod Vel ", "Vibrato ", "Octave  ", "FineTune", "Waveform", "Mod Thru", "LFO Rate",
};

// A voice below this carrier envelope is silent and is freed at the end of the block.
constexpr float silenceThreshold = 0.0003f;
// Multiplying a semitone count by this and taking exp gives the frequency ratio: 12 semitones give
// 2.
constexpr float semitoneLog = 0.057762265f; // ln 2 / 12
// The pitch that note numbers count up from: 69 semitones above it is 8.1758 x 2^5.75 = 440 Hz.
constexpr double noteZeroHz = 8.175798915644;
// A multiplier per sample, whatever the sample rate: an envelope of 0.3 reaches silenceThreshold
// after about 690 samples.
constexpr float allNotesOffDecay = 0.99f;
constexpr int lfoInterval = 100; // the LFO steps once every lfoInterval + 1 samples

// Copies at most fieldSize - 1 characters of text into field and zeroes the rest, so that the bytes
// after the terminator never carry stale data. text may be the field itself.
void copyZeroFilled (char* field, int fieldSize, const char* text) noexcept
{
    // Null text counts as empty. The length stops at fieldSize - 1, so the memset below writes at
    // least one zero and the field is terminated even when the text is cut; fieldSize must be at
    // least 1.
    const auto length = text != nullptr ? ::strnlen (text, (size_t) fieldSize - 1) : 0;
    if (length > 0)
        std::memmove (field, text, length);
    std::memset (field + length, 0, (size_t) fieldSize - length);
}
} // namespace

DX10::DX10()
    : programs (std::make_unique<DX10ProgramRecord[]> ((size_t) numPrograms))
{
    for (int i = 0; i < numPrograms; ++i)
    {
        auto& record = programs[(size_t) i];
        std::copy (std::begin (factoryPrograms[i].values), std::end (factoryPrograms[i].values), record.values);
        copyZeroFilled (record.name, DX10ProgramRecord::nameSize, factoryPrograms[i].name);
    }

    setProgram (0);

    for (auto& voice : voices)
    {
        // The multiplier is set apart from the reset so that an idle voice carries a fading one
        // from the start; noteOn replaces it.
        voice = DX10Voice();
        voice.decayFactor = allNotesOffDecay;
    }

    update();
}

DX10::~DX10() = default;

//==============================================================================
void DX10::update() noexcept
{
    const auto* p = currentRecord().values;
    const float ifs = 1.0f / sampleRate;
    const double ifsD = ifs;

    // Carrier phase runs from -1 to 1, two units per cycle, so a step is twice the frequency over
    // the sample rate. An octave value of 0.5 gives floor (3.45) - 2 = 1, a factor of 2, which is
    // the untransposed pitch; 0 gives 2^-2, three octaves lower.
    tuneFactor = (float) (ifsD * noteZeroHz * std::pow (2.0, std::floor (6.9 * (double) p[11]) - 2.0));

    // Squaring gives finer control over low ratios; the result is a whole number from 0 to 40. A
    // value of 0.23 gives floor (2.12) = 2.
    coarseRatio = std::floor (40.1f * p[3] * p[3]);
    // The lower half of the range is a continuous slight detune, from 0 to just under 0.05; the
    // upper half selects fixed fractions.
    if (p[4] < 0.5f)
    {
        fineRatio = 0.2f * p[4] * p[4];
    }
    else
    {
        // From 0.5 up the product is at least 4.45, so the cases start at 4 and the default serves
        // 8. A value of 0.6 gives 5.34, case 5, a third.
        switch ((int) (8.9f * p[4]))
        {
        case 4:
            fineRatio = 0.25f;
            break;
        case 5:
            fineRatio = 0.33333334f;
            break;
        case 6:
            fineRatio = 0.5f;
            break;
        case 7:
            fineRatio = 0.6666667f;
            break;
        default:
            fineRatio = 0.75f;
            break;
        }
    }
    // Half pi per unit of carrier phase: over a carrier cycle of two units the modulator turns by
    // pi times the ratio, so a ratio of 2 puts it at the carrier's own frequency.
    modulatorPhaseFactor = (coarseRatio + fineRatio) * 1.5707964f;

    modulatorInitialDepth = 0.0002f * p[5] * p[5];
    modulatorSustainDepth = 0.0002f * p[7] * p[7];
    velocitySensitivity = p[9];
    vibratoDepth = 0.001f * p[10] * p[10];

    // A one-pole smoothing coefficient, the share of the remaining distance covered per sample.
    // The rate falls from e^8, about 2981 per second at 0, to 1 per second at 1, so higher values
    // mean slower attacks.
    carrierAttack = (float) (1.0 - std::exp (-ifsD * std::exp (8.0 - 8.0 * (double) p[0])));
    // A plain multiplier per sample, unlike the attack coefficient. Above 0.98 it is exactly 1, so
    // the note holds its level until it is released.
    carrierDecay = p[1] > 0.98f ? 1.0f : (float) std::exp (-ifsD * std::exp (5.0 - 8.0 * (double) p[1]));
    carrierRelease = (float) std::exp (-ifsD * std::exp (5.0 - 5.0 * (double) p[2]));
    modulatorDecay = (float) (1.0 - std::exp (-ifsD * std::exp (6.0 - 7.0 * (double) p[6])));
    modulatorRelease = (float) (1.0 - std::exp (-ifsD * std::exp (5.0 - 8.0 * (double) p[8])));

    waveformShape = 0.5f - 3.0f * p[13] * p[13];
    modulatorMix = 0.25f * p[14] * p[14];
    // 628.3 rather than 200 pi: the LFO's rate is defined by this constant.
    lfoStep = ifs * 628.3f * 25.0f * p[15] * p[15];
}

//==============================================================================
void DX10::process (int, float** outputs, int sampleFrames, const juce::MidiBuffer& midi) noexcept
{
    float* left = outputs[0];
    float* right = outputs[1];

    // The count dates from the end of the last rendered block, which is enough because a block
    // with MIDI is rendered whatever the count. The LFO stands still during blocks skipped here.
    if (activeVoices <= 0 && midi.isEmpty())
    {
        std::fill (left, left + std::max (0, sampleFrames), 0.0f);
        std::fill (right, right + std::max (0, sampleFrames), 0.0f);
        return;
    }

    // Event positions within the block are not used: everything takes effect, in buffer order,
    // before the first sample.
    handleMidi (midi);

    // Read after handleMidi, since a program change in this block may have altered them.
    const float shape = waveformShape;
    const float mix = modulatorMix;

    for (int i = 0; i < sampleFrames; ++i)
    {
        // Counting down from 100 to 0 and then stepping makes the period 101 samples; vibratoTerm
        // holds its value in between.
        if (lfoCountdown > 0)
        {
            --lfoCountdown;
        }
        else
        {
            // The cosine is updated from the new sine, not the old one. That order keeps the
            // pair's amplitude bounded; using the old value for both would make it grow with every
            // step.
            lfoSine += lfoStep * lfoCosine;
            lfoCosine -= lfoStep * lfoSine;
            vibratoTerm = (modulationWheelDepth + vibratoDepth) * lfoCosine;
            lfoCountdown = lfoInterval;
        }

        float sum = 0.0f;

        for (auto& v : voices)
        {
            // A voice that fades below the threshold is skipped for the rest of the block and
            // cleared after it. The negated comparison also skips an envelope that is not a
            // number.
            if (! (v.carrierEnvelope > silenceThreshold))
                continue;

            const float e = v.carrierEnvelope;
            v.carrierEnvelope = e * v.decayFactor;
            // The audible level chases the decaying envelope, so attack and decay run at the same
            // time. With a coefficient of 1 it follows the envelope directly, as after a release.
            v.smoothedEnvelope += v.smoothingCoefficient * (e - v.smoothedEnvelope);

            // A sine without calling sin: each value is 2 cos (w) times the last one minus the one
            // before, w being the modulator's angle per sample. Both past values must be kept, and
            // the coefficient must match the w that noteOn started them with.
            const float mPrev = v.modulatorOutput;
            const float m = v.modulatorCoefficient * mPrev - v.modulatorPreviousOutput;
            v.modulatorPreviousOutput = mPrev;
            v.modulatorOutput = m;

            v.modulationDepth += v.modulationDepthRate * (v.modulationDepthTarget - v.modulationDepth);

            // The sum is stored back as the phase, so modulator and vibrato accumulate and act on
            // frequency rather than offsetting the phase for one sample.
            float x = v.carrierPhase + v.carrierPhaseStep + v.modulationDepth * m + vibratoTerm;
            while (x > 1.0f)
                x -= 2.0f;
            while (x < -1.0f)
                x += 2.0f;
            v.carrierPhase = x;

            // A fifth-degree polynomial stands in for the sine. It is zero at x = -1, 0 and 1 for
            // any shape, so wrapping the phase causes no step. At x = 0.5 a shape of 0.5 gives
            // about 0.328 and a shape of -2.5 about 0.609.
            const float x2 = x * x;
            sum += v.smoothedEnvelope * v.velocityLevel * (x + x * x2 * (shape * x2 - 1.0f - shape) + mix * mPrev);
        }

        left[i] = sum;
        right[i] = sum;
    }

    int silent = 0;
    for (auto& v : voices)
    {
        // Zeroing both levels makes the voice the first choice for noteOn, which looks for the
        // lowest carrierEnvelope.
        if (v.carrierEnvelope < silenceThreshold)
        {
            ++silent;
            v.carrierEnvelope = 0.0f;
            v.smoothedEnvelope = 0.0f;
        }
        // The target is cleared with the depth, otherwise the depth would creep back up towards it
        // in the next block.
        if (v.modulationDepth < silenceThreshold)
        {
            v.modulationDepth = 0.0f;
            v.modulationDepthTarget = 0.0f;
        }
    }
    activeVoices = numVoices - silent;
}

void DX10::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    // Raw bytes rather than juce::MidiMessage, so that no message is ever copied onto the heap.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        // One-byte messages carry nothing used here, and the check makes data[1] valid to read.
        // Below, the channel bits are masked off, so the synthesiser answers on all channels.
        if (size < 2)
            continue;

        const int status = data[0] & 0xf0;
        const int data1 = data[1] & 0x7f;
        const int data2 = size > 2 ? (data[2] & 0x7f) : 0;

        switch (status)
        {
        case 0x90:
            // A note-on with velocity 0 is a note-off by MIDI convention; one lacking its velocity
            // byte is treated the same way.
            if (size > 2 && data2 > 0)
                noteOn (data1, data2);
            else
                noteOff (data1);
            break;
        case 0x80:
            noteOff (data1);
            break;
        case 0xb0:
            if (size > 2)
                handleController (data1, data2);
            break;
        case 0xc0:
            if (data1 < numPrograms)
                setProgram (data1);
            break;
        case 0xe0:
            if (size > 2)
            {
                // The 14-bit value is centred to -8192 .. 8191. The two slopes make both ends
                // about two semitones: 1 + 1.4951e-5 x 8191 = 1.1225 and 1 - 1.3318e-5 x 8192 =
                // 0.8909. noteOn is where the factor is read, so a bend does not move notes
                // already sounding.
                const int bend = data1 + 128 * data2 - 8192;
                pitchBendFactor = bend > 0 ? 1.0f + 1.4951e-5f * (float) bend : 1.0f + 1.3318e-5f * (float) bend;
            }
            break;
        default:
            break;
        }
    }
}

void DX10::handleController (int controller, int value) noexcept
{
    switch (controller)
    {
    case 1:
        // Adds to the program's own vibrato depth at the next LFO step; full wheel, 127, gives
        // about 0.0008.
        modulationWheelDepth = (float) (value * value) * 5e-8f;
        break;
    case 7:
        // Enters the envelope's starting level in noteOn, so sounding notes keep their loudness. A
        // value of 100 gives 0.0035.
        volume = (float) (value * value) * 3.5e-7f;
        break;
    // Bit 64 of a 7-bit value is set from 64 to 127, so the pedal counts as down in the upper
    // half.
    case 64:
        // Lifting the pedal does not end the notes it held: they go on in their decay until a later
        // note takes their voice or an all-notes-off fades them.
        sustain = value & 64;
        break;
    default:
        // Controllers from 123 up are all-notes-off and the mode changes that imply it. The pedal
        // state is cleared too, so later note-offs release normally.
        if (controller >= 123)
        {
            for (auto& v : voices)
                v.decayFactor = allNotesOffDecay;
            sustain = 0;
        }
        break;
    }
}

// Takes the voice with the lowest envelope, the first one on a tie, so a free voice at 0 goes
// before a sounding one is cut off. If no envelope is below 1, voice 0 is taken. A repeated note
// is not looked up, so two voices may carry the same number.
void DX10::noteOn (int note, int velocity) noexcept
{
    int chosen = 0;
    float quietest = 1.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        if (voices[i].carrierEnvelope < quietest)
        {
            quietest = voices[i].carrierEnvelope;
            chosen = i;
        }
    }

    const auto* p = currentRecord().values;
    auto& v = voices[chosen];

    // The fine-tune value spans one semitone either way: 0.5 adds 1, which cancels the -1, so note
    // 12 gives exactly an octave, 2.
    const float f = std::exp (((float) note + p[12] + p[12] - 1.0f) * semitoneLog);
    v.noteNumber = note;
    v.carrierPhase = 0.0f;
    v.carrierPhaseStep = tuneFactor * pitchBendFactor * f;

    // Velocity 64 gives 64 at any sensitivity; at sensitivity 1 the bracket equals the velocity,
    // at 0 it stays 64. Depth is added to the phase per sample, so it scales with pitch to keep
    // the timbre even, up to a ratio of 50, between notes 67 and 68.
    const float g = ((float) (velocity - 64) * velocitySensitivity + 64.0f) * std::min (f, 50.0f);
    v.modulationDepth = modulatorInitialDepth * g;
    v.modulationDepthTarget = modulatorSustainDepth * g;
    v.modulationDepthRate = modulatorDecay;

    const float w = v.carrierPhaseStep * modulatorPhaseFactor;
    // Seeds the recurrence in process with two consecutive points of a sine, 0 now and sin (w)
    // before it, so the first value it yields is -sin (w).
    v.modulatorOutput = 0.0f;
    v.modulatorPreviousOutput = std::sin (w);
    v.modulatorCoefficient = 2.0f * std::cos (w);

    // Velocity counts twice, here and in velocityLevel. Velocity 100 with waveform 0 and volume
    // 0.0035 starts at 110 x 1.5 x 0.0035 = 0.5775, and the output is then scaled by 100 / 127.
    v.carrierEnvelope = (float) (velocity + 10) * (1.5f - p[13]) * volume;
    v.smoothingCoefficient = carrierAttack;
    v.smoothedEnvelope = 0.0f;
    v.decayFactor = carrierDecay;
    v.velocityLevel = (float) velocity / 127.0f;
}

// Acts on every voice with this number, so doubled notes end together. With the pedal down the
// number is replaced, so a later note-off for the same key no longer finds the voice.
void DX10::noteOff (int note) noexcept
{
    for (auto& v : voices)
    {
        if (v.noteNumber != note)
            continue;

        if (sustain != 0)
            v.noteNumber = DX10Voice::heldBySustain;
        else
            releaseVoice (v);
    }
}

// The envelope restarts from the level actually reached, so a note released during its attack
// fades from there without a jump. The smoothing coefficient of 1 then lets the release rate alone
// shape the level, while the modulation falls to 0 at its own rate.
void DX10::releaseVoice (DX10Voice& v) noexcept
{
    v.decayFactor = carrierRelease;
    v.carrierEnvelope = v.smoothedEnvelope;
    v.smoothingCoefficient = 1.0f;
    v.modulationDepthTarget = 0.0f;
    v.modulationDepthRate = modulatorRelease;
}

//==============================================================================
void DX10::setProgram (int i) noexcept
{
    if (i < 0 || i >= numPrograms)
        return;

    currentProgram = i;
    update();
}

void DX10::setProgramName (const char* name) noexcept
{
    copyZeroFilled (currentRecord().name, DX10ProgramRecord::nameSize, name);
}

void DX10::getProgramName (char* name) noexcept
{
    copyZeroFilled (name, programNameSize, currentRecord().name);
}

void DX10::setParameter (int i, float value) noexcept
{
    if (i < 0 || i >= numParameters)
        return;

    // Stored as given, without clamping; the formulas in update are laid out for 0 to 1.
    currentRecord().values[i] = value;
    update();
}

float DX10::getParameter (int i) noexcept
{
    return i >= 0 && i < numParameters ? currentRecord().values[i] : 0.0f;
}

void DX10::getParameterLabel (int i, char* label) noexcept
{
    const char* text = "%";
    switch (i)
    {
    case 3:
    case 4:
        text = "ratio";
        break;
    case 11:
        text = "";
        break;
    case 12:
        text = "cents";
        break;
    case 15:
        text = "Hz";
        break;
    default:
        break;
    }
    copyZeroFilled (label, parameterTextSize, text);
}

void DX10::getParameterDisplay (int i, char* text) noexcept
{
    // An index out of range reads as 0 and is shown as "0" by the default case.
    const float v = getParameter (i);
    char full[48];

    switch (i)
    {
    case 3:
        // Both ratios come from update's results rather than from the raw value, so the text shows
        // what new notes will use.
        std::snprintf (full, sizeof (full), "%.0f", (double) coarseRatio);
        break;
    case 4:
        std::snprintf (full, sizeof (full), "%.3f", (double) fineRatio);
        break;
    case 11:
        // Shows -3 to 3 octaves; 0.5 gives 3 - 3 = 0, the untransposed setting of update.
        std::snprintf (full, sizeof (full), "%d", (int) (v * 6.9f) - 3);
        break;
    case 12:
        std::snprintf (full, sizeof (full), "%.0f", (double) (v * 200.0f - 100.0f));
        break;
    case 15:
        std::snprintf (full, sizeof (full), "%.2f", (double) (25.0f * v * v));
        break;
    default:
        std::snprintf (full, sizeof (full), "%.0f", (double) (v * 100.0f));
        break;
    }

    copyZeroFilled (text, parameterTextSize, full); // cut to 8 characters
}

void DX10::getParameterName (int i, char* text) noexcept
{
    // An index out of range gets the nearest parameter's name, whereas getParameter answers 0 for
    // it.
    copyZeroFilled (text, parameterTextSize, parameterNames[std::clamp (i, 0, numParameters - 1)]);
}

// The coefficients are per sample, so they are recomputed for the new rate, which must not be 0
// because update divides by it. Notes already sounding keep the steps they started with.
void DX10::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    update();
}

void DX10::resume() noexcept
{
    // One of the pair must be non-zero: from 0 and 0 the LFO would never move.
    lfoSine = 0.0f;
    lfoCosine = 1.0f;
}

bool DX10::getProgramNameIndexed (int, int i, char* text) noexcept
{
    if (i < 0 || i >= numPrograms)
        return false;

    copyZeroFilled (text, programNameSize, programs[(size_t) i].name);
    return true;
}

bool DX10::copyProgram (int destination) noexcept
{
    if (destination < 0 || destination >= numPrograms)
        return false;

    // Copies the name along with the values. No update is needed, as the current program's values
    // stay the same.
    programs[(size_t) destination] = currentRecord();
    return true;
}

bool DX10::getEffectName (char* name) noexcept
{
    std::strcpy (name, "DX10");
    return true;
}

bool DX10::getVendorString (char* text) noexcept
{
    std::strcpy (text, "mda");
    return true;
}

bool DX10::getProductString (char* text) noexcept
{
    std::strcpy (text, "mda DX10");
    return true;
}

int DX10::getVendorVersion() noexcept
{
    return 1;
}

int DX10::canDo (const char* text) noexcept
{
    if (text != nullptr &&
        (std::strcmp (text, "receiveVstEvents") == 0 || std::strcmp (text, "receiveVstMidiEvent") == 0))
        return 1;
    // Null and any other query get -1, the VST answer for a capability that is absent.
    return -1;
}

int DX10::getFlag20() noexcept
{
    return 1;
}

//==============================================================================
void DX10::setCurrentProgramRecord (const DX10ProgramRecord& record) noexcept
{
    auto& current = currentRecord();
    std::copy (std::begin (record.values), std::end (record.values), current.values);
    // Copied as text rather than as raw bytes, so whatever follows the terminator in the given
    // record is replaced by zeros.
    copyZeroFilled (current.name, DX10ProgramRecord::nameSize, record.name);
    update();
}

const DX10ProgramRecord& DX10::getProgramRecord (int i) const noexcept
{
    return programs[(size_t) std::clamp (i, 0, numPrograms - 1)];
}

// Writing values through this reference does not recompute the coefficients; a change to the
// current program is heard only after something calls update, such as setProgram or setParameter.
DX10ProgramRecord& DX10::getProgramRecord (int i) noexcept
{
    return programs[(size_t) std::clamp (i, 0, numPrograms - 1)];
}

const DX10Voice& DX10::getVoice (int i) const noexcept
{
    return voices[std::clamp (i, 0, numVoices - 1)];
}
