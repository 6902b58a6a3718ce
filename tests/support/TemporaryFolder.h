#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{

/** A fresh folder under the system's temporary folder, deleted with everything in it when this goes.

    ctest runs test processes in parallel, so the name is random rather than the first free one:
    two processes looking for a free name at the same moment would otherwise share a folder.
*/
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "korvane-test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::String::toHexString (juce::Random().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& getFile() const noexcept { return folder; }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

private:
    juce::File folder;
};

} // namespace korvane::test
