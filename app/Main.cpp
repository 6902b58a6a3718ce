#include "app/KorvaneApplication.h"
#include "app/PluginScanChild.h"
#include "pages/ProgramPages.h"
#include "pages/plugins/PluginScanProtocol.h"

/** The program: the application, with the plug-in scan's child side hooked into its command line and the
    program's services (the main screen as the window's content, its pages). They are set here, in the
    executable, because the application may not include the pages. */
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
