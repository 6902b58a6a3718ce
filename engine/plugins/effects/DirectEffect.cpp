/*
 * Passes audio through untouched: rendering is in place, so an empty renderBlock() leaves the
 * input as the output, and preparation only records the configuration.
 */
#include "engine/plugins/effects/DirectEffect.h"

DirectEffect::DirectEffect()
    : Effect ("Direct", "Direct throughput")
{
}

DirectEffect::~DirectEffect() = default;

void DirectEffect::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumExpectedSamplesPerBlock);
}

void DirectEffect::releaseResources() {}

void DirectEffect::renderBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, int) noexcept {}
