/*
 * Tests the slider with repeating arrows, the level meter and the header with its title and
 * button. A press on an arrow starts a timer, ticks add up the time held, and past a delay each
 * tick moves the value by one interval until a tick finds no arrow down. The tests call the timer
 * callback themselves, so the held time is the tick count times the period and no test waits.
 * Layout is checked through child bounds, and the meter's bar through pixels of a snapshot.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

#include <gtest/gtest.h>

namespace
{
class KVSliderTest : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
};

/** Runs the slider's timer by hand, as many ticks as asked. */
void tick (KVSlider& slider, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        slider.timerCallback();
}
} // namespace

TEST_F (KVSliderTest, TheRepeatPeriodFollowsTheNumberOfSteps)
{
    struct Case
    {
        double minimum, maximum, interval;
        int period;
    };
    // The period is 1000 ms divided by the number of steps, kept within 33 and 1000. Twelve steps
    // give 83, a hundred would give 10 and are raised to 33, and half a step would give 2000 and
    // is held at 1000.
    for (auto c : {Case{0, 1, 0.01, 33}, Case{0, 12, 1, 83}, Case{0, 0.5, 1, 1000}, Case{0, 100, 1, 33}})
    {
        KVSlider slider (archive.get(), c.minimum, c.maximum, c.interval, true);
        // Idle sliders do not tick; a press starts the repeat timer at the range's period.
        EXPECT_FALSE (slider.isTimerRunning());
        slider.leftButton->setState (juce::Button::buttonDown);
        EXPECT_EQ (slider.getTimerInterval(), c.period) << c.maximum << " / " << c.interval;
    }
    // Without arrows there is nothing to repeat, so the button pointers stay null and must be
    // checked before use.
    KVSlider plain (archive.get(), 0, 1, 0.01, false);
    EXPECT_FALSE (plain.isTimerRunning());
    EXPECT_EQ (plain.leftButton, nullptr);
}

TEST_F (KVSliderTest, HoldingAnArrowRepeatsFromTheEighthTick)
{
    KVSlider slider (archive.get(), 0, 100, 1, true);
    slider.slider->setValue (50, juce::dontSendNotification);
    slider.rightButton->setState (juce::Button::buttonDown);
    tick (slider, 7); // seen down on the first tick, then 6 x 33 = 198 ms held
    EXPECT_EQ (slider.slider->getValue(), 50);
    tick (slider, 1); // 231 ms
    EXPECT_EQ (slider.slider->getValue(), 50);
    tick (slider, 1); // 264 ms: the first repeated step
    EXPECT_EQ (slider.slider->getValue(), 51);
    // Once repeating has begun, each tick is one step: 51 to 53 in two ticks.
    tick (slider, 2);
    EXPECT_EQ (slider.slider->getValue(), 53);

    // Pressing the other arrow re-arms at once.
    slider.leftButton->setState (juce::Button::buttonDown);
    // The right arrow is still down here, but the hold time starts over. Eight ticks are 7 x 33 =
    // 231 ms, again short of the 264 ms at which the first step came.
    tick (slider, 8);
    EXPECT_EQ (slider.slider->getValue(), 53);
    // Changing the state sends no click, so the release alone leaves the value at 53.
    slider.rightButton->setState (juce::Button::buttonNormal);
    slider.leftButton->setState (juce::Button::buttonNormal);
    tick (slider, 3);
    EXPECT_EQ (slider.slider->getValue(), 53);
    // The tick that finds no arrow held stops the timer.
    EXPECT_FALSE (slider.isTimerRunning());

    // The click of the release is one more step; the minimum holds.
    slider.buttonClicked (slider.rightButton.get());
    EXPECT_EQ (slider.slider->getValue(), 54);
    slider.slider->setValue (0, juce::dontSendNotification);
    slider.buttonClicked (slider.leftButton.get());
    EXPECT_EQ (slider.slider->getValue(), 0);
}

TEST_F (KVSliderTest, ArrowsFlankTheSliderAtTheirProportions)
{
    KVComponent panel (archive.get());
    // The test owns the slider that the panel hands out. Being declared after the panel, it is
    // destroyed first.
    std::unique_ptr<KVSlider> slider (panel.addSlider (nullptr, 0, 10, 1, "Gain", true));
    slider->setBounds (0, 0, 200, 24);
    // The packed arrows are square: A = 24, G = round (2.4) = 2.
    EXPECT_EQ (slider->leftButton->getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    EXPECT_EQ (slider->rightButton->getBounds(), juce::Rectangle<int> (176, 0, 24, 24));
    // The slider gets what the arrows and gaps leave: it starts at 24 + 2 = 26 and is 200 - 2 x 26
    // = 148 wide.
    EXPECT_EQ (slider->slider->getBounds(), juce::Rectangle<int> (26, 0, 148, 24));
    EXPECT_EQ (slider->slider->getTooltip(), "Gain");
    EXPECT_EQ (slider->slider->findColour (juce::Slider::backgroundColourId), juce::Colours::grey);
}

TEST_F (KVSliderTest, TheMeterIgnoresSmallChangesAndClamps)
{
    KVMeterSlider meter (archive.get(), nullptr, "");
    EXPECT_EQ (meter.stepper->getRepeatPeriod(), 33);
    struct Case
    {
        float input, stored;
    };
    // The cases share one meter, so their order matters. From 0.5, a change of 0.015 is dropped
    // and 0.5 stays stored. The next input, 0.53, is compared with that 0.5 and not with the
    // dropped 0.515, so it is taken. Values outside 0 to 1 are clamped, and NaN is stored as 0.
    for (auto c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.5f, 0.5f}, Case{0.515f, 0.5f}, Case{0.53f, 0.53f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
    {
        meter.setLevel (c.input);
        EXPECT_FLOAT_EQ (meter.getLevel(), c.stored) << c.input;
    }
}

TEST_F (KVSliderTest, TheMeterDrawsItsBarOnlyAboveTheThreshold)
{
    KVMeterSlider meter (archive.get(), nullptr, "");
    meter.slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    meter.slider->setAlpha (0.0f); // only the meter's own painting shows
    meter.setBounds (0, 0, 300, 30);
    // The slider: x 33, width 234; half 15, third 10; the bar starts at x 51.
    const auto bar = juce::Colours::darkgrey, track = juce::Colours::grey;
    // At this level a bar would be round (198 x 0.05) = 10 pixels long and cover x 51 to 60, so
    // the pixel at 60 shows that none is drawn.
    meter.setLevel (0.05f);
    auto image = snapshot (meter);
    EXPECT_EQ (image.getPixelAt (150, 15), track);
    EXPECT_EQ (image.getPixelAt (60, 15), track);

    meter.setLevel (0.5f); // L = round (198 x 0.5) = 99
    image = snapshot (meter);
    EXPECT_EQ (image.getPixelAt (60, 15), bar);
    // The bar runs from 51 to 51 + 99 = 150. The two points lie just either side of that end.
    EXPECT_EQ (image.getPixelAt (148, 15), bar);
    EXPECT_EQ (image.getPixelAt (152, 15), track);
}

TEST_F (KVSliderTest, HeaderTitleHeights)
{
    struct Case
    {
        int height, titleY, titleHeight;
    };
    for (auto c : {Case{40, 5, 30}, Case{20, 1, 18}})
    {
        KVHeaderComponent header (archive.get(), "Output", nullptr);
        header.setBounds (0, 0, 300, c.height);
        // The title leaves room for a square of its own height plus 10 pixels: 300 - 30 - 10 = 260
        // wide in the tall header and 300 - 18 - 10 = 272 in the low one.
        EXPECT_EQ (header.titleLabel->getBounds(),
                   juce::Rectangle<int> (5, c.titleY, 300 - c.titleHeight - 10, c.titleHeight));
        EXPECT_EQ (header.titleLabel->findColour (juce::Label::textColourId), juce::Colours::lightgrey);
    }
}

TEST_F (KVSliderTest, OnlyTheHeaderButtonReachesTheListener)
{
    struct Listener : KVHeaderListener
    {
        int clicks = 0;
        void headerButtonClicked() override { ++clicks; }
    } listener;
    KVHeaderComponent header (archive.get(), "Output", &listener);
    juce::TextButton stranger;
    // No header button has been set yet, so a null sender must not be mistaken for it.
    header.buttonClicked (&stranger);
    header.buttonClicked (nullptr);
    EXPECT_EQ (listener.clicks, 0);

    header.setHeaderButton (std::make_unique<juce::TextButton> ("?"));
    header.setBounds (0, 0, 300, 40);
    // The 15-pixel button is centred in the height, 12.5 rounded down to 12, and ends 7 pixels
    // from the right edge.
    EXPECT_EQ (header.headerButton->getBounds(), juce::Rectangle<int> (278, 12, 15, 15));
    header.buttonClicked (header.headerButton.get());
    header.buttonClicked (&stranger);
    EXPECT_EQ (listener.clicks, 1);
}
