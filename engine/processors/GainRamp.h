#pragma once

/** A gain that moves to a new target in equal steps, one step per audio block, so that a change is
    heard as a short fade instead of a click; within a block the gain is constant.

    It lives on the audio thread: the player's setters publish a target, and the block hands it to
    setTarget before advancing the ramp.

    @code
    GainRamp gain (0.5f);          // fades in from 0 to 0.5 over the first 50 blocks
    gain.setTarget (0.8f);         // from the present gain to 0.8 over the next 50
    const float g = gain.next();   // once per block
    @endcode
*/
struct GainRamp
{
    static constexpr int defaultSteps = 50;

    /** Starts at 0 and ramps to the initial target over the first blocks. */
    explicit GainRamp (float initialTarget, int numSteps = defaultSteps) noexcept;

    /** Ramps from the present gain to a new target; a target equal to the present one changes nothing.
        With steps of 0 or less the gain jumps. */
    void setTarget (float newTarget) noexcept;

    /** Advances by one block and returns the gain that block uses. */
    float next() noexcept;

    int steps;
    float current = 0.0f;
    float target = 0.0f;
    float increment = 0.0f;
    int remaining = 0;
};
