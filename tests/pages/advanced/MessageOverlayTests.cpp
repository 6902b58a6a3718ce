/*
 * Checks two pieces of page furniture: a timed message that fills its parent, and a helper that
 * stacks a column's children. The first test uses real time, so its waits are chosen to fall on
 * either side of the moment at which the text would hide.
 */
#include "pages/advanced/MessageOverlay.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

TEST (MessageOverlay, FlashesTheTextOverItsParentAndASecondShowRestartsTheTime)
{
    juce::Component parent;
    parent.setSize (952, 599);
    MessageOverlay overlay;
    parent.addChildComponent (overlay);
    EXPECT_EQ (overlay.getBounds(), parent.getLocalBounds());
    EXPECT_FALSE (overlay.isVisible());

    overlay.show ("5 Clean", 500);
    EXPECT_TRUE (overlay.isVisible());
    // The division is between integers: 599 / 8 gives 74, and 80 percent of that is 59.2.
    EXPECT_FLOAT_EQ (overlay.getFontHeight(), (float) (599 / 8) * 0.8f);
    const auto image = snapshot (overlay);
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 229, 2);

    runMessageLoop (300);
    overlay.show ("7 Lead", 500); // restarts the 500 ms
    // 600 ms have now passed since the first show, so the overlay is visible only because the
    // second one restarted the time.
    runMessageLoop (300);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getText(), "7 Lead");
    // The 500 ms themselves are what is tested above; the hiding is waited for (a loaded machine fires
    // timers late).
    runMessageLoopUntil ([&] { return ! overlay.isVisible(); }, 5000);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (MessageOverlay, ColumnsStackTheirPanelsFourPixelsApart)
{
    juce::Component column, a, b, c;
    column.setSize (315, 550);
    for (auto* child : {&a, &b, &c})
        column.addAndMakeVisible (child);
    layoutColumn (column, {102, 154, 154});
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 315, 102));
    // 102 plus the gap of 4 gives 106, and 106 + 154 + 4 gives 264 for the third panel.
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 106, 315, 154));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 264, 315, 154));
}
