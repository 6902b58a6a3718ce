#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace korvane::test
{

/** Feeds every saved input of a fuzz target (its folder under tests/fixtures/fuzz/) to its entry
    function, as the fuzz programs do: the inputs that once found a fault, and the seeds. Each must run
    to its end; a target keeps at least its seeds. */
inline void replaySavedInputs (const juce::File& fixtures, const char* name,
                               int (*run) (const std::uint8_t*, std::size_t))
{
    const auto folder = fixtures.getChildFile (name);
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    EXPECT_FALSE (inputs.isEmpty()) << "each target keeps at least its seeds";
    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes)) << input.getFileName();
        SCOPED_TRACE (input.getFileName().toStdString());
        EXPECT_EQ (run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}

#ifdef KORVANE_FUZZ_FIXTURES
/** A crafted patch or settings file the program must refuse or contain, from the saved inputs of the
    fuzz target that reads its kind of file. */
inline juce::File hostileFixture (const juce::String& name)
{
    const auto target = name.endsWith (".settings") ? "settings_file" : "patch_file";
    return juce::File (KORVANE_FUZZ_FIXTURES).getChildFile (target).getChildFile (name);
}
#endif

} // namespace korvane::test
