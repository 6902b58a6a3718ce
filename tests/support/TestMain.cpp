#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Makes JUCE treat the runner as a standalone app, so it installs its X error handlers; windows
    // then work under Xvfb without a window manager.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // works with no DISPLAY too

    return RUN_ALL_TESTS();
}
