/*
 * Drives three small display widgets by hand and checks what they hold and paint: a strip that
 * slides lines of text through, a load meter and a one-line tooltip bar. No test waits for a
 * timer; it calls timerCallback itself, so one call is one step of the slide or one reading of the
 * loads. The meter gets its loads from a fake controller, whose fields have to be set before that
 * call. Painted results are read back from the image that snapshot returns.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/FakeMainComponent.h"
#include "support/ui/TestArchives.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVCPUUsageCompoenent.h"
#include "ui/widgets/QuotesComponent.h"
#include "ui/widgets/TooltipComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
void tickQuotes (QuotesComponent& quotes, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        quotes.timerCallback();
}
} // namespace

TEST (QuotesComponent, StaysStillWithoutLines)
{
    QuotesComponent quotes;
    quotes.setSize (400, 30);
    tickQuotes (quotes, 5);
    EXPECT_EQ (quotes.getTick(), 0);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getText(), "");
}

TEST (QuotesComponent, SlidesEachLineInAndOutInTurn)
{
    QuotesComponent quotes;
    quotes.setSize (400, 30);
    // Each line lasts 1000 steps: it slides in until t = 10, rests until t = 990 and then slides
    // out to the right.
    quotes.setQuotes ({"BREVANTA", "A line that names nobody at all", "BREVANTA makes long lines too"});

    tickQuotes (quotes, 1); // t = 0
    EXPECT_EQ (quotes.getOffset(), -400);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getText(), "BREVANTA");
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getBounds(), juce::Rectangle<int> (-400, 0, 400, 30));
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getFont().getHeight(), 30.0f);
    tickQuotes (quotes, 5); // t = 5: floor (400 (sqrt 0.5 - 1) + 0.5)
    EXPECT_EQ (quotes.getOffset(), -117);
    tickQuotes (quotes, 5); // t = 10
    EXPECT_EQ (quotes.getOffset(), 0);
    tickQuotes (quotes, 979); // t = 11 .. 989: still
    EXPECT_EQ (quotes.getOffset(), 0);
    // Steps t = 990 to 999 slide the line out: 400 sqrt ((999 - 990) / 10) is 379.47, floored to
    // 379.
    tickQuotes (quotes, 10); // t = 999: 400 sqrt (0.9)
    EXPECT_EQ (quotes.getOffset(), 379);
    // The call that places t = 999 also wraps the counter to 0, so the very next call already
    // shows the next line.
    EXPECT_EQ (quotes.getTick(), 0);

    tickQuotes (quotes, 1);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getText(), "A line that names nobody at all");
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getFont().getHeight(), 18.0f);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getBounds(), juce::Rectangle<int> (-400, 2, 400, 18));

    tickQuotes (quotes, 1000);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getText(), "BREVANTA makes long lines too");
    // This line begins with the same word as the first but keeps the small font: holding the word
    // is not enough for the height of 30.
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getFont().getHeight(), 18.0f);
    tickQuotes (quotes, 1000);
    EXPECT_EQ (requireControl<juce::Label> (quotes, "quote").getText(), "BREVANTA"); // round again
}

TEST (KVCPUUsageCompoenent, ShowsOnlyChangesAboveTheDeadBand)
{
    auto archive = openPackedArchive (10);
    FakeUiController controller;
    // The meter gets plain pointers, so the archive and the controller are declared first and
    // outlive it.
    KVCPUUsageCompoenent meter (archive.get(), &controller);
    meter.setSize (124, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float peak, average, shownPeak, shownAverage;
        bool warning;
    };
    // One meter runs through all the cases, so their order matters: each load is compared with the
    // one still shown. After 0.76, a peak of 0.72 is only 0.04 away and 0.76 stays, warning
    // included; 0.70 is 0.06 away and gets through. Loads that are not finite end up in the range
    // 0 to 1: NaN and -inf show as 0, inf as 1.
    const Case cases[] = {
        {0.04f, 0.04f, 0.0f, 0.0f, false}, {0.76f, 0.2f, 0.76f, 0.2f, true}, {0.72f, 0.2f, 0.76f, 0.2f, true},
        {0.70f, 0.2f, 0.70f, 0.2f, false}, {nan, nan, 0.0f, 0.0f, false},    {inf, 0.5f, 1.0f, 0.5f, true},
        {-inf, 0.5f, 0.0f, 0.5f, false},
    };
    for (auto& c : cases)
    {
        controller.peak = c.peak;
        controller.average = c.average;
        meter.timerCallback();
        EXPECT_FLOAT_EQ (meter.getPeakLoad(), c.shownPeak) << c.peak;
        EXPECT_FLOAT_EQ (meter.getAverageLoad(), c.shownAverage) << c.peak;
        EXPECT_EQ (requireControl<juce::ImageComponent> (meter, "warning").isVisible(), c.warning) << c.peak;
        snapshot (meter); // every shown load paints
    }
}

TEST (KVCPUUsageCompoenent, PaintsTheAverageOverThePeak)
{
    // The theme colour is shared by all widgets, so it is set here before anything paints instead
    // of relying on an earlier test.
    ThemeColours::themeColour = juce::Colour (0xff682941);
    FakeUiController controller;
    KVCPUUsageCompoenent meter (nullptr, &controller);
    meter.setSize (124, 20);
    controller.peak = 0.5f;
    controller.average = 0.25f;
    meter.timerCallback();
    const auto image = snapshot (meter);
    EXPECT_EQ (image.getPixelAt (30, 10), ThemeColours::themeColour);                 // average: 25 wide
    // A bar 50 wide that covers x = 60 has to begin right of x = 10, so the bars do not start at
    // the left edge.
    EXPECT_EQ (image.getPixelAt (60, 10), ThemeColours::themeColour.brighter (0.2f)); // peak: 50 wide
    EXPECT_EQ (image.getPixelAt (100, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (123, 10), ThemeColours::themeColour); // outline
}

TEST (TooltipComponent, ShowsTheTooltipOfTheComponentItselfOnly)
{
    juce::Label withTip, withoutTip;
    withTip.setTooltip ("Gain");
    juce::Component plain;
    EXPECT_EQ (getTooltipFor (&plain), "");
    EXPECT_EQ (getTooltipFor (nullptr), "");
    EXPECT_EQ (getTooltipFor (&withoutTip), "");

    TooltipComponent bar;
    bar.setSize (300, 40);
    bar.showTooltip ("Gain");
    EXPECT_EQ (bar.getCurrentTooltip(), "Gain");
    const auto image = snapshot (bar);
    // Any pixel that is not transparent counts as drawn, which keeps the check independent of the
    // font and the text's position.
    bool drawn = false;
    for (int y = 0; y < 40 && ! drawn; ++y)
        for (int x = 0; x < 300 && ! drawn; ++x)
            drawn = image.getPixelAt (x, y).getAlpha() > 0;
    EXPECT_TRUE (drawn);
    bar.showTooltip ("");
    EXPECT_EQ (bar.getCurrentTooltip(), "");
}

TEST (TooltipComponent, ALongTipIsSetSmallerToStayOnTheBarsOneLine)
{
    TooltipComponent bar;
    bar.setSize (260, 18);
    bar.showTooltip ("Gain");
    EXPECT_EQ (bar.getLayout().getNumLines(), 1);
    // Kept as a number, because the next showTooltip changes the layout it is read from.
    const auto fullHeight = bar.getLayout().getHeight();

    bar.showTooltip ("Select the device of your guitar input now");
    EXPECT_EQ (bar.getLayout().getNumLines(), 1);
    EXPECT_LT (bar.getLayout().getHeight(), fullHeight);
    EXPECT_LE (bar.getLayout().getHeight(), 18.0f);
}
