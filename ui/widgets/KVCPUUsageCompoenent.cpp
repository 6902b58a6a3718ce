#include "ui/widgets/KVCPUUsageCompoenent.h"

#include "ui/resources/ThemeColours.h"
#include "ui/widgets/UiTick.h"

#include <cmath>

namespace
{
/** A load as a bar can show it: a NaN or infinite reading (a stalled or torn measurement) would reach
    floor and an int conversion, so it reads as 0 or 1. */
float showableLoad (float load)
{
    if (std::isnan (load))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, load);
}
} // namespace

KVCPUUsageCompoenent::KVCPUUsageCompoenent (ResourceArchive* r, UiController* c)
    : KVComponent (r)
    , controller (c)
{
    warningIcon.reset (addImage (loadPNG (resources, "Warning"),
                                 "Your peak CPU load is too high or your CPU is in power saving mode. This cause bad "
                                 "tracking and/or audio crackling. Increase the buffer size."));
    warningIcon->setComponentID ("warning");
    warningIcon->setVisible (false);
    warningIcon->setBounds (0, 0, 20, 20);
    setTooltip ("The fraction of utilization of one CPU core, including all synths and effects loaded. The two "
                "colors represent average load and peak load.");
    // A slow rate: the load is an average over many blocks, and a reading every half second tells it.
    startTicking (UiTick::ticks (15));
}

KVCPUUsageCompoenent::~KVCPUUsageCompoenent()
{
    stopTicking();
}

void KVCPUUsageCompoenent::timerCallback()
{
    if (controller == nullptr)
        return;
    const float peak = showableLoad (controller->getAudioSystemValue (true));
    const float average = showableLoad (controller->getAudioSystemValue (false));
    if (std::abs (peak - peakLoad) > 0.05f || std::abs (average - averageLoad) > 0.05f)
    {
        peakLoad = peak;
        averageLoad = average;
        warningIcon->setVisible (peak > 0.75f);
        repaint();
    }
}

void KVCPUUsageCompoenent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto barWidth = [w] (float load) { return (int) std::floor ((float) (w - 24) * load + 0.5f); };
    g.setColour (ThemeColours::themeColour.brighter (0.2f));
    g.fillRect (24, 3, barWidth (peakLoad), h - 3);
    g.setColour (ThemeColours::themeColour);
    g.fillRect (24, 3, barWidth (averageLoad), h - 3);
    g.drawRect (24, 3, w - 24, h - 3, 1);
}
