#pragma once

#include <juce_core/juce_core.h>

/** Opens web addresses in the user's browser, and folders in the file browser: the one way the program
    opens either, so that tests can put a recording launcher in its place and nothing else ever hands an
    address or a path to a shell.

    Platform holds the launcher in use (Platform::setLauncher); the default is XdgOpenLauncher.

    @code
    engine.getPlatform().getLauncher().openAddress (juce::URL ("https://example.org/help"));
    @endcode
*/
class Launcher
{
public:
    virtual ~Launcher() = default;

    /** Opens the address; false, with nothing opened, for anything but a web address (isWebAddress) or
        when it could not be handed on. Message thread. */
    virtual bool openAddress (const juce::URL& address) = 0;

    /** Shows a folder in the file browser; false, with nothing opened, for anything but an existing
        folder. The default opens nothing. Message thread. */
    virtual bool openFolder (const juce::File& folder);

    /** True for an http or https address with a host and no spaces or control characters. */
    static bool isWebAddress (const juce::URL& address);
};

//==============================================================================
/** The launcher of a Linux desktop: runs "xdg-open" with the address as its one argument, through
    juce::ChildProcess with an argument list, never through a shell (where "$(...)" in an address would
    run). The program can be replaced, so that a test can see exactly what it would be given.
*/
class XdgOpenLauncher : public Launcher
{
public:
    explicit XdgOpenLauncher (juce::String programToRun = "xdg-open");

    bool openAddress (const juce::URL& address) override;
    bool openFolder (const juce::File& folder) override;

private:
    bool run (const juce::String& argument);

    juce::String program;
    // Kept until they end, so that each finished opener is reaped instead of left as a zombie.
    juce::OwnedArray<juce::ChildProcess> openers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XdgOpenLauncher)
};
