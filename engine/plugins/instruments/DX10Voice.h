#pragma once

#include <cstdint>

/** The state of one of the DX10's eight voices: a sine modulator driving a polynomial carrier.

    A voice sounds while its carrier envelope is above the engine's silence threshold; the note
    number tells a note-off which voices to release.
*/
struct DX10Voice
{
    /** Note number of a voice whose release the sustain pedal has taken over. */
    static constexpr std::int32_t heldBySustain = 128;

    float carrierEnvelope = 0.0f;      ///< decays by decayFactor every sample
    float modulatorCoefficient = 0.0f; ///< 2 cos (w) for the modulator's step w
    float modulatorOutput = 0.0f;
    float modulatorPreviousOutput = 0.0f;
    float modulationDepth = 0.0f;
    float modulationDepthTarget = 0.0f;
    float modulationDepthRate = 0.0f;
    float carrierPhase = 0.0f; ///< kept in -1 to +1, so one cycle covers 2
    float carrierPhaseStep = 0.0f;
    float smoothedEnvelope = 0.0f; ///< follows carrierEnvelope; the level heard
    float smoothingCoefficient = 0.0f;
    float decayFactor = 0.0f;
    std::int32_t noteNumber = 0;
    float velocityLevel = 0.0f; ///< velocity / 127
};

static_assert (sizeof (DX10Voice) == 14 * 4, "fourteen 32-bit fields");
