#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The files the user picked for MIDI Machine file controls in the editor, remembered so that the user's
    own patch reloads them.

    A file control reads a path that comes from a saved state (a patch) only inside the user folders or
    when it is one of these files, so a patch from elsewhere cannot make a script read the user's files.
    The engine shares one list with every MIDI Machine it makes; the controller keeps it in the settings.
    @code
    chosen.onChange = [&] { settings.setValue ("midimachinefiles", chosen.toXml().get()); };
    chosen.add (pickedFile);                   // told once, since it is new
    if (chosen.contains (pathFromAPatch)) ...
    @endcode
    Message thread only.
*/
class ChosenControlFiles
{
public:
    /** The most files kept; the oldest choice goes first. */
    static constexpr int maxFiles = 100;

    bool contains (const juce::File& file) const { return paths.contains (file.getFullPathName()); }

    /** Remembers a file the user picked, as the newest; onChange is told when the list changed. */
    void add (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        if (paths.size() > 0 && paths[paths.size() - 1] == path)
            return;
        paths.removeString (path);
        paths.add (path);
        while (paths.size() > maxFiles)
            paths.remove (0);
        if (onChange)
            onChange();
    }

    /** The list as the settings keep it: a "FILES" element with one "FILE" child per path. */
    std::unique_ptr<juce::XmlElement> toXml() const
    {
        auto xml = std::make_unique<juce::XmlElement> ("FILES");
        for (const auto& path : paths)
            xml->createNewChildElement ("FILE")->setAttribute ("path", path);
        return xml;
    }

    /** Replaces the list with what toXml wrote (without telling onChange); anything but absolute paths,
        and what lies beyond maxFiles, is left out. */
    void restoreFromXml (const juce::XmlElement* xml)
    {
        paths.clear();
        if (xml == nullptr || ! xml->hasTagName ("FILES"))
            return;
        for (const auto* child : xml->getChildWithTagNameIterator ("FILE"))
        {
            const auto path = child->getStringAttribute ("path");
            if (path.startsWithChar ('/') && ! paths.contains (path))
                paths.add (path);
        }
        while (paths.size() > maxFiles)
            paths.remove (0);
    }

    const juce::StringArray& getPaths() const noexcept { return paths; }

    /** Told after add changed the list. */
    std::function<void()> onChange;

private:
    juce::StringArray paths;
};
