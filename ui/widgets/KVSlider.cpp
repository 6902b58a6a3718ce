#include "ui/widgets/KVSlider.h"

#include "ui/widgets/KVComponent.h"

#include <algorithm>

KVSlider::KVSlider (ResourceArchive* resources, double minimum, double maximum, double interval, bool buttons)
    : withButtons (buttons)
{
    if (withButtons)
    {
        leftButton.reset (addArrowButton (*this, this, resources, "lb", "leftarrow"));
        rightButton.reset (addArrowButton (*this, this, resources, "rb", "rightarrow"));
    }
    slider = std::make_unique<juce::Slider>();
    slider->setRange (minimum, maximum, interval);
    slider->setRepaintsOnMouseActivity (false);
    // The look and feel draws the value on the thumb; without the text box from the start, the first
    // frame already places the thumb on the whole track.
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (*slider);
}

KVSlider::~KVSlider()
{
    stopTimer();
}

int KVSlider::getRepeatPeriod() const
{
    return repeatPeriodFor (slider->getMinimum(), slider->getMaximum(), slider->getInterval());
}

int KVSlider::repeatPeriodFor (double minimum, double maximum, double interval)
{
    // A zero or negative interval cannot be counted in; it repeats as slowly as a one-step range.
    const double steps = interval > 0.0 ? (maximum - minimum) / interval : 0.0;
    const int n = steps >= 1.0 ? (int) std::min (steps, 30.0) : 1;
    return 1000 / n;
}

void KVSlider::resized()
{
    const int w = getWidth(), h = getHeight();
    if (! withButtons)
    {
        slider->setBounds (0, 0, w, h);
        return;
    }
    const auto layout = ArrowLayout::forHeight (leftButton.get(), h);
    const int a = layout.arrowWidth, g = layout.gap;
    leftButton->setBounds (0, 0, a, h);
    rightButton->setBounds (w - a, 0, a, h);
    slider->setBounds (a + g, 0, w - 2 * a - 2 * g, h);
}

void KVSlider::step (float steps)
{
    slider->setValue (slider->getValue() + steps * slider->getInterval(), juce::sendNotificationAsync);
}

void KVSlider::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;
    if (button == leftButton.get())
        step (-1.0f);
    else if (button == rightButton.get())
        step (1.0f);
}

void KVSlider::buttonStateChanged (juce::Button* button)
{
    // The repeat timer runs only while an arrow is held, so a page of idle sliders never wakes.
    if (button != nullptr && button->isDown() && (button == leftButton.get() || button == rightButton.get()) &&
        ! isTimerRunning())
        startTimer (getRepeatPeriod());
}

void KVSlider::timerCallback()
{
    if (heldButton != nullptr && heldButton->isDown())
        heldMs += getTimerInterval();
    else
    {
        heldButton = nullptr;
        heldMs = 0;
        direction = 0.0f;
    }

    if (leftButton != nullptr && leftButton->isDown() && heldButton != leftButton.get())
    {
        heldButton = leftButton.get();
        heldMs = 0;
        direction = -1.0f;
    }
    else if (rightButton != nullptr && rightButton->isDown() && heldButton != rightButton.get())
    {
        heldButton = rightButton.get();
        heldMs = 0;
        direction = 1.0f;
    }

    if (direction != 0.0f && heldMs > 250)
        step (direction);
    if (heldButton == nullptr)
        stopTimer();
}
