/*
 * Spreads a change of gain evenly over the next() calls that follow, restarting from the gain
 * reached so far when a new target arrives midway.
 */
#include "engine/processors/GainRamp.h"

GainRamp::GainRamp (float initialTarget, int numSteps) noexcept
    : steps (numSteps)
{
    // Everything starts silent: the first target is a change from 0 like any other.
    target = 0.0f;
    setTarget (initialTarget);
}

void GainRamp::setTarget (float newTarget) noexcept
{
    if (newTarget == target)
        return;

    target = newTarget;
    if (steps <= 0)
    {
        current = newTarget;
        remaining = 0;
        increment = 0.0f;
        return;
    }
    remaining = steps;
    // From 0 to 0.5 in 50 steps, each adds 0.01.
    increment = (newTarget - current) / (float) steps;
}

float GainRamp::next() noexcept
{
    if (remaining >= 1)
    {
        --remaining;
        current += increment;
        return current;
    }
    // Returns target, not current, whose repeated additions may leave a rounding error.
    return target;
}
