// A bare JUCE program: one window the size of the main window's content, whose one 33 ms timer repaints a
// small corner. What the program's window costs at rest is measured against it (scripts/rest_wakes), in a
// process of its own, as an outside harness sees both. Runs until it is closed or killed.
#include "support/ui/BareWindow.h"

namespace
{
class BareApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "bare_window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void initialise (const juce::String&) override
    {
        // The size of the main window's content.
        window = std::make_unique<korvane::test::BareWindow> (juce::Rectangle<int> (40, 40, 960, 657));
    }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<korvane::test::BareWindow> window;
};

juce::JUCEApplicationBase* createApplication()
{
    return new BareApplication();
}
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
