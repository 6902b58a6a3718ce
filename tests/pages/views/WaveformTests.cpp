#include "pages/views/WaveformVisualization.h"
#include "support/pages/ViewFixture.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using korvane::test::allocationsOfFrames;
using korvane::test::deliverFrame;
using korvane::test::makeAnalysisFrame;
using korvane::test::makeFrameNote;
using korvane::test::ViewTest;

TEST (WaveDisplay, HoldsLevelsAndBrightnessInsideZeroToOneAndWrapsAfter1024Frames)
{
    WaveDisplay display (nullptr);
    struct Case
    {
        float level, brightness, storedLevel, storedBrightness;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.3f, 0.7f, 1.0f, 0.7f},
        {-0.2f, 2.0f, 0.0f, 1.0f},
        {nan, std::numeric_limits<float>::infinity(), 0.0f, 0.0f},
        {0.25f, 0.0f, 0.25f, 0.0f},
    };
    for (const auto& c : cases)
    {
        display.write (c.level, c.brightness);
        EXPECT_EQ (display.getLevel (0), c.storedLevel);
        EXPECT_EQ (display.getBrightness (0), c.storedBrightness);
    }

    for (int k = 4; k < WaveDisplay::ringLength; ++k)
        display.write (0.5f, 0.5f);
    EXPECT_EQ (display.getWriteIndex(), 0) << "after exactly 1024 frames";
    EXPECT_EQ (display.getLevel (1023), 1.0f) << "the oldest entry is the first one";
    display.write (0.125f, 0.0f);
    EXPECT_EQ (display.getLevel (1023), 0.0f) << "which was overwritten next";
}

TEST (WaveDisplay, ChangesOnlyWhileALineOnScreenIsNotFlat)
{
    WaveDisplay display (nullptr);
    display.setSize (11, 20); // ten lines on screen
    snapshot (display);
    for (int k = 0; k < 50; ++k)
        display.write (0.0f, 0.0f);
    EXPECT_FALSE (display.hasChangedSincePaint()) << "silence on a flat picture";

    display.write (0.5f, 1.0f);
    EXPECT_TRUE (display.hasChangedSincePaint());
    snapshot (display);
    EXPECT_FALSE (display.hasChangedSincePaint()) << "no frame since the paint";

    // The loud line scrolls left with each silent frame until it has left the screen.
    for (int k = 0; k < 10; ++k)
    {
        display.write (0.0f, 0.0f);
        EXPECT_TRUE (display.hasChangedSincePaint()) << k;
        snapshot (display);
    }
    display.write (0.0f, 0.0f);
    EXPECT_FALSE (display.hasChangedSincePaint());
}

TEST (WaveDisplay, LinesTakeColourAWithTheNotesBrightness)
{
    const juce::Colour colourA (0xff1d5b9e);
    const auto dark = WaveDisplay::lineColour (colourA, 0.0f);
    EXPECT_FLOAT_EQ (dark.getSaturation(), 0.0f);
    EXPECT_NEAR (dark.getBrightness(), 0.2f, 0.005f);
    const auto bright = WaveDisplay::lineColour (colourA, 1.0f);
    EXPECT_NEAR (bright.getSaturation(), 0.5f, 0.005f);
    EXPECT_NEAR (bright.getBrightness(), 0.6f, 0.005f);
    EXPECT_NEAR (bright.getHue(), colourA.getHue(), 0.005f);
}

class WaveformTest : public ViewTest
{
protected:
    WaveformVisualization view{*controller};
};

TEST_F (WaveformTest, AFrameWritesItsLevelAndItsBrightestNoteWithoutAllocating)
{
    deliverFrame (
        view, makeAnalysisFrame ({makeFrameNote (40, 0, 1, 40.0f, 0.2f), makeFrameNote (52, 2, 1, 52.0f, 0.7f)}, 0.3f));
    EXPECT_EQ (requireControl<WaveDisplay> (view, "display").getLevel (0), 0.3f);
    EXPECT_EQ (requireControl<WaveDisplay> (view, "display").getBrightness (0), 0.7f);
    deliverFrame (view, makeAnalysisFrame ({}, 0.1f));
    EXPECT_EQ (requireControl<WaveDisplay> (view, "display").getBrightness (0), 0.0f) << "no notes, no brightness";

    EXPECT_EQ (allocationsOfFrames (view, makeAnalysisFrame ({makeFrameNote (40, 0, 1, 40.0f, 0.4f)}, 0.2f), 2000), 0u);
}

TEST_F (WaveformTest, TheNewestFrameIsTheRightmostColumnAndOnlyTheNewestWidthLessOneShow)
{
    view.setSize (60, 134); // the display is 60 x 100 from y 34
    EXPECT_EQ (requireControl<KVNotesComponent> (view, "notesStrip").getBounds(), juce::Rectangle<int> (8, 6, 50, 22));
    EXPECT_EQ (requireControl<WaveDisplay> (view, "display").getBounds(), juce::Rectangle<int> (0, 34, 60, 100));

    deliverFrame (view, makeAnalysisFrame ({}, 0.25f)); // the oldest: one column too many for 59 columns
    for (int k = 0; k < 58; ++k)
        deliverFrame (view, makeAnalysisFrame ({}, 0.0f));
    deliverFrame (view, makeAnalysisFrame ({makeFrameNote (40, 0, 1, 40.0f, 1.0f)}, 0.1f));

    const auto image = snapshot (view);
    const auto grey = juce::Colour (200, 200, 200);
    const auto newest = WaveDisplay::lineColour (archive->getColourA(), 1.0f);
    // Level 0.1 of 100 px: 10 px either side of the middle row (84).
    EXPECT_EQ (image.getPixelAt (59, 84), newest);
    EXPECT_EQ (image.getPixelAt (59, 76), newest);
    EXPECT_EQ (image.getPixelAt (59, 70), grey);
    EXPECT_EQ (image.getPixelAt (58, 84), grey) << "a level of 0 draws nothing";
    EXPECT_EQ (image.getPixelAt (1, 84), grey);
    EXPECT_EQ (image.getPixelAt (0, 84), grey) << "the oldest frame falls off the left edge";
}

TEST_F (WaveformTest, TicksOnlyWhileVisibleAndItsPictureChanges)
{
    view.setSize (60, 134);
    EXPECT_FALSE (view.isTimerRunning());
    view.setVisible (true);
    EXPECT_TRUE (view.isTimerRunning());
    EXPECT_TRUE (view.isOpaque());

    // Silence on a flat picture: the first tick finds nothing to draw and rests.
    deliverFrame (view, makeAnalysisFrame ({}, 0.0f));
    view.timerCallback();
    EXPECT_FALSE (view.isTimerRunning());
    deliverFrame (view, makeAnalysisFrame ({}, 0.0f));
    EXPECT_FALSE (view.isTimerRunning()) << "more silence";
    deliverFrame (view, makeAnalysisFrame ({}, 0.2f));
    EXPECT_TRUE (view.isTimerRunning()) << "a sound wakes it";

    view.setVisible (false);
    EXPECT_FALSE (view.isTimerRunning());
    EXPECT_FALSE (requireControl<KVNotesComponent> (view, "notesStrip").isTicking())
        << "the strip is hidden with the view";
    deliverFrame (view, makeAnalysisFrame ({}, 0.2f));
    EXPECT_FALSE (view.isTimerRunning()) << "hidden, nothing wakes it";
    view.setVisible (true);
    EXPECT_TRUE (requireControl<KVNotesComponent> (view, "notesStrip").isTicking());
}
} // namespace
