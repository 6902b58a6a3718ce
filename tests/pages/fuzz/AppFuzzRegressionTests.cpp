// Replays every saved input of the application's fuzz targets (patches, settings, scan results, update
// information) through the entry functions the fuzz programs call.
#include "fuzz/AppFuzzEntries.h"
#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

namespace
{

class AppFuzzRegression : public ::testing::TestWithParam<korvane::fuzz::Target>
{
};

TEST_P (AppFuzzRegression, EverySavedInputRunsToItsEnd)
{
    korvane::test::replaySavedInputs (juce::File (KORVANE_FUZZ_FIXTURES), GetParam().name, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P (Targets, AppFuzzRegression, ::testing::ValuesIn (korvane::fuzz::appTargets()),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
