#pragma once

#include "engine/plugins/effects/Effect.h"

/** The built-in effect "Direct": the guitar signal passes unchanged (the choice of no amplifier
    simulation in the effect slot).

    It loads nothing, so rendering leaves every block as it is whether or not it was prepared.
*/
class DirectEffect : public Effect
{
public:
    /** The effect named "Direct", described as "Direct throughput". */
    DirectEffect();
    ~DirectEffect() override;

    /** Sets two input and two output channels at this rate and block size. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Does nothing. */
    void releaseResources() override;

    /** Does nothing: the block passes unchanged. */
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int reserved) noexcept override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectEffect)
};
