/*
 * Draws a level bar behind a stepped slider. setLevel filters incoming levels and asks for a
 * repaint; paint then draws the groove and bar from the slider's bounds, and the child slider is
 * painted on top of them.
 */
#include "ui/widgets/KVMeterSlider.h"

#include <cmath>

KVMeterSlider::KVMeterSlider (ResourceArchive* resources, juce::Slider::Listener* listener, const juce::String& tooltip)
{
    stepper = std::make_unique<KVSlider> (resources, 0.0, 100.0, 1.0, true);
    addAndMakeVisible (*stepper);
    slider = stepper->slider.get();
    if (listener != nullptr)
        slider->addListener (listener);
    slider->setRange (0.0, 100.0, 1.0);
    slider->setValue (level, juce::sendNotificationAsync);
    slider->setRepaintsOnMouseActivity (false);
    if (tooltip.isNotEmpty())
        slider->setTooltip (tooltip);
}

KVMeterSlider::~KVMeterSlider() = default;

void KVMeterSlider::setLevel (float x)
{
    x = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
    // Compares with the last accepted level, so slow drift still gets through: after 0.50, a 0.51
    // is dropped but a 0.53 is taken.
    if (std::abs (x - level) > 0.02f)
    {
        level = x;
        repaint();
    }
}

void KVMeterSlider::resized()
{
    stepper->setBounds (getLocalBounds());
}

void KVMeterSlider::paint (juce::Graphics& g)
{
    const auto s = slider->getBounds();
    const int w = s.getWidth(), h = s.getHeight();
    const int half = h / 2, third = h / 3, r = h / 4;

    g.setColour (juce::Colours::grey);
    g.fillRoundedRectangle ((float) (s.getX() + half), (float) third, (float) (w - 2 * half), (float) (h - 2 * third),
                            (float) r);

    if (level > 0.05f)
    {
        // For a slider 120 wide and 30 high, the groove is 90 wide and level 0.5 gives a bar of
        // 42. When the width is less than the height plus 6, l is negative and the bar extends
        // left from x0.
        const int l = (int) std::nearbyint ((float) (w - 6 - 2 * half) * level);
        const int x0 = half + s.getX() + 3;
        const int left = l < 0 ? x0 + l : x0;
        g.setColour (juce::Colours::darkgrey);
        g.fillRoundedRectangle ((float) left, (float) (third + 2), (float) std::abs (l), (float) (h - 2 * third - 4),
                                (float) r * 0.5f);
    }
}
