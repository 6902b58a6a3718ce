#pragma once

#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A juce::Slider with, optionally, a left and a right arrow that step it by one interval. Holding an
    arrow repeats the step once it has been down more than 250 ms, one step per timer tick; the timer's
    period follows the number of steps (1000 / min (steps, 30) ms), and it runs only from a press of an
    arrow until the tick that finds none held. Pages reach the slider itself through slider. */
class KVSlider : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    KVSlider (ResourceArchive* resources, double minimum, double maximum, double interval, bool withButtons);
    ~KVSlider() override;

    /** The repeat period in ms for a range and interval. */
    static int repeatPeriodFor (double minimum, double maximum, double interval);

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    /** Starts the repeat timer when an arrow goes down. */
    void buttonStateChanged (juce::Button* button) override;
    void timerCallback() override;

    /** The repeat timer's period for the slider's range as it is now (an attachment may set it later). */
    int getRepeatPeriod() const;

    std::unique_ptr<juce::DrawableButton> leftButton, rightButton;
    std::unique_ptr<juce::Slider> slider;

private:
    void step (float steps);

    bool withButtons;
    float direction = 0.0f;
    juce::Button* heldButton = nullptr;
    int heldMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVSlider)
};
