#pragma once

#include <cstdint>
#include <type_traits>

/** One of the eight voices of the JX10 engine `mdaJX10`: two oscillators, the filter, both
    envelopes and the note it plays.

    In the monophonic modes only voice 0 sounds; the note numbers of voices 1 to 7 then serve as the
    stack of held notes.
*/
struct JX10Voice
{
    /** The state of one of the voice's two band-limited pulse oscillators.

        The phase runs up to the limit and back down over two periods, while a two-term sine recursion
        follows it; the sine over the phase is one windowed pulse, and the voice integrates the pulses
        into a sawtooth.
    */
    struct Oscillator
    {
        float phase;           ///< phase within the current pulse
        float limit;           ///< where the phase turns back
        float step;            ///< phase step per sample; negative while the phase falls
        float sine;            ///< sine recursion, current value
        float sinePrevious;    ///< sine recursion, previous value
        float sineCoefficient; ///< 2 cos (step)
        float offset;          ///< DC taken off each sample so the integrated pulses stay centred
    };

    float period;               ///< samples in half a waveform cycle, before vibrato and bend
    Oscillator osc1;            ///< oscillator 1
    float detune;               ///< oscillator-2 detune factor, copied at note-on
    Oscillator osc2;            ///< oscillator 2
    float cutoffBase;           ///< filter cutoff base, set at note-on from velocity and pitch
    float filterCoefficient;    ///< filter coefficient, recomputed at control ticks
    float filterState1;         ///< the filter's output
    float filterState2;         ///< the filter's second state
    float filterState3;         ///< the previous filter input
    float sawtooth;             ///< the pulse integrator
    float envelope;             ///< amplitude envelope
    float envelopeRate;         ///< amplitude envelope coefficient
    float envelopeTarget;       ///< 2.0 in the attack, then the sustain level, 0 in the release
    float filterEnvelope;       ///< filter envelope
    float filterEnvelopeRate;   ///< filter envelope coefficient
    float filterEnvelopeTarget; ///< as for the amplitude envelope
    float osc1Level;            ///< oscillator-1 level
    float osc2Level;            ///< oscillator-2 level
    float targetPeriod;         ///< the period the glide moves towards
    int32_t note;               ///< note number; 0 when free, -1 while the sustain pedal holds it
    float velocityLevel;        ///< velocity / 127
};

static_assert (sizeof (JX10Voice) == 33 * 4, "a voice is thirty-three 32-bit fields");
static_assert (std::is_trivially_copyable<JX10Voice>::value, "voices are plain records");
