/*
 * Binds the shell's factories to the concrete window content, pages and script editor, so that
 * code holding a ProgramServices can create them without naming their classes. The lambdas capture
 * nothing and work only from their arguments, so they stay usable after this function has
 * returned.
 */
#include "pages/ProgramPages.h"

#include "app/controller/KorvaneInterface.h"
#include "pages/MainComponent.h"
#include "pages/PageKinds.h"
#include "pages/plugins/scan/PluginStateCheck.h"
#include "pages/scripting/MidiMachineMode.h"
#include "pages/updates/KVUpdateChecker.h"

ProgramServices makeProgramServices (bool checkForUpdates)
{
    ProgramServices services;

    services.makeContent = [] (KorvaneInterface& controller, const ModeList& modes, const ProgramServices& all)
    { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes, all)); };

    services.makePage = [] (MainComponent& main, KorvaneInterface& controller, int kind) -> std::unique_ptr<KVComponent>
    {
        // A kind outside the table gets a row without a page function, so it ends in null just
        // like a known kind that has no page.
        const auto& row = PageKinds::find (kind);
        return row.makePage != nullptr ? row.makePage (main, controller) : nullptr;
    };

    services.makeScriptEditor = [] (MainComponent& main, KorvaneInterface& controller)
    { return std::unique_ptr<KVComponent> (std::make_unique<MidiMachineMode> (&main, controller)); };

    // The states of hosted plug-ins from files are restored in a child copy of this program first.
    services.stateCheck =
        std::make_shared<PluginStateCheck> (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    // Without the flag the factory stays empty, and the main component then has no update check.
    if (checkForUpdates)
        services.makeUpdateCheck = [] (MainComponent& main, KorvaneInterface& controller)
        { return std::unique_ptr<UpdateCheckFront> (std::make_unique<KVUpdateChecker> (main, controller)); };

    return services;
}
