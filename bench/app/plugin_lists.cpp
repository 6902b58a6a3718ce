// Filling the controller's plug-in lists from the shown plug-ins at start-up ("selectedplugins32"): read
// and sorted, then each list filled once. The reading and ordering grow about linearly with the number
// of plug-ins; the last step, JUCE's KnownPluginList::addType, searches the whole list on each call.
#include "app/controller/PluginListOrder.h"

#include <benchmark/benchmark.h>

namespace
{
/** Identifiers that share a long prefix, as LV2 URIs and plug-in paths of one collection do. */
juce::Array<juce::PluginDescription> makeDescriptions (int count)
{
    juce::Array<juce::PluginDescription> types;
    for (int i = 0; i < count; ++i)
    {
        juce::PluginDescription d;
        d.name = "Plug-in " + juce::String ((i * 7919) % count);
        d.pluginFormatName = "LV2";
        d.fileOrIdentifier = "https://plugins.example.invalid/collection/plugin-" + juce::String (i);
        d.uniqueId = i;
        d.isInstrument = (i % 2) == 0;
        types.add (d);
    }
    return types;
}

std::unique_ptr<juce::XmlElement> storedList (int count)
{
    juce::KnownPluginList list;
    setTypesInOrder (list, makeDescriptions (count));
    return list.createXml();
}

void readStoredList (benchmark::State& state)
{
    const auto xml = storedList ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (readAlphabeticalPluginList (*xml).size());
    state.SetComplexityN (state.range (0));
}
BENCHMARK (readStoredList)->Arg (1000)->Arg (3000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();

void orderDescriptions (benchmark::State& state)
{
    const auto types = makeDescriptions ((int) state.range (0));
    for (auto _ : state)
    {
        OrderedPlugins ordered;
        for (const auto& d : types)
            ordered.add (d);
        benchmark::DoNotOptimize (ordered.getTypes().size());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (orderDescriptions)->Arg (1000)->Arg (3000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();

void fillKnownPluginList (benchmark::State& state)
{
    const auto types = makeDescriptions ((int) state.range (0));
    for (auto _ : state)
    {
        juce::KnownPluginList list;
        setTypesInOrder (list, types);
        benchmark::DoNotOptimize (list.getNumTypes());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (fillKnownPluginList)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond)->Complexity();
} // namespace

BENCHMARK_MAIN();
