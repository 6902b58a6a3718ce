// The controller's plug-in lists at start-up, filled from the shown plug-ins ("selectedplugins32"): the
// steps (reading and sorting the stored list, ordering the descriptions) and the whole build as start-up
// runs it, from the settings file of a user folder to the descriptions handed to the engine. The lists
// must take 10,000 shown plug-ins in under a second. The last row fills JUCE's KnownPluginList, whose
// addType searches the whole list on each call: the Plugins page still keeps its lists so (it is not
// opened at start-up), and the controller's lists were so before they kept an index of their own.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/UserFolder.h"
#include "engine/files/UserFolderChildren.h"
#include "support/TemporaryFolder.h"
#include "support/app/PluginListHelpers.h"

#include "bench/support/JuceBenchMain.h"

#include <benchmark/benchmark.h>

namespace
{
using korvane::test::makeHostedPlugins;

void readStoredList (benchmark::State& state)
{
    const auto xml = storeAsKnownPlugins (makeHostedPlugins ((int) state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (readAlphabeticalPluginList (*xml).size());
    state.SetComplexityN (state.range (0));
}
BENCHMARK (readStoredList)->Arg (1000)->Arg (3000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();

void orderDescriptions (benchmark::State& state)
{
    const auto types = makeHostedPlugins ((int) state.range (0));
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

/** What the controller's constructor does with the lists: open the user folder (the settings file is
    read on first use), rebuild, scan the scripts, and hand every description to the engine. The
    folder is prepared once, with the built-in scripts and impulses in place as after a first start. */
void buildListsAtStartUp (benchmark::State& state)
{
    korvane::test::TemporaryFolder root ("korvane-bench-plugin-lists");
    const auto folder = root.getFile().getChildFile ("Brevanta");
    {
        UserFolder user (folder, "Korvane");
        KnownPluginLists::writeMidiMachineTemplates (user.getChild (UserFolderChildren::midiMachine.name));
        const auto shown =
            storeAsKnownPlugins (makeHostedPlugins ((int) state.range (0), {"Synth", "Delay", "Reverb"}));
        user.getSettings()->setValue (SettingsKeys::selectedPlugins, shown.get());
        if (! user.saveSettings())
            state.SkipWithError ("the settings file could not be written");
        KnownPluginLists (user).rebuild(); // writes the built-in impulses
    }

    for (auto _ : state)
    {
        UserFolder user (folder, "Korvane");
        KnownPluginLists lists (user);
        lists.rebuild();
        lists.scanMidiMachines (lists.getList (KnownPluginLists::midiMachinePlugins));
        benchmark::DoNotOptimize (lists.getAllDescriptions().size());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (buildListsAtStartUp)->Arg (1000)->Arg (3000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();

void fillKnownPluginList (benchmark::State& state)
{
    const auto types = makeHostedPlugins ((int) state.range (0));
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

int main (int argc, char** argv)
{
    // The settings are saved through a timer, which needs the message manager.
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
