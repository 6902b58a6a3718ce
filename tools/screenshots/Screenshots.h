#pragma once

#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/resources/ResourceArchive.h"

#include <functional>
#include <map>

/** What a shooter gets: the program's archive, the look and feel (JUCE's default while shooters run) and
    the folder the pictures go to. */
struct ScreenshotContext
{
    ResourceArchive& resources;
    KVLookAndFeel& lookAndFeel;
    juce::File folder;
    int numWritten = 0;
    int numFailed = 0;
    /** False to run the shooters without writing pictures (write then only counts them). */
    bool writePictures = true;
    /** When set, write (name, component) hands every component it shoots here as well, in the state
        it is shot in: the layout check walks the program's screens through this. */
    std::function<void (const juce::String& name, juce::Component&)> inspect = nullptr;

    /** Writes image as folder/name.png. */
    void write (const juce::String& name, const juce::Image& image);
    /** Paints component (at its current size) and writes it as folder/name.png. */
    void write (const juce::String& name, juce::Component& component);
};

using Shooter = std::function<void (ScreenshotContext&)>;

/** Adds a shooter to the screenshot program. Define one at namespace scope in a .cpp of tools/screenshots:

    @code
    static ScreenshotRegistration mainWindow ("mainwindow", [] (ScreenshotContext& context) { ... });
    @endcode

    Shooters run in the order of their names; the program's arguments can pick some by name.
*/
struct ScreenshotRegistration
{
    ScreenshotRegistration (const char* name, Shooter shooter);
};

/** The registered shooters by name, in the order they run. */
const std::map<juce::String, Shooter>& getScreenshotShooters();

/** Runs the shooter with the context's look and feel as JUCE's default, as the program has it. */
void runShooter (ScreenshotContext&, const Shooter&);
