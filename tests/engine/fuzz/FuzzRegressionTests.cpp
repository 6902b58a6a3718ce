// Replays every saved input of the fuzz targets through the same entry functions the fuzz programs call:
// the inputs that once found a fault, and the seeds the fuzzing starts from.
#include "fuzz/FuzzEntries.h"

#include <gtest/gtest.h>

namespace
{

juce::File fuzzFixtures()
{
    return juce::File (KORVANE_FUZZ_FIXTURES);
}

class FuzzRegression : public ::testing::TestWithParam<korvane::fuzz::Target>
{
};

TEST_P (FuzzRegression, EverySavedInputRunsToItsEnd)
{
    const auto& target = GetParam();
    const auto folder = fuzzFixtures().getChildFile (target.name);
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    EXPECT_FALSE (inputs.isEmpty()) << "each target keeps at least its seeds";
    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes)) << input.getFileName();
        SCOPED_TRACE (input.getFileName().toStdString());
        EXPECT_EQ (target.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzRegression, ::testing::ValuesIn (korvane::fuzz::targets()),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
