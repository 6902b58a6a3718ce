#include "pages/ProgramPages.h"

#include "app/KorvaneInterface.h"
#include "app/MainAppWindow.h"
#include "app/ProductIdentity.h"
#include "pages/MainComponent.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/plugins/PluginBrowser.h"
#include "pages/scripting/MidiMachineMode.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "pages/updates/KVUpdateChecker.h"
#include "ui/help/HelpPageTable.h"

void installProgramPages (bool checkForUpdates)
{
    // The help texts name the running edition and the maker's server, which the toolkit cannot see.
    setHelpProductInfoSource (
        [] (juce::Component* content)
        {
            auto* main = findMainComponent (content);
            if (main == nullptr)
                return getHelpProductInfo();
            auto& controller = main->getController();
            return HelpProductInfo{controller.getProductName(), getEditionInstrumentWord(), getEdition(),
                                   controller.getServerDisplayText()};
        });

    MIDIMachineComponent::setScriptEditorFactory (
        [] (MainComponent& main, KorvaneInterface& controller)
        { return std::unique_ptr<KVComponent> (std::make_unique<MidiMachineMode> (&main, controller)); });

    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes)); });

    MainComponent::setPageFactory (
        [] (MainComponent& main, KorvaneInterface& controller, int kind) -> std::unique_ptr<KVComponent>
        {
            switch (kind)
            {
            case MainComponent::essentialMode:
            case MainComponent::advancedMode:
                return std::make_unique<AdvancedControlComponent> (&main, controller);
            case MainComponent::pluginsMode:
                return std::make_unique<PluginBrowser> (main, controller, 3);
            default:
                return nullptr;
            }
        });

    if (checkForUpdates)
        MainComponent::setUpdateCheckFactory (
            [] (MainComponent& main, KorvaneInterface& controller)
            { return std::unique_ptr<UpdateCheckFront> (std::make_unique<KVUpdateChecker> (main, controller)); });
    else
        MainComponent::setUpdateCheckFactory (nullptr);
}

void uninstallProgramPages()
{
    setHelpProductInfoSource (nullptr);
    MIDIMachineComponent::setScriptEditorFactory (nullptr);
    MainAppWindow::setContentFactory (nullptr);
    MainComponent::setPageFactory (nullptr);
    MainComponent::setUpdateCheckFactory (nullptr);
}
