#pragma once

#include "engine/CadenzorActor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace korvane::bench
{

/** An actor that copies its input to both output channels, as a light player would. */
struct PassThroughActor : CadenzorActor
{
    bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int, int, juce::MidiBuffer&,
                       juce::MidiBuffer*, const AnalysisFrame*) override
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.copyFrom (c, 0, in, 0, 0, out.getNumSamples());
        return true;
    }
    juce::Component* getSubComponent (void*) override { return nullptr; }
};

/** Runs the registered benchmarks with JUCE's message manager alive, as the engine needs it. */
inline int runBenchmarksWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace korvane::bench
