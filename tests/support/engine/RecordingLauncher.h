// A launcher that records the addresses it is asked to open and opens nothing.
#pragma once

#include "engine/platform/Launcher.h"

namespace korvane::test
{

class RecordingLauncher : public Launcher
{
public:
    /** Records into a list the test owns, so it can be read after the platform took the launcher. */
    explicit RecordingLauncher (juce::StringArray& addressesToFill)
        : addresses (addressesToFill)
    {
    }

    bool openAddress (const juce::URL& address) override
    {
        addresses.add (address.toString (true));
        return isWebAddress (address);
    }

    /** Folders are recorded by their full path. */
    bool openFolder (const juce::File& folder) override
    {
        addresses.add (folder.getFullPathName());
        return folder.isDirectory();
    }

private:
    juce::StringArray& addresses;
};

} // namespace korvane::test
