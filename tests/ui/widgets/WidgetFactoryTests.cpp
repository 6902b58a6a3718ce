/*
 * Checks widgets built over in-memory skins or no archive at all: pictures that size and scale
 * themselves, a progress bar, and the panel whose add methods create, style and attach child
 * widgets. Those methods return plain pointers that the tests put into unique_ptrs, so the caller
 * owns each widget although the panel is its parent. The owners are declared after the panel and
 * go first, which takes each child out of its parent before the parent ends. Colours are compared
 * pixel by pixel in snapshots.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/OMProgressBar.h"
#include "ui/widgets/ScalableSVG.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour red (0xffff0000);

/** A rectangle skin of the given size in red. */
juce::String rectangleSkin (const char* width, const char* height)
{
    // The sizes stay text, so a fraction such as 10.7 reaches the SVG parser unchanged. The
    // rectangle covers the whole picture, so any pixel that is not red shows a gap.
    return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + width + "\" height=\"" + height +
           "\"><rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" + height + "\" fill=\"#ff0000\"/></svg>";
}

/** A panel over an archive of two rectangle skins. */
struct SkinPanel
{
    // The order of these members matters: the archive is built from a pointer into zip and the
    // panel from a pointer to the archive, and members are initialised in the order they are
    // declared.
    juce::MemoryBlock zip =
        makeZipArchive ({{"odd.svg", rectangleSkin ("10.7", "20.2")}, {"wide.svg", rectangleSkin ("30", "10")}});
    ResourceArchive archive{zip.getData(), zip.getSize(), juce::Colours::black, juce::Colours::white};
    KVComponent panel{&archive};
};
} // namespace

TEST (ScalableSVG, TakesTheTruncatedSizeOfItsPictureAndNothingWithoutOne)
{
    SkinPanel skins;
    // Skins are named without their ".svg" ending. An unknown name still gives a component,
    // attached and visible but of size zero, so callers need no null check.
    std::unique_ptr<ScalableSVG> missing (skins.panel.addSVG ("absent"));
    EXPECT_EQ (missing->getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
    EXPECT_TRUE (missing->isVisible());
    EXPECT_EQ (missing->getParentComponent(), &skins.panel);

    std::unique_ptr<ScalableSVG> odd (skins.panel.addSVG ("odd"));
    EXPECT_EQ (odd->getWidth(), 10);
    EXPECT_EQ (odd->getHeight(), 20);
    // Only the component's size is cut to whole pixels, 10.7 to 10 where rounding would give 11;
    // the picture keeps its exact bounds.
    EXPECT_EQ (odd->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 10.7f, 20.2f));
    // The picture fills the whole component: its last fraction lies outside.
    const auto image = snapshot (*odd);
    EXPECT_EQ (describeMismatches (image, image.getBounds(), red), "");
}

TEST (ScalableSVG, ScalesToAWidthRoundingTheHeightHalvesToEven)
{
    SkinPanel skins;
    std::unique_ptr<ScalableSVG> wide (skins.panel.addSVG ("wide"));
    struct Case
    {
        float width;
        int height;
    };
    // 30 x 10: h = width / 3; 7.5 -> 8 and 4.5 -> 4 (halves to even).
    for (auto c : {Case{22.5f, 8}, Case{13.5f, 4}, Case{300.0f, 100}, Case{31.0f, 10}})
    {
        // The new width is truncated, so 22.5 becomes 22 while the height is rounded.
        wide->setWidthKeepingAspect (c.width);
        EXPECT_EQ (wide->getWidth(), (int) c.width) << c.width;
        EXPECT_EQ (wide->getHeight(), c.height) << c.width;
    }
}

TEST (OMProgressBar, FillsTheRoundedShareOfItsWidth)
{
    ThemeColours::themeColour = red;
    struct Case
    {
        int width;
        float progress;
        int fill;
    };
    // 201 x 0.5 = 100.5 fills 101 pixels, so a half goes up here, unlike the SVG height; 100 x
    // 0.254 = 25.4 fills 25, with no faint pixel at x = 25.
    for (auto c : {Case{201, 0.5f, 101}, Case{100, 1.0f, 100}, Case{100, 0.0f, 0}, Case{100, 0.254f, 25}})
    {
        OMProgressBar bar;
        bar.setSize (c.width, 10);
        bar.progress = c.progress;
        const auto image = snapshot (bar);
        // The middle row: filled up to fill, then only the outline at the right edge.
        for (int x = 1; x < c.width - 1; ++x)
            EXPECT_EQ (image.getPixelAt (x, 5).getAlpha() > 0, x < c.fill) << c.width << " " << x;
        EXPECT_EQ (image.getPixelAt (c.width - 1, 5), red);
        // The top edge is checked in the middle, so the outline has to be there even at progress
        // 0.
        EXPECT_EQ (image.getPixelAt (c.width / 2, 0), red);
    }
}

TEST (KVComponent, PaintsACardOnlyWhenAsked)
{
    KVComponent plain (nullptr), card (nullptr, true);
    plain.setSize (40, 40);
    card.setSize (40, 40);
    const auto plainImage = snapshot (plain), cardImage = snapshot (card);
    EXPECT_EQ (describeMismatches (plainImage, plainImage.getBounds(), juce::Colours::transparentBlack), "");
    // The inner square leaves out the edges but still reaches into the rounded corners: pixel (5,
    // 5) lies about 7 from a corner centre at (10, 10), within the radius of 10.
    EXPECT_EQ (describeMismatches (cardImage, {5, 5, 30, 30}, ThemeColours::grey), "");
    // Rounded corners with radius 10 leave the corner pixel clear.
    EXPECT_EQ (cardImage.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (KVComponent, FactoriesStyleAndAddTheirWidgets)
{
    KVComponent panel (nullptr);
    // Declared before the button that calls it, so the listener outlives the button.
    struct Clicks : juce::Button::Listener
    {
        int count = 0;
        void buttonClicked (juce::Button*) override { ++count; }
    } clicks;

    std::unique_ptr<juce::Label> label (panel.addLabel ("Gain", "The gain", "helvetica"));
    EXPECT_EQ (label->getFont().getHeight(), 30.0f);
    EXPECT_EQ (label->getFont().getTypefaceName(), "helvetica");
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff555555));
    EXPECT_EQ (label->getTooltip(), "The gain");
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);

    std::unique_ptr<juce::TextButton> toggle (panel.addToggleButton (&clicks, "A", 7, ""));
    EXPECT_TRUE (toggle->getClickingTogglesState());
    EXPECT_EQ (toggle->getRadioGroupId(), 7);
    EXPECT_EQ (toggle->findColour (juce::TextButton::buttonColourId), juce::Colours::black);
    // triggerClick only posts the click as a message, so the count stays 0 until the pending
    // messages have run.
    toggle->triggerClick();
    runPendingMessages();
    EXPECT_EQ (clicks.count, 1);

    std::unique_ptr<juce::HyperlinkButton> link (panel.addHyperlink (nullptr, "web", "Open"));
    // A link without a well-formed URL is still created and attached, as the loop at the end
    // checks.
    EXPECT_FALSE (link->getURL().isWellFormed());

    // With these flags the editor comes out read-only, disabled and multi-line, but it still holds
    // its text.
    std::unique_ptr<juce::TextEditor> readOnly (panel.addTextEditor ("text", 14, "tip", false, true));
    EXPECT_TRUE (readOnly->isReadOnly());
    EXPECT_FALSE (readOnly->isEnabled());
    EXPECT_TRUE (readOnly->isMultiLine());
    EXPECT_EQ (readOnly->getText(), "text");
    EXPECT_EQ (readOnly->findColour (juce::TextEditor::textColourId), juce::Colour (0xff202020));

    std::unique_ptr<juce::ComboBox> box (panel.addComboBox (nullptr, ""));
    EXPECT_FALSE (box->isOpaque());
    EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), juce::Colours::white);

    // The casts give the list one element type; from pointers to different widget classes it could
    // not be deduced.
    for (juce::Component* child :
         {(juce::Component*) label.get(), (juce::Component*) toggle.get(), (juce::Component*) link.get(),
          (juce::Component*) readOnly.get(), (juce::Component*) box.get()})
    {
        EXPECT_EQ (child->getParentComponent(), &panel);
        EXPECT_TRUE (child->isVisible());
    }
}

TEST (KVComponent, FactoriesGiveTheirWidgetsTheIdTestsFindThemBy)
{
    KVComponent outer (nullptr);
    KVComponent panel (nullptr);
    outer.addAndMakeVisible (panel);
    std::unique_ptr<juce::TextButton> toggle (panel.addToggleButton (nullptr, "On", 3, "", "power"));
    std::unique_ptr<juce::ComboBox> box (panel.addComboBox (nullptr, "", "tuning"));
    std::unique_ptr<juce::Label> unnamed (panel.addLabel ("Gain", ""));

    // findChildWithID looks at direct children only, so this asks the panel itself; the searches
    // below start one level higher.
    EXPECT_EQ (panel.findChildWithID ("power"), toggle.get());
    EXPECT_EQ (findControl<juce::TextButton> (outer, "power"), toggle.get()); // at any depth
    EXPECT_EQ (findControl<juce::ComboBox> (outer, "tuning"), box.get());
    // The ID exists but belongs to a combo box, so asking for a slider gives null and not a
    // wrongly cast pointer.
    EXPECT_EQ (findControl<juce::Slider> (outer, "tuning"), nullptr); // of another type
    EXPECT_EQ (findControl (outer, "absent"), nullptr);
    // The ID is an optional last argument; left out, the widget's ID stays empty.
    EXPECT_TRUE (unnamed->getComponentID().isEmpty());
}
