#include "app/shell/KorvaneApplication.h"
#include "app/shell/PluginScanChild.h"
#include "pages/ProgramPages.h"
#include "pages/plugins/scan/PluginScanProtocol.h"
#include "pages/plugins/scan/PluginStateCheck.h"

/** The program: the application, with the plug-in scan's child side hooked into its command line, hosted
    plug-in states from files checked in a child copy of the program first, and the program's services
    (the main screen as the window's content, its pages). They are set here, in the executable, because
    the application and the engine may not include the pages. */
class KorvaneProgram : public KorvaneApplication
{
public:
    KorvaneProgram()
    {
        PluginScanChild::setCommandHandler (&PluginScanProtocol::handleChildCommandLine);
        HostedStateCheck::install (&stateCheck);
        setServices (makeProgramServices());
    }

    ~KorvaneProgram() override { HostedStateCheck::install (nullptr); }

private:
    PluginStateCheck stateCheck{juce::File::getSpecialLocation (juce::File::currentExecutableFile)};
};

START_JUCE_APPLICATION (KorvaneProgram)
