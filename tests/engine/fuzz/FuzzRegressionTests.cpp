// Replays every saved input of the fuzz targets through the same entry functions the fuzz programs call:
// the inputs that once found a fault, and the seeds the fuzzing starts from.
#include "fuzz/FuzzEntries.h"
#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

namespace
{

class FuzzRegression : public ::testing::TestWithParam<korvane::fuzz::Target>
{
};

TEST_P (FuzzRegression, EverySavedInputRunsToItsEnd)
{
    korvane::test::replaySavedInputs (juce::File (KORVANE_FUZZ_FIXTURES), GetParam().name, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzRegression, ::testing::ValuesIn (korvane::fuzz::targets()),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
