// A bare JUCE program: one window the size of the main window's content, whose one 33 ms timer repaints a
// small corner. What the program's window costs at rest is measured against it (scripts/rest_wakes), in a
// process of its own, as an outside harness sees both. Runs until it is closed or killed.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class BareWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    BareWindow()
        : juce::DocumentWindow ("Bare window", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new Content(), true);
        setTopLeftPosition (40, 40);
        setVisible (true);
        startTimer (33);
    }

    ~BareWindow() override { stopTimer(); }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    struct Content : juce::Component
    {
        Content() { setSize (960, 657); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::orange);
            g.fillEllipse (dot.toFloat().reduced ((float) (frame % 8)));
        }

        juce::Rectangle<int> dot{20, 20, 40, 40};
        int frame = 0;
    };

    void timerCallback() override
    {
        auto* content = static_cast<Content*> (getContentComponent());
        ++content->frame;
        content->repaint (content->dot);
    }
};

class BareApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "bare_window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    void initialise (const juce::String&) override { window = std::make_unique<BareWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<BareWindow> window;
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
