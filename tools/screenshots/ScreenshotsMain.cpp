// Writes a PNG of every registered part of the user interface, so a person can look at the program
// without a display.
//
// korvane_screenshots [--out folder] [--edition code] [shooter name...]

#include "tools/screenshots/Screenshots.h"

#include <cstdio>

// Checks the arguments and creates the output folder before starting JUCE, then runs the wanted
// shooters, or all of them if none is named, over one shared context that counts their pictures.
// An unknown shooter name ends the run before anything is drawn. The exit code is 2 for bad
// arguments, 1 if the folder or any picture failed, and 0 otherwise.
int main (int argc, char** argv)
{
    juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    int edition = 10;
    juce::StringArray wanted;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option given last has no value, so it falls through to the usage message: "--out"
        // alone returns 2.
        if (arg == "--out" && i + 1 < argc)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--edition" && i + 1 < argc)
            edition = juce::String (argv[++i]).getIntValue();
        else if (arg.startsWith ("-"))
        {
            std::fprintf (stderr, "usage: korvane_screenshots [--out folder] [--edition code] [shooter...]\n");
            return 2;
        }
        else
            wanted.add (arg);
    }
    for (auto& name : wanted)
        if (getScreenshotShooters().count (name) == 0)
        {
            std::fprintf (stderr, "korvane_screenshots: no shooter named %s\n", name.toRawUTF8());
            return 2;
        }
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "korvane_screenshots: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Lets JUCE install its X error handlers, as in a real application.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // Declared before the look and feel and the context, so JUCE shuts down after they are
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    size_t size = 0;
    const void* data = ResourceArchive::getPackedArchiveData (size);
    ResourceArchive resources (data, size, getEditionColour (edition, 1.0f), getEditionColour (edition, 0.0f));
    KVLookAndFeel lookAndFeel (&resources);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    ScreenshotContext context{resources, lookAndFeel, folder};
    for (auto& [name, shooter] : getScreenshotShooters())
        if (wanted.isEmpty() || wanted.contains (name))
            runShooter (context, shooter);

    // JUCE holds only a pointer to the local look and feel, so it is cleared before that object
    // goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    std::printf ("%d pictures in %s\n", context.numWritten, folder.getFullPathName().toRawUTF8());
    return context.numFailed == 0 ? 0 : 1;
}
