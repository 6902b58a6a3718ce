#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace korvane::bench
{

/** Runs the registered benchmarks with JUCE's message manager alive, as the engine and the controller's
    timers need it. An argument Google Benchmark does not know fails the run. */
inline int runBenchmarksWithJuce (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace korvane::bench
