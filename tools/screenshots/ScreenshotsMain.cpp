// Writes a PNG of every registered part of the user interface, so a person can look at the program
// without a display.
//
// korvane_screenshots [--out folder] [--edition code] [shooter name...]

#include "tools/screenshots/Screenshots.h"

#include <cstdio>
#include <map>

namespace
{
std::map<juce::String, Shooter>& shooters()
{
    static std::map<juce::String, Shooter> registered;
    return registered;
}
} // namespace

ScreenshotRegistration::ScreenshotRegistration (const char* name, Shooter shooter)
{
    shooters()[name] = std::move (shooter);
}

void ScreenshotContext::write (const juce::String& name, const juce::Image& image)
{
    const auto file = folder.getChildFile (name + ".png");
    juce::MemoryOutputStream png;
    if (image.isValid() && juce::PNGImageFormat().writeImageToStream (image, png) &&
        file.replaceWithData (png.getData(), png.getDataSize()))
    {
        ++numWritten;
        return;
    }
    ++numFailed;
    std::fprintf (stderr, "korvane_screenshots: could not write %s\n", file.getFullPathName().toRawUTF8());
}

void ScreenshotContext::write (const juce::String& name, juce::Component& component)
{
    write (name, component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f));
}

int main (int argc, char** argv)
{
    juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    int edition = 10;
    juce::StringArray wanted;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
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
        if (shooters().count (name) == 0)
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
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    size_t size = 0;
    const void* data = ResourceArchive::getPackedArchiveData (size);
    ResourceArchive resources (data, size, getEditionColour (edition, 1.0f), getEditionColour (edition, 0.0f));
    KVLookAndFeel lookAndFeel (&resources);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    ScreenshotContext context{resources, lookAndFeel, folder};
    for (auto& [name, shooter] : shooters())
        if (wanted.isEmpty() || wanted.contains (name))
        {
            // A main window sets its own look and feel and clears it as it closes.
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
            shooter (context);
        }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    std::printf ("%d pictures in %s\n", context.numWritten, folder.getFullPathName().toRawUTF8());
    return context.numFailed == 0 ? 0 : 1;
}
