// Replays every saved input of the application's fuzz targets (the kinds of file in the user folder's
// children, settings, update information) through the entry functions the fuzz programs call.
#include "fuzz/AppFuzzEntries.h"
#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

// A new kind of user file with a reader of its own needs that reader's target, and the target its
// libFuzzer program, or nothing fuzzes it.
TEST (AppFuzzTargets, EveryKindOfUserFileThatIsReadHasOne)
{
    const auto& targets = korvane::fuzz::appTargets();
    const auto programs = juce::File (KORVANE_FUZZ_FIXTURES).getChildFile ("../../../fuzz/CMakeLists.txt");
    juce::StringArray built;
    for (const auto& line : juce::StringArray::fromLines (programs.loadFileAsString()))
        if (line.startsWith ("set(KORVANE_APP_FUZZ_TARGETS "))
            built.addTokens (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (")", false, false),
                             " ", "");
    for (const auto& target : targets)
        EXPECT_TRUE (built.contains (target.name)) << target.name << " is not built in " << programs.getFullPathName();
    for (const auto* kind : UserFolderChildren::all)
    {
        if (kind->reader == UserFolderChild::Reader::none)
            continue;
        const auto target = korvane::fuzz::userFileTarget (kind->reader);
        ASSERT_NE (target.run, nullptr) << kind->name;
        EXPECT_TRUE (std::any_of (targets.begin(), targets.end(),
                                  [&] (const auto& t) { return std::strcmp (t.name, target.name) == 0; }))
            << kind->name;
    }
}

} // namespace
