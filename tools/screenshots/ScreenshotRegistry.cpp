// The shooters' registry and the writing of their pictures, shared by the screenshot program and the
// layout check that walks the same screens.

#include "tools/screenshots/Screenshots.h"

#include <cstdio>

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

const std::map<juce::String, Shooter>& getScreenshotShooters()
{
    return shooters();
}

void runShooter (ScreenshotContext& context, const Shooter& shooter)
{
    // A main window sets its own look and feel and clears it as it closes.
    juce::LookAndFeel::setDefaultLookAndFeel (&context.lookAndFeel);
    shooter (context);
    juce::LookAndFeel::setDefaultLookAndFeel (&context.lookAndFeel);
}

void ScreenshotContext::write (const juce::String& name, const juce::Image& image)
{
    if (! writePictures)
    {
        ++numWritten;
        return;
    }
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
    if (inspect)
        inspect (name, component);
    if (! writePictures)
    {
        ++numWritten;
        return;
    }
    write (name, component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f));
}
