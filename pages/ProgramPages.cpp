#include "pages/ProgramPages.h"

#include "app/KorvaneInterface.h"
#include "app/MainAppWindow.h"
#include "app/ProductIdentity.h"
#include "pages/MainComponent.h"
#include "ui/help/HelpPageTable.h"

void installProgramPages()
{
    MainAppWindow::setContentFactory (
        [] (KorvaneInterface& controller, const ModeList& modes)
        {
            // The help texts name the running edition and the maker's server, which the toolkit cannot see.
            setHelpProductInfo ({controller.getProductName(), getEditionInstrumentWord(), getEdition(),
                                 controller.getServerDisplayText()});
            return std::unique_ptr<juce::Component> (std::make_unique<MainComponent> (controller, modes));
        });
}
