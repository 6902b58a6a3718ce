#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Each test process gets a temporary folder of its own as TMPDIR, which the programs it starts
    // inherit: what a child that was killed or crashed on purpose leaves there (JUCE's LV2 host keeps a
    // folder until a clean exit) goes with the test instead of piling up in the system's.
    korvane::test::TemporaryFolder temporary ("korvane-tmp");
    korvane::test::ScopedEnvironment environment;
    environment.set ("TMPDIR", temporary.getFile().getFullPathName().toStdString());

    // Nothing a test runs (the program's user folder, caches the windowing libraries write) may land in
    // the real home folder: each test process gets a fresh one, before JUCE starts.
    korvane::test::TemporaryFolder home ("korvane-home");
    const auto homePath = home.getFile().getFullPathName().toStdString();
    environment.set ("HOME", homePath);
    environment.set ("XDG_CONFIG_HOME", homePath + "/.config");
    environment.set ("XDG_CACHE_HOME", homePath + "/.cache");
    environment.set ("XDG_DATA_HOME", homePath + "/.local/share");

    // Makes JUCE treat the runner as a standalone app, so it installs its X error handlers; windows
    // then work under Xvfb without a window manager.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser; // works with no DISPLAY too
        result = RUN_ALL_TESTS();
    }
    return result;
}
