#pragma once

#include "ui/widgets/KVSlider.h"

#include <memory>

/** A stepped slider over 0 to 100 whose track shows a level meter. Sections feed levels from their
    timers; changes of 0.02 or less are not drawn, so a steady signal does not repaint the panel. */
class KVMeterSlider : public juce::Component
{
public:
    KVMeterSlider (ResourceArchive* resources, juce::Slider::Listener* listener, const juce::String& tooltip);
    ~KVMeterSlider() override;

    /** Clamps x to 0..1 (a NaN reads as 0) and repaints when it moved by more than 0.02. */
    void setLevel (float x);
    float getLevel() const noexcept { return level; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<KVSlider> stepper;
    juce::Slider* slider;

private:
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVMeterSlider)
};
