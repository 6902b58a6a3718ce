// The plug-in lists: the controller's lists at start-up, filled from the shown plug-ins
// ("selectedplugins32"): the steps (reading and sorting the stored list, ordering the descriptions) and
// the whole build as start-up runs it, from the settings file of a user folder to the descriptions handed
// to the engine; they must take 10,000 shown plug-ins in under a second. The Plugins page's opening with
// that many stored and shown, which must take under 0.2 s at 10,000. Identifiers made to share one
// string hash (a plug-in bundle chooses its URIs), which must cost no more than distinct ones. The last
// row fills JUCE's KnownPluginList, whose addType searches the whole list on each call, as the
// controller's lists and then the Plugins page did.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/PluginListOrder.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/SettingsWriter.h"
#include "app/controller/UserFolder.h"
#include "app/shell/MainAppWindow.h"
#include "engine/files/UserFolderChildren.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/plugins/PluginBrowser.h"
#include "support/TemporaryFolder.h"
#include "support/app/PluginListHelpers.h"
#include "support/app/ScopedUserHome.h"

#include "bench/support/JuceBenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>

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

/** As orderDescriptions, with identifiers that all have one juce::String::hash (the first argument is
    the number of "aÉ"/"bd" pairs, 2^pairs descriptions), against as many distinct ones (second argument
    0) of the same length. */
void orderCollidingIdentifiers (benchmark::State& state)
{
    const int bits = (int) state.range (0);
    auto identifiers = korvane::test::makeCollidingIdentifiers (bits);
    if (state.range (1) == 0)
        for (int i = 0; i < identifiers.size(); ++i)
            identifiers.set (i, "urn:distinct:" + juce::String (i).paddedLeft ('0', 2 * bits - 1));

    juce::Array<juce::PluginDescription> types;
    for (const auto& identifier : identifiers)
    {
        juce::PluginDescription d;
        d.name = identifier;
        d.pluginFormatName = "LV2";
        d.fileOrIdentifier = identifier;
        types.add (d);
    }
    for (auto _ : state)
    {
        OrderedPlugins ordered;
        for (const auto& d : types)
            ordered.add (d);
        benchmark::DoNotOptimize (ordered.getNumTypes());
    }
    state.SetLabel (state.range (1) != 0 ? "one hash" : "distinct");
}
BENCHMARK (orderCollidingIdentifiers)->ArgsProduct ({{13, 15}, {1, 0}})->Unit (benchmark::kMillisecond);

/** What the controller's constructor does with the lists: open the user folder (the settings file is
    read on first use), rebuild, scan the scripts, and hand every description to the engine. The
    folder is prepared once, with the built-in scripts and impulses in place as after a first start. */
void buildListsAtStartUp (benchmark::State& state)
{
    korvane::test::TemporaryFolder root ("korvane-bench-plugin-lists");
    const auto folder = root.getFile().getChildFile ("Brevanta");
    {
        UserFolder user (folder, "Korvane");
        KnownPluginLists::writeMidiMachineTemplates (user.getChild (UserFolderChildren::midiMachine));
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

/** The steps of the start that read and write the whole settings file, with count plug-ins known and
    shown: opening the user folder (the file is checked, then read) and the save the controller makes
    at its start. */
void settingsFileAtStartUp (benchmark::State& state)
{
    korvane::test::TemporaryFolder root ("korvane-bench-settings-file");
    const auto folder = root.getFile().getChildFile ("Brevanta");
    {
        UserFolder user (folder, "Korvane");
        const auto stored = storeAsKnownPlugins (makeHostedPlugins ((int) state.range (0), {"Synth", "Delay"}));
        user.getSettings()->setValue (SettingsKeys::knownPlugins, stored.get());
        user.getSettings()->setValue (SettingsKeys::selectedPlugins, stored.get());
        if (! user.saveSettings())
            state.SkipWithError ("the settings file could not be written");
    }
    const bool save = state.range (1) != 0;
    for (auto _ : state)
    {
        UserFolder user (folder, "Korvane");
        if (save && user.getSettingsWriter().save (*user.getSettings()).failed())
            state.SkipWithError ("the settings file could not be written");
        benchmark::DoNotOptimize (user.getSettings()->getAllProperties().size());
    }
    state.SetLabel (save ? "open and save" : "open");
}
BENCHMARK (settingsFileAtStartUp)->ArgsProduct ({{0, 10000}, {0, 1}})->Unit (benchmark::kMillisecond);

/** A controller in a fresh user folder of its own, the agreement accepted. */
struct FreshController
{
    FreshController() { controller->setEulaAccepted(); }

    korvane::test::ScopedUserHome home;
    std::unique_ptr<KorvaneInterface> controller = korvane::test::makeController();
};

/** Opening the Plugins page (constructing it, and taking it down again) with count plug-ins stored and
    shown, in the order the page stores them (by name): it loads the lists, splits them into its categories and fills
   its table's models. The controller (which read the shown list at its start) and the main screen are made once, in a
   fresh user folder. The second argument 1 changes the stored list before each opening, so that the page reads it anew,
   as at its first opening after start-up; 0 opens it again with nothing changed. */
void openPluginPage (benchmark::State& state)
{
    FreshController fresh;
    auto& controller = *fresh.controller;

    auto types = makeHostedPlugins ((int) state.range (0), {"Synth", "Delay"});
    sortAlphabetically (types);
    const auto stored = storeAsKnownPlugins (types);
    types.getReference (0).version = "2";
    const auto storedOther = storeAsKnownPlugins (types);
    auto& settings = *controller.getSettings();
    settings.setValue (SettingsKeys::knownPlugins, stored.get());
    settings.setValue (SettingsKeys::selectedPlugins, stored.get());
    controller.rebuildKnownPlugins();
    const bool readAnew = state.range (1) != 0;
    {
        MainComponent main (controller, {{3, "Settings"}, {9, "Plugins"}});
        PluginBrowser (main, controller, 3); // the first opening reads the stored list
        bool other = false;
        for (auto _ : state)
        {
            if (readAnew)
            {
                state.PauseTiming();
                other = ! other;
                settings.setValue (SettingsKeys::knownPlugins, other ? storedOther.get() : stored.get());
                state.ResumeTiming();
            }
            PluginBrowser page (main, controller, 3);
            benchmark::DoNotOptimize (page.getModel (PluginBrowser::allItem).getNumRows());
        }
    }
    state.SetLabel (readAnew ? "stored list read anew" : "again");
}
BENCHMARK (openPluginPage)->ArgsProduct ({{1000, 5000, 10000}, {1, 0}})->Unit (benchmark::kMillisecond);

/** Opening the main window as the last stage of the start does, on the Settings page, with count
    plug-ins known and shown (half instruments, half effects, so both slot lists hold count / 2). The
    start's stages are 500 ms apart: the window must cost no more with 10,000 than with none, within
    0.2 s. The controller is made once, in a fresh user folder. */
void openMainWindow (benchmark::State& state)
{
    // A window needs a display; without one this row is skipped with a word, and the others still run.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("skipped: opening the main window needs a display (run under xvfb-run)");
        return;
    }
    FreshController fresh;
    auto& controller = *fresh.controller;

    const auto types = makeHostedPlugins ((int) state.range (0), {"Synth", "Delay"});
    const auto stored = storeAsKnownPlugins (types);
    auto& settings = *controller.getSettings();
    settings.setValue (SettingsKeys::knownPlugins, stored.get());
    settings.setValue (SettingsKeys::selectedPlugins, stored.get());
    controller.rebuildKnownPlugins();

    const ModeList modes{{ModeKinds::advancedMode, "Settings"}, {ModeKinds::pluginsMode, "Plugins"}};
    for (auto _ : state)
    {
        MainAppWindow window (controller, modes, makeProgramServices (false));
        benchmark::DoNotOptimize (window.getContentComponent());
    }
}
BENCHMARK (openMainWindow)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond);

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
    // JUCE installs its X error handlers only for a standalone application (the main window's row).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // The settings are saved through a timer, which needs the message manager.
    return korvane::bench::runBenchmarksWithJuce (argc, argv);
}
