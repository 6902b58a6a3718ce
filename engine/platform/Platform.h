#pragma once

#include "engine/platform/Launcher.h"
#include "engine/platform/PlatformObserver.h"

#include <juce_core/juce_core.h>

#include <set>

/** The engine's view of the host system: its observers, the system's name, a test for the message
    thread, a tick source with its frequency for the engine clock, and the computer and user names.

    All operations run on the message thread; the observer set is not locked. LinuxPlatform is the
    implementation the engine makes.
*/
class Platform
{
public:
    Platform();
    virtual ~Platform();

    //==============================================================================
    /** Adds an observer; adding one that is already there changes nothing. */
    virtual void addObserver (PlatformObserver* observer);
    virtual void removeObserver (PlatformObserver* observer);
    virtual juce::String getOSName() = 0;
    virtual bool isMessageThread();
    /** The current tick count of the clock source. */
    virtual juce::int64 getTicks() = 0;
    /** Ticks per second of getTicks. */
    virtual juce::int64 getTicksPerSecond() = 0;
    virtual juce::String getComputerName() = 0;
    virtual juce::String getUserName() = 0;

    // Reserved: these six keep the interface's slot order for implementations written against it.
    // They return 0 or empty text, or do nothing, and nothing calls them.
    virtual int getQuery11();
    virtual int getQuery12();
    virtual int getQuery13();
    virtual int getDefault14();
    virtual juce::String getDefault15();
    virtual void getDefault16();

    //==============================================================================
    /** The observers, ordered by address. */
    const std::set<PlatformObserver*>& getObservers() const noexcept { return observers; }

    /** Removes every observer. */
    void removeAllObservers() noexcept { observers.clear(); }

    //==============================================================================
    /** The launcher through which every web address is opened; an XdgOpenLauncher until replaced. */
    Launcher& getLauncher() noexcept { return *launcher; }
    /** Replaces the launcher (tests install one that records instead of opening); null restores the default. */
    void setLauncher (std::unique_ptr<Launcher> newLauncher);

    /** The program's one user folder, for settings, the log, patches, scripts and impulses:
        "$XDG_CONFIG_HOME/Brevanta", or "~/.config/Brevanta" when the variable is unset, empty or not an
        absolute path. Only looked up, not made. */
    static juce::File getUserDataFolder();

private:
    std::set<PlatformObserver*> observers;
    std::unique_ptr<Launcher> launcher;

    JUCE_DECLARE_NON_COPYABLE (Platform)
};
