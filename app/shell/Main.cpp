#include "app/shell/KorvaneApplication.h"
#include "app/shell/PluginScanChild.h"
#include "pages/ProgramPages.h"
#include "pages/plugins/scan/PluginScanProtocol.h"

/** The program: the application, with the plug-in scan's child side hooked into its command line, and the
    program's services (the main screen as the window's content, its pages, the check of hosted plug-in
    states). They are set here, in the executable, because the application and the engine may not include
    the pages. */
class KorvaneProgram : public KorvaneApplication
{
public:
    KorvaneProgram()
    {
        PluginScanChild::setCommandHandler (&PluginScanProtocol::handleChildCommandLine);
        setServices (makeProgramServices());
    }
};

START_JUCE_APPLICATION (KorvaneProgram)
