/*
 * Checks the engine clock and the services of the platform beneath it. Most clock tests move the
 * ticks by hand so that the expected times are exact, while one uses the real clock with loose
 * bounds. The others cover the observer set, the Linux values and the user folder, which follows
 * the environment variables as they stand at each call.
 */
#include "engine/platform/EngineClock.h"
#include "engine/platform/LinuxPlatform.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
/** A platform whose ticks the test sets. */
struct ManualPlatform : Platform
{
    // Starting well above zero shows that the clock counts from its own creation: one that
    // reported raw ticks would fail the first check for 0.0.
    juce::int64 ticks = 1000000;
    juce::int64 perSecond = 1000;

    juce::String getOSName() override { return "Test"; }
    juce::int64 getTicks() override { return ticks; }
    juce::int64 getTicksPerSecond() override { return perSecond; }
    juce::String getComputerName() override { return {}; }
    juce::String getUserName() override { return {}; }
};

TEST (EngineClockTest, AdvancesByTheElapsedTicksInMilliseconds)
{
    for (juce::int64 perSecond : {1000, 48000})
    {
        ManualPlatform platform;
        platform.perSecond = perSecond;
        EngineClock clock (&platform);
        EXPECT_DOUBLE_EQ (clock.now(), 0.0);
        // A quarter of a second is 250 ticks at the first rate and 12000 at the second, and both
        // must read as 250 ms.
        platform.ticks += perSecond / 4;
        EXPECT_DOUBLE_EQ (clock.now(), 250.0);
        platform.ticks += perSecond / 2;
        EXPECT_DOUBLE_EQ (clock.now(), 750.0);
    }
}

TEST (EngineClockTest, AFrozenClockKeepsItsTime)
{
    ManualPlatform platform;
    EngineClock clock (&platform);
    platform.ticks += 100;
    EXPECT_DOUBLE_EQ (clock.now(), 100.0);
    clock.freeze();
    platform.ticks += 5000;
    EXPECT_DOUBLE_EQ (clock.now(), 100.0);
    // A second jump after a read shows that reading a frozen clock does not set it going again.
    platform.ticks += 5000;
    EXPECT_DOUBLE_EQ (clock.now(), 100.0);
    EXPECT_TRUE (clock.isFrozen());
}

TEST (EngineClockTest, RunsOnTheRealMillisecondClock)
{
    LinuxPlatform platform;
    EngineClock clock (&platform);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    const double elapsed = clock.now();
    // Whole-millisecond ticks can lose part of a millisecond, hence 29 and not 30. The upper bound
    // leaves room for a busy machine.
    EXPECT_GE (elapsed, 29.0);
    EXPECT_LT (elapsed, 2000.0);
}

TEST (PlatformTest, ObserversFormASetWithoutDuplicates)
{
    LinuxPlatform platform;
    PlatformObserver a, b;
    platform.addObserver (&a);
    platform.addObserver (&a);
    platform.addObserver (&b);
    EXPECT_EQ (platform.getObservers().size(), 2u);
    // One removal is enough although the observer was added twice.
    platform.removeObserver (&a);
    EXPECT_EQ (platform.getObservers().count (&a), 0u);
    platform.removeObserver (&b);
    EXPECT_TRUE (platform.getObservers().empty());
}

TEST (PlatformTest, LinuxPlatformServices)
{
    LinuxPlatform platform;
    EXPECT_EQ (platform.getOSName(), "Linux");
    EXPECT_EQ (platform.getTicksPerSecond(), 1000);
    EXPECT_LE (std::abs (platform.getTicks() - juce::Time::currentTimeMillis()), 1000);
    EXPECT_TRUE (platform.isMessageThread());
    // Starts as true, so the check fails unless the thread really stored false; join() makes that
    // write visible here.
    bool onOtherThread = true;
    std::thread ([&] { onOtherThread = platform.isMessageThread(); }).join();
    EXPECT_FALSE (onOtherThread);
}

TEST (PlatformTest, TheUserFolderFollowsXdgConfigHome)
{
    korvane::test::TemporaryFolder home;
    korvane::test::ScopedEnvironment environment;
    environment.set ("HOME", home.getFile().getFullPathName().toStdString());
    const auto fallback = home.getFile().getChildFile (".config/Brevanta");

    // Only an absolute path in XDG_CONFIG_HOME is used. Unset, empty and relative values fall back
    // to .config under HOME, and so does "~/config", because the tilde is not expanded and the
    // path counts as relative.
    const struct
    {
        std::optional<std::string> configHome;
        juce::File expected;
    } cases[] = {
        {home.getFile().getChildFile ("Config").getFullPathName().toStdString(),
         home.getFile().getChildFile ("Config/Brevanta")},
        {std::nullopt, fallback},
        {"", fallback},
        {"relative/config", fallback},
        {"~/config", fallback},
    };
    for (const auto& c : cases)
    {
        // An empty optional means that the variable is not set at all, which is a different case
        // from one set to an empty string.
        if (c.configHome)
            environment.set ("XDG_CONFIG_HOME", *c.configHome);
        else
            environment.unset ("XDG_CONFIG_HOME");
        EXPECT_EQ (Platform::getUserDataFolder(), c.expected) << c.configHome.value_or ("(unset)");
        EXPECT_FALSE (c.expected.exists()) << "only looked up";
    }
}
} // namespace
