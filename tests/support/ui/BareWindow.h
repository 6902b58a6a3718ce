#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane::test
{
/** What a bare JUCE program's window costs at rest, as an anchor for the program's own: a window with a
    native title bar whose one 33 ms timer repaints a small corner. */
class BareWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    explicit BareWindow (juce::Rectangle<int> bounds, const juce::String& name = "Bare window")
        : juce::DocumentWindow (name, juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new Content(), false);
        setBounds (bounds);
        setVisible (true);
        startTimer (33);
    }

    ~BareWindow() override { stopTimer(); }

    void closeButtonPressed() override
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    }

private:
    struct Content : juce::Component
    {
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
} // namespace korvane::test
