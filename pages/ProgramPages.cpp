#include "pages/ProgramPages.h"

#include "app/KorvaneInterface.h"
#include "app/ProductIdentity.h"
#include "ui/help/HelpPageTable.h"

#include "app/MainAppWindow.h"
#include "pages/MainComponent.h"

void installProgramPages()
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

    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        { return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes)); });
}
