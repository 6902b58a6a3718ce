#pragma once

#include "ui/cards/UiController.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/UiTick.h"

#include <memory>

/** The CPU meter: the audio callbacks' peak and average load as two bars, and a warning icon while
    the peak is above 0.75. Changes of 0.05 or less are not shown. */
class KVCPUUsageCompoenent : public KVComponent, public UiTick::Client, public juce::SettableTooltipClient
{
public:
    KVCPUUsageCompoenent (ResourceArchive* resources, UiController* controller);
    ~KVCPUUsageCompoenent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    float getPeakLoad() const noexcept { return peakLoad; }
    float getAverageLoad() const noexcept { return averageLoad; }

private:
    UiController* controller;
    std::unique_ptr<juce::ImageComponent> warningIcon;
    float peakLoad = 0.0f;
    float averageLoad = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVCPUUsageCompoenent)
};
