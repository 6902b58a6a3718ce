/*
 * Plays an eight-voice subtractive synthesizer from MIDI. update turns the current program's
 * values into the rates, depths and levels the other methods read, so the methods here that change
 * the program, a parameter or the sample rate call it. process handles one block: processEvents
 * applies controllers at once and queues notes, then noteOn starts or releases voices and render
 * mixes the sounding ones. A BlockState carries working values through the block; process writes
 * the filter offset, countdown and noise state back afterwards, while render changes the voices
 * and the LFO phase in place.
 */
#include "engine/plugins/instruments/mdaJX10.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// A voice below this amplitude is skipped while rendering and freed at the end of the block.
constexpr float silenceLevel = 0.001f;

// Control ticks (LFO, filter envelope, glide) come when the countdown has run out.
constexpr int controlCountdown = 32;

const char* const parameterNames[mdaJX10::numParameters] = {
    "OSC Mix ", "OSC Tune", "OSC Fine", "Glide   ", "Gld Rate", "Gld Bend", "VCF Freq", "VCF Reso",
    "VCF Env ", "VCF LFO ", "VCF Vel ", "VCF Att ", "VCF Dec ", "VCF Sus ", "VCF Rel ", "ENV Att ",
    "ENV Dec ", "ENV Sus ", "ENV Rel ", "LFO Rate", "Vibrato ", "Noise   ", "Octave  ", "Tuning  "};

const char* const parameterLabels[mdaJX10::numParameters] = {
    "% ", "semi ", "cent ", " ",  "% ", "semi ", "% ", "% ",  "% ", "% ", "% ", "% ",
    "% ", "% ",    "% ",    "% ", "% ", "% ",    "% ", "Hz ", "% ", "% ", " ",  "cent "};

const char* const modeNames[8] = {"POLY    ", "POLY    ", "P-LEGATO", "P-GLIDE ",
                                  "MONO    ", "MONO    ", "M-LEGATO", "M-GLIDE "};

// These bits must match the order of modeNames: 6 is 4 + 2, monophonic with glide between
// overlapping notes. glideAlwaysBit counts only together with glideBit, so modes 0 and 1 play
// alike.
constexpr int monoBit = 4;
constexpr int glideBit = 2;
constexpr int glideAlwaysBit = 1;

/** A coefficient that moves a one-pole envelope by the rate exp (5.5 - 7.5 x value) per second,
    applied every `samplesPerStep` samples. */
float envelopeCoefficient (double inverseRate, double samplesPerStep, float value) noexcept
{
    // At 44100 Hz and one sample per step, value 0 gives a rate of about 245 per second and a
    // coefficient near 0.0055; value 1 gives about 0.135 per second. The result stays below 1, so
    // an envelope does not overshoot its target.
    return (float) (1.0 - std::exp (-samplesPerStep * inverseRate * std::exp (5.5 - 7.5 * value)));
}

/** Advances one pulse oscillator by a sample and returns its output. A new windowed pulse starts
    each time the phase falls through 1; only then are sin, cos and floor called. */
inline float advanceOscillator (JX10Voice::Oscillator& o, float period, float factor, float inverseBend,
                                float level) noexcept
{
    float q = o.phase + o.step;

    if (q > 1.0f)
    {
        if (q > o.limit)
        {
            // The overshoot is folded back: with a limit of 10, a q of 10.5 becomes 9.5 and falls
            // from there.
            q = o.limit + o.limit - q;
            o.step = -o.step;
        }

        o.phase = q;
        // Uses sin (a + s) = 2 cos (s) sin (a) - sin (a - s). The recursion runs on unchanged when
        // the phase turns back, because the limit lies at a peak or trough of the sine, which is
        // symmetric about it.
        const float sine = o.sineCoefficient * o.sine - o.sinePrevious;
        o.sinePrevious = o.sine;
        o.sine = sine;
        return sine / q;
    }

    // The amount by which the phase passed 0 carries over into the new pulse, so the pitch is not
    // rounded to whole samples.
    const float phase = -q;
    o.phase = phase;
    const float p = period * factor * inverseBend;
    // h is a whole number less a half, which puts the limit at an odd multiple of pi / 2. A p of
    // 50.11 gives h = 49.5, a limit of about 155.5 and a step of about 3.10, so the phase takes
    // 50.11 samples up and as many down.
    const float h = std::floor (p + 0.5f) - 0.5f;
    // One cycle of pulses adds up to about level x p / h over 2p samples; this is minus their
    // mean.
    o.offset = -0.5f * level / h;
    o.limit = (float) (h * pi);
    o.step = o.limit / p;
    o.sine = std::sin (phase) * level;
    o.sinePrevious = std::sin (phase - o.step) * level;
    o.sineCoefficient = 2.0f * std::cos (o.step);
    // Near 0 the quotient sin (x) / x is close to 1, so level stands in for it and a division by 0
    // is avoided.
    return (q * q > 0.1f) ? o.sine / phase : level;
}

/** Moves an envelope on to its decay once its attack has passed 1.0 (target 2.0 plus envelope above 3). */
inline void endAttackWhenDone (float envelope, float& target, float& rate, float decay, float sustain) noexcept
{
    // Aiming at 2.0 makes the exponential cross 1.0 instead of creeping up to it. With a sustain
    // level of at most 1.0 as the target, the sum no longer passes 3.
    if (target + envelope > 3.0f)
    {
        rate = decay;
        target = sustain;
    }
}
} // namespace

//==============================================================================
mdaJX10::mdaJX10()
    : programs (std::make_unique<JX10ProgramRecord[]> (numPrograms))
{
    // The records, the program index and the sample rate must be set before update, which reads
    // the current record and divides by the rate.
    JX10ProgramRecord::fillFactoryPrograms (programs.get());
    currentProgram = 0;
    sampleRate = 44100.0f;
    update();

    std::memset (voices, 0, sizeof (voices));
    // From phase 0 a step of 1 lands on exactly 1, which is not above 1, so oscillator 1 begins a
    // pulse on its first sample.
    for (auto& voice : voices)
        voice.osc1.step = 1.0f;

    std::fill (std::begin (events), std::end (events), 0);
    events[0] = endOfEvents;
    eventWritePosition = 0;
    filterOffset = pressureDepth = filterWheelOffset = modWheelDepth = lfoPhase = 0.0f;
    bend = inverseBend = resonanceWheel = 1.0f;
    volume = 0.0005f;
    activeVoices = 0;
    sustain = 0;
    lastNote = 0;
    mode = 0;
    countdown = 0;
    noiseState = 22222;
    update();

    for (auto& voice : voices)
    {
        voice.envelope = voice.envelopeTarget = 0.0f;
        voice.envelopeRate = 0.99f;
        voice.note = 0;
        voice.filterCoefficient = voice.filterState1 = voice.filterState2 = voice.filterState3 = 0.0f;
    }
}

mdaJX10::~mdaJX10() = default;

// The rate must be above 0. Sounding voices hold their periods in samples, so their pitch follows
// the new rate only from their next note.
void mdaJX10::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    lfoStep = lfoRate * 201.06194f / rate;
    update();
}

//==============================================================================
void mdaJX10::setProgram (int i) noexcept
{
    if (i < 0 || i >= numPrograms)
        return;

    currentProgram = i;
    update();
}

// An index out of range is ignored. The value is stored as given, and the formulas in update
// expect it to lie within 0 to 1.
void mdaJX10::setParameter (int i, float v) noexcept
{
    if (i < 0 || i >= numParameters)
        return;

    programs[currentProgram].values[i] = v;
    update();
}

float mdaJX10::getParameter (int i) const noexcept
{
    return (i >= 0 && i < numParameters) ? programs[currentProgram].values[i] : 0.0f;
}

// Indices past the end give the last name and negative ones an empty text. The buffer needs 9
// bytes: eight characters and the terminator.
void mdaJX10::getParameterName (int i, char* text) const noexcept
{
    if (i < 0)
        *text = 0;
    else
        std::strcpy (text, parameterNames[std::min (i, numParameters - 1)]);
}

void mdaJX10::getParameterDisplay (int i, char* text) const noexcept
{
    *text = 0;
    if (i < 0 || i >= numParameters)
        return;

    const float v = programs[currentProgram].values[i];
    char full[64];

    // Tuning, mode, glide bend and LFO rate are shown from the fields update derived, so update
    // must have run for the current record.
    switch (i)
    {
    case 0:
        std::snprintf (full, sizeof (full), "%4.0f:%2.0f", 100.0f - 50.0f * v, 50.0f * v);
        break;
    case 1:
        std::snprintf (full, sizeof (full), "%.0f", semitoneOffset);
        break;
    case 2:
        std::snprintf (full, sizeof (full), "%.1f", centOffset);
        break;
    case 3:
        std::snprintf (full, sizeof (full), "%s", modeNames[std::clamp (mode, 0, 7)]);
        break;
    case 5:
        std::snprintf (full, sizeof (full), "%.2f", glideBend);
        break;
    case 6:
        std::snprintf (full, sizeof (full), "%.1f", 100.0f * v);
        break;
    case 8:
    case 23:
        std::snprintf (full, sizeof (full), "%.1f", 200.0f * v - 100.0f);
        break;
    case 10:
        if (v < 0.05f)
            std::snprintf (full, sizeof (full), "   OFF  ");
        else
            std::snprintf (full, sizeof (full), "%.0f", 200.0f * v - 100.0f);
        break;
    case 19:
        std::snprintf (full, sizeof (full), "%.3f", lfoRate);
        break;
    case 20:
        if (v < 0.5f)
            std::snprintf (full, sizeof (full), "PWM %3.0f", 100.0f - 200.0f * v);
        else
            std::snprintf (full, sizeof (full), "%7.0f", 200.0f * v - 100.0f);
        break;
    case 22:
        std::snprintf (full, sizeof (full), "%d", (int) (4.9f * v) - 2);
        break;
    default:
        std::snprintf (full, sizeof (full), "%.0f", 100.0f * v);
        break;
    }

    // The host shows at most eight characters.
    const auto length = std::min<size_t> (std::strlen (full), 8);
    std::memcpy (text, full, length);
    text[length] = 0;
}

void mdaJX10::getParameterLabel (int i, char* text) const noexcept
{
    if (i < 0 || i >= numParameters)
        *text = 0;
    else
        std::strcpy (text, parameterLabels[i]);
}

// Voices copy some of these results at note-on, such as the attack rate, detune factor and
// oscillator levels, while render uses the decay, sustain and filter depths as they stand. An edit
// therefore reaches a sounding note only in part.
void mdaJX10::update() noexcept
{
    const float* const p = programs[currentProgram].values;
    const double ifs = 1.0 / sampleRate;

    // The factor 7.9 keeps the value 1.0 at mode 7; 0.5 gives 3.95 and so mode 3.
    mode = (int) (7.9f * p[3]);
    noiseMix = 0.06f * p[21] * p[21];
    // Lowers the oscillator levels as resonance, oscillator 2 or noise is turned up: from 4.8 with
    // all three at 0 down to 0.7 with all at 1.
    levelFactor = (1.5f - 0.5f * p[7]) * (3.2f - p[0] - 1.5f * p[21] * p[21]);
    oscMix = p[0];

    semitoneOffset = std::floor (48.0f * p[1]) - 24.0f;
    // The cube gives fine steps near the centre and coarse ones outside: 0.5 is 0 cents and 1.0 is
    // 50 cents.
    const float d = 15.876f * p[2] - 7.938f;
    centOffset = std::floor (d * d * d) * 0.1f;
    // This factor multiplies a period, hence the minus signs: an offset of -12 semitones gives
    // about 2, an octave down.
    detune = std::pow (1.0594631f, -0.01f * centOffset - semitoneOffset);
    // This is the half-cycle length for note 0. At 44100 Hz with octave and tuning at 0.5 it is
    // about 2697 samples, from which notePeriod gets about 50.11 for note 69, half a cycle of 440
    // Hz.
    tune = sampleRate *
           std::pow (1.0594631f, (float) (-12.0 * std::floor (4.9 * (double) p[22])) - 2.0f * p[23] - 23.376f);

    // The depth is 0 at the centre and 0.05 at both ends. Above the centre both oscillators get
    // it; below, only oscillator 2 does, which shifts it against oscillator 1 and so varies the
    // pulse width.
    osc2ModulationDepth = 0.2f * (p[20] - 0.5f) * (p[20] - 0.5f);
    osc1VibratoDepth = (p[20] >= 0.5f) ? osc2ModulationDepth : 0.0f;

    // Runs from about 0.018 Hz at 0 to about 20 Hz at 1.
    lfoRate = std::exp (7.0f * p[19] - 4.0f);
    lfoStep = (float) (twoPi * ifs * 32.0) * lfoRate;

    filterBase = 8.0f * p[6] - 1.5f;
    // This is the damping in render's filter, so a smaller number means a stronger resonance.
    filterResonance = (1.0f - p[7]) * (1.0f - p[7]);
    filterLfoDepth = 2.5f * p[9] * p[9];
    filterEnvelopeDepth = 12.0f * p[8] - 6.0f;

    // getParameterDisplay shows OFF below the same 0.05, so the two limits must change together.
    if (p[10] < 0.05f)
    {
        filterVelocityDepth = 0.0f;
        velocityOff = 1;
    }
    else
    {
        filterVelocityDepth = 0.1f * p[10] - 0.05f;
        velocityOff = 0;
    }

    attack = envelopeCoefficient (ifs, 1.0, p[15]);
    decay = envelopeCoefficient (ifs, 1.0, p[16]);
    sustainLevel = p[17];
    // The fixed 0.1 per sample takes a voice from full level to silenceLevel in about 66 samples.
    release = (p[18] < 0.01f) ? 0.1f : envelopeCoefficient (ifs, 1.0, p[18]);

    filterAttack = envelopeCoefficient (ifs, 32.0, p[11]);
    filterDecay = envelopeCoefficient (ifs, 32.0, p[12]);
    filterSustainLevel = p[13] * p[13];
    filterRelease = envelopeCoefficient (ifs, 32.0, p[14]);

    // A coefficient of 1 brings the period to its target at the next control tick, which amounts
    // to no glide.
    glide = (p[4] < 0.02f) ? 1.0f : (float) (1.0 - std::exp (-32.0 * ifs * std::exp (6.0 - 7.0 * p[4])));

    // The cube spans about -36 to 36 semitones with fine control near 0.
    const float bendRoot = 6.604f * p[5] - 3.302f;
    glideBend = bendRoot * bendRoot * bendRoot;
}

//==============================================================================
void mdaJX10::queueEvent (int note, int velocity) noexcept
{
    // The list holds at most 41 events: once it is full, a new event replaces the 41st, so the
    // first 40 and the last of a block are kept, and the end marker still follows the last one.
    if (eventWritePosition > eventListLimit)
        eventWritePosition -= 3;

    // The frame is 0 for each event, so a block's notes take effect before its first sample, in
    // order of arrival.
    events[eventWritePosition++] = 0;
    events[eventWritePosition++] = note;
    events[eventWritePosition++] = velocity;
}

void mdaJX10::silenceAllVoices() noexcept
{
    for (auto& voice : voices)
    {
        voice.envelope = voice.envelopeTarget = 0.0f;
        voice.envelopeRate = 0.99f;
        voice.note = 0;
    }

    sustain = 0;
}

void mdaJX10::processEvents (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 1)
            continue;

        const auto* data = metadata.data;
        // The channel bits are dropped, so the engine answers on all channels. Missing data bytes
        // count as 0.
        const int status = data[0] & 0xf0;
        const int first = metadata.numBytes > 1 ? (data[1] & 127) : 0;
        const int second = metadata.numBytes > 2 ? (data[2] & 127) : 0;

        switch (status)
        {
        case 0x80:
            queueEvent (first, 0);
            break;

        case 0x90:
            queueEvent (first, second);
            break;

        case 0xb0:
            switch (first)
            {
            case 1:
                modWheelDepth = 0.000005f * (float) (second * second);
                break;
            case 2:
            case 74:
                filterWheelOffset = 0.02f * (float) second;
                break;
            case 3:
                filterWheelOffset = -0.03f * (float) second;
                break;
            case 7:
                // A controller value of 100 gives 0.0005, the volume set by the constructor.
                // noteOn reads it, so a legato note or one already sounding keeps its level.
                volume = 0.00000005f * (float) (second * second);
                break;
            case 16:
            case 71:
                // Scales the damping from about 1.0 at controller value 0 down to about 0.18 at
                // 127, so raising the controller strengthens the resonance.
                resonanceWheel = 0.0065f * (float) (154 - second);
                break;
            case 64:
                // Values of 64 and above count as pedal down. The flag changes before the queued
                // notes are played, so noteOn sees the pedal's last position in the block.
                sustain = second & 64;
                if (sustain == 0)
                    queueEvent (-1, 0); // releases the notes the pedal held
                break;
            case 123:
            case 124:
            case 125:
            case 126:
            case 127:
                silenceAllVoices();
                break;
            default:
                break;
            }
            break;

        case 0xc0:
            if (first < numPrograms)
            {
                currentProgram = first;
                update();
            }
            break;

        case 0xd0:
            pressureDepth = 0.00001f * (float) (first * first);
            break;

        case 0xe0:
            // The centre, 8192, gives exactly 1; the two ends give about 1.122 and 0.891, two
            // semitones up and down.
            bend = (float) std::exp ((double) (first + 128 * second - 8192) * 1.4102e-5);
            inverseBend = 1.0f / bend;
            break;

        default:
            break;
        }
    }

    events[eventWritePosition] = endOfEvents;
}

//==============================================================================
float mdaJX10::notePeriod (double note, float voiceDetune) const noexcept
{
    // The constant is ln 2 / 12, so 12 notes up halve the period.
    double p = (double) tune * std::exp (-0.05776226505 * note);

    // High notes drop by octaves until both oscillators have at least 3 samples per half cycle.
    // A legato note keeps the detune factor its voice started with, which an edit may have moved
    // away from the current one, so that factor counts too. The loop bound only matters for a
    // tune or detune factor of 0.
    for (int octaves = 0; octaves < 64 && (p < 3.0 || p * detune < 3.0 || p * voiceDetune < 3.0); ++octaves)
        p += p;

    return (float) p;
}

// Frees the note number at once, but the voice sounds on until its envelope has fallen below
// silenceLevel.
void mdaJX10::releaseVoice (JX10Voice& voice) noexcept
{
    voice.envelopeTarget = 0.0f;
    voice.envelopeRate = release;
    voice.filterEnvelopeTarget = 0.0f;
    voice.filterEnvelopeRate = filterRelease;
    voice.note = 0;
}

// Velocity 0 releases a note. Note -1 with velocity 0 releases the voices marked by the pedal, and
// needs sustain to be 0 already.
void mdaJX10::noteOn (int note, int velocity) noexcept
{
    if (velocity > 0)
    {
        const float v = velocityOff != 0 ? 80.0f : (float) velocity;

        if ((mode & monoBit) != 0 && voices[0].note > 0)
        {
            // Legato: the new note takes over voice 0 without restarting its envelopes.
            for (int k = numVoices - 2; k >= 0; --k)
                voices[k + 1].note = voices[k].note;

            // Copying from the top down kept the stack intact: with 60 sounding, a new 64 leaves
            // 60 in voice 1, and what voice 7 held is dropped.
            auto& voice = voices[0];
            const float p = notePeriod (note, voice.detune);
            voice.targetPeriod = p;
            if ((mode & glideBit) == 0)
                voice.period = p;
            // Velocity 64 is neutral, and dividing by the period makes the cutoff follow the
            // pitch.
            voice.cutoffBase = std::exp ((v - 64.0f) * filterVelocityDepth) / p;
            voice.envelope += 0.002f;
            voice.note = note;
            voice.velocityLevel = (float) velocity / 127.0f;
            return;
        }

        int chosen = 0;
        int held = 0;

        if ((mode & monoBit) == 0)
        {
            float lowest = std::numeric_limits<float>::max();

            for (int i = 0; i < numVoices; ++i)
            {
                if (voices[i].note > 0)
                    ++held;

                // Takes the quietest voice that is past its attack. If all are still in their
                // attack, voice 0 is reused.
                if (voices[i].envelopeTarget < 2.0f && voices[i].envelope < lowest)
                {
                    lowest = voices[i].envelope;
                    chosen = i;
                }
            }
        }

        auto& voice = voices[chosen];
        // Adds 0.002 semitone per voice index, so voices playing the same note differ slightly in
        // pitch.
        const float p = notePeriod (note + 0.002 * chosen, detune);
        voice.targetPeriod = p;
        voice.detune = detune;

        double x = 0.0;
        // Going from note 60 to 72 makes x 12, so the period starts at twice its target, the pitch
        // of the old note.
        if ((mode & glideBit) != 0 && ((mode & glideAlwaysBit) != 0 || held > 0))
            x = note - lastNote;
        x -= glideBend;
        // A glide may start octaves above the note, and oscillator 2 runs at period x detune: it
        // is held to 3 samples per half cycle as well. Below that its pulse offset no longer
        // matches the pulse, the integrator drifts far off centre and the filter's saturation
        // runs away; below 1.5 the pulse divides by a phase near 0.
        const double shortestPeriod = std::max (3.0, 3.0 / (double) detune);
        voice.period = (float) std::max (shortestPeriod, p * std::pow (1.059463094359, x));

        lastNote = note;
        voice.note = note;
        voice.velocityLevel = (float) velocity / 127.0f;
        voice.cutoffBase = std::exp ((v - 64.0f) * filterVelocityDepth) / p;

        // Before the two factors, velocity 1 gives 8.9 and velocity 127 about 137.9, so the level
        // stays positive.
        voice.osc1Level = ((v + 64.0f) * (v + 64.0f) * 0.004f - 8.0f) * levelFactor * volume;
        voice.osc2Level = voice.osc1Level * oscMix;

        if (programs[currentProgram].values[20] < 0.5f)
        {
            // Pulse-width mode: oscillator 2 restarts half a cycle away from oscillator 1.
            float base;
            // base is the distance oscillator 1 still has to travel before its next pulse. Adding
            // period x pi, at a step of nearly pi per sample, makes oscillator 2 follow about one
            // half cycle later; its zeroed sine keeps it silent until then.
            if (voice.osc1.step > 0.0f)
            {
                base = 2.0f * voice.osc1.limit - voice.osc1.phase;
                voice.osc2.step = -voice.osc1.step;
            }
            else
            {
                base = voice.osc1.phase;
                voice.osc2.step = voice.osc1.step;
            }

            voice.osc2.limit = voice.osc2.phase = (float) (voice.period * pi + base);
            voice.osc2.sine = voice.osc2.sinePrevious = voice.osc2.sineCoefficient = voice.osc2.offset = 0.0f;
        }

        // Lifts a silent voice above silenceLevel, since render skips voices below it and process
        // would clear them. A reused voice rises from where its envelope stood.
        voice.envelope += 0.002f;
        voice.envelopeTarget = 2.0f;
        voice.envelopeRate = attack;
        voice.filterEnvelopeTarget = 2.0f;
        voice.filterEnvelopeRate = filterAttack;
        return;
    }

    if ((mode & monoBit) != 0 && voices[0].note == note)
    {
        // The most recently pushed held note, if any, takes over the sounding voice.
        auto& voice = voices[0];

        for (int k = 1; k < numVoices; ++k)
        {
            if (voices[k].note > 0)
            {
                voice.note = voices[k].note;
                voices[k].note = 0;
                const float p = notePeriod (voice.note, voice.detune);
                voice.targetPeriod = p;
                if ((mode & glideBit) == 0)
                    voice.period = p;
                // No velocity comes with a returning note, so the cutoff is the one velocity 64
                // would give.
                voice.cutoffBase = 1.0f / p;
                return;
            }
        }

        releaseVoice (voice);
        return;
    }

    for (auto& voice : voices)
    {
        if (voice.note != note)
            continue;

        // The mark -1 keeps the voice sounding at its present target until the event queued when
        // the pedal comes up.
        if (sustain != 0)
            voice.note = -1;
        else
            releaseVoice (voice);
    }
}

//==============================================================================
void mdaJX10::updateModulation (BlockState& block) const noexcept
{
    // The factors multiply periods, so a positive LFO value lowers the pitch while it raises the
    // filter target.
    const float s = std::sin (lfoPhase);
    block.filterTarget = block.filterBase + filterWheelOffset + (filterLfoDepth + pressureDepth) * s;
    block.osc1Factor = 1.0f + (modWheelDepth + osc1VibratoDepth) * s;
    block.osc2Factor = 1.0f + (osc2ModulationDepth + modWheelDepth) * s;
}

void mdaJX10::render (BlockState& b, float* out0, float* out1, int numSamples) noexcept
{
    for (int s = 0; s < numSamples; ++s)
    {
        // Noise: the low 23 bits of the state as the mantissa of a float between 2 and 4.
        b.noise = b.noise * 196314165u + 907633515u;
        // The exponent bits stand for 2.0, so subtracting 3 gives noise from -1 up to just under
        // 1. One value serves all voices in a sample.
        const uint32_t bits = (b.noise & 0x007fffffu) | 0x40000000u;
        float noiseValue;
        std::memcpy (&noiseValue, &bits, sizeof (noiseValue));
        const float n = (noiseValue - 3.0f) * b.noiseMix;

        bool tick = false;
        if (b.countdown > 0)
        {
            --b.countdown;
        }
        else
        {
            tick = true;
            lfoPhase += lfoStep;
            // Keeps the phase between -pi and pi, so it does not grow and lose precision.
            if ((double) lfoPhase > pi)
                lfoPhase = (float) (lfoPhase - twoPi);
            updateModulation (b);
            b.countdown = controlCountdown;
        }

        float sum = 0.0f;

        for (auto& v : voices)
        {
            if (! (v.envelope > silenceLevel))
                continue;

            const float x1 = advanceOscillator (v.osc1, v.period, b.osc1Factor, b.inverseBend, v.osc1Level);
            const float x2 = advanceOscillator (v.osc2, v.period * v.detune, b.osc2Factor, b.inverseBend, v.osc2Level);

            // A leaky sum turns pulses into sawtooths. Oscillator 2 is subtracted, so two equal
            // sawtooths half a cycle apart form a square wave.
            v.sawtooth = 0.997f * v.sawtooth + v.osc1.offset + x1 - v.osc2.offset - x2;
            const float in = v.sawtooth + n;

            v.envelope += v.envelopeRate * (v.envelopeTarget - v.envelope);

            // The filter envelope and glide move only here, which is why update computes their
            // coefficients for 32 samples rather than one.
            if (tick)
            {
                endAttackWhenDone (v.envelope, v.envelopeTarget, v.envelopeRate, decay, sustainLevel);

                v.filterEnvelope += v.filterEnvelopeRate * (v.filterEnvelopeTarget - v.filterEnvelope);
                endAttackWhenDone (v.filterEnvelope, v.filterEnvelopeTarget, v.filterEnvelopeRate, filterDecay,
                                   filterSustainLevel);

                // Once per sounding voice, so the offset follows faster with more voices.
                b.filterOffset += 0.005f * (b.filterTarget - b.filterOffset);
                // Envelope and offset add up in the exponent, so they scale the cutoff by ratios;
                // the lower bound keeps the filter from standing still.
                v.filterCoefficient = std::max (
                    0.005f,
                    v.cutoffBase * std::exp (v.filterEnvelope * b.filterEnvelopeDepth + b.filterOffset) * b.bend);

                v.period += b.glide * (v.targetPeriod - v.period);
                // A period above its target takes a second step, so glides upward in pitch are
                // faster: with glide 0.1, 0.81 of the distance remains instead of 0.9.
                if (v.period > v.targetPeriod)
                    v.period += b.glide * (v.targetPeriod - v.period);
            }

            if (v.filterCoefficient > b.filterLimit)
                v.filterCoefficient = b.filterLimit;

            const float c = v.filterCoefficient;
            v.filterState1 += c * v.filterState2;
            const float u = v.filterState2 - c * (b.resonance * v.filterState2 + v.filterState1 - in - v.filterState3);
            // The cubic term softens peaks, turning 1 into 0.8. Beyond about 3.16 in size it would
            // enlarge u instead, so the filter input has to stay moderate.
            v.filterState2 = u - 0.2f * u * u * u;
            v.filterState3 = in;

            sum += v.envelope * v.velocityLevel * v.filterState1;
        }

        // Samples are assigned, not added, so the buffers need no clearing beforehand.
        out0[s] = sum;
        out1[s] = sum;
    }
}

void mdaJX10::process (int, float* const* outputs, int sampleFrames, const juce::MidiBuffer& midi) noexcept
{
    float* const out0 = outputs[0];
    float* const out1 = outputs[1];
    sampleFrames = std::max (0, sampleFrames);

    processEvents (midi);

    BlockState block;
    block.inverseBend = inverseBend;
    block.bend = bend;
    block.glide = glide;
    block.noiseMix = noiseMix;
    block.filterEnvelopeDepth = filterEnvelopeDepth;
    block.resonance = filterResonance * resonanceWheel;
    // The cap on the filter coefficient falls as damping rises, from 1.97 at 0 to 1.12 at 1.
    block.filterLimit = 1.97f - 0.85f * block.resonance;
    block.filterBase = filterBase;
    block.filterOffset = filterOffset;
    block.countdown = countdown;
    block.noise = noiseState;
    updateModulation (block);

    // With no voice active and nothing queued, render is skipped, so the LFO, countdown and noise
    // stand still.
    if (activeVoices > 0 || events[0] != endOfEvents)
    {
        int event = 0;
        int frame = 0;

        for (;;)
        {
            // Limiting the frame to the block length keeps render inside the output buffers.
            const int next = std::min (events[event], sampleFrames);
            if (next > frame)
            {
                render (block, out0 + frame, out1 + frame, next - frame);
                frame = next;
            }

            // The end marker is tested after rendering, so the stretch up to it is still played.
            if (events[event] == endOfEvents)
                break;

            noteOn (events[event + 1], events[event + 2]);
            event += 3;
        }
    }
    else
    {
        std::fill (out0, out0 + sampleFrames, 0.0f);
        std::fill (out1, out1 + sampleFrames, 0.0f);
    }

    filterOffset = block.filterOffset;
    countdown = block.countdown;
    noiseState = block.noise;

    activeVoices = numVoices;
    for (auto& voice : voices)
    {
        if (voice.envelope < silenceLevel)
        {
            --activeVoices;
            // Clearing the target keeps the voice silent until noteOn starts it again, and
            // clearing the filter keeps old output out of its next note.
            voice.envelope = voice.envelopeTarget = 0.0f;
            voice.filterState1 = voice.filterState2 = voice.filterState3 = 0.0f;
        }
    }

    // Empties the list, so the next block does not replay these notes.
    events[0] = endOfEvents;
    eventWritePosition = 0;
}
