/*
 * Checks how KVLookAndFeel draws and measures JUCE widgets and how NameShortener cuts names,
 * largely by painting into off-screen images and comparing pixels. Small helpers build a widget,
 * attach the look and feel, take a picture and detach it again; tables of rows then name an area
 * and the colour expected there. Tests on the fixture share its look and feel over the packed
 * archive, while the plain ones build their own from an archive that is unusable, absent or of a
 * chosen edition.
 */
#include "support/ui/ProgramLookAndFeelTest.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/lookandfeel/NameShortener.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::Colour colourA (0xff682941); // guitar edition
// In the two-tone widgets below, colourB is expected in the upper half and colourA in the lower
// half. Both are also handed to the hand-made archives.
const juce::Colour colourB (0xffa64165);
const juce::Colour transparent (0x00000000);
const juce::Colour trackColour (0xff303030);
const juce::Colour rotaryFill (0xff20a0ff);

/** Both arrow skins present but empty: an archive the combo box must survive. */
const char* const emptySkin = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"></svg>)";

/** The look and feel over the packed archive, made JUCE's default so fonts resolve through it. */
using KVLookAndFeelTest = ProgramLookAndFeelTest;

// At scale 1 an image pixel is a component pixel, so test areas can be written in the component's
// own coordinates.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// configure runs after the look and feel and the size are set and before the picture is taken, so
// whatever it changes shows in the image. The look and feel is detached while the button still
// exists, so it is never left in use by a dead component.
juce::Image paintButton (KVLookAndFeel& lookAndFeel, const std::function<void (juce::TextButton&)>& configure)
{
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (100, 30);
    configure (button);
    auto image = snapshot (button);
    button.setLookAndFeel (nullptr);
    return image;
}

/** A slider of the given style and size, without its text box, at value in [minimum, maximum]. */
struct TestSlider
{
    juce::Slider slider;

    // The range must be set before the value, because setValue clamps to the current range: under
    // JUCE's default of 0 to 10, -0.5 would become 0. An interval of 0 leaves the range
    // continuous, so 3.9 is not snapped. Track and fill get colours of their own so that a pixel
    // test can tell them apart.
    TestSlider (KVLookAndFeel& lookAndFeel, juce::Slider::SliderStyle style, int width, int height, double minimum,
                double maximum, double value)
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (minimum, maximum, 0.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::backgroundColourId, trackColour);
        slider.setColour (juce::Slider::rotarySliderFillColourId, rotaryFill);
        slider.setSize (width, height);
    }
    ~TestSlider() { slider.setLookAndFeel (nullptr); }
};

// The slider lives only for this call; its destructor detaches the look and feel after the
// snapshot has been taken.
juce::Image paintSlider (KVLookAndFeel& lookAndFeel, juce::Slider::SliderStyle style, int width, int height,
                         double minimum, double maximum, double value, bool enabled = true)
{
    TestSlider test (lookAndFeel, style, width, height, minimum, maximum, value);
    test.slider.setEnabled (enabled);
    return snapshot (test.slider);
}

// Calls drawComboBox directly, so the pressed state is a plain argument and neither a mouse press
// nor the box's text label comes into it. The arrow button is given as the 20 pixels from x = 180
// to the right edge.
juce::Image paintComboBox (KVLookAndFeel& lookAndFeel, bool isButtonDown)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (200, 24);
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    lookAndFeel.drawComboBox (g, 200, 24, isButtonDown, 180, 0, 20, 24, box);
    box.setLookAndFeel (nullptr);
    return image;
}

/** The packed typefaces carry the names they are asked by; the platform's carry the font files' names. */
bool isPackedTypeface (const juce::Typeface& typeface)
{
    // The comparison is case-sensitive, so only the lower-case names count as packed.
    return juce::StringArray{"bebas", "helvetica", "prosto", "logo"}.contains (typeface.getName());
}

// The image starts cleared, so a pixel that paint leaves alone reads as transparent. The "left
// clear" rows rely on this.
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}
} // namespace

TEST_F (KVLookAndFeelTest, WidgetsShowTheirColoursWhereTheyShould)
{
    // Each lambda paints a fresh widget when its row is checked, so no state carries over from one
    // picture of a widget to the next.
    auto& lf = lookAndFeel;
    const auto plain = [&] { return paintButton (lf, [] (juce::TextButton&) {}); };
    const auto pressed = [&]
    { return paintButton (lf, [] (juce::TextButton& b) { b.setState (juce::Button::buttonDown); }); };
    // Differs from onWithoutToggling only in setClickingTogglesState. With it the button is
    // expected in the two theme colours with a frame; without it the same on state gives one flat
    // blue.
    const auto toggledOnClick = [&]
    {
        return paintButton (lf,
                            [] (juce::TextButton& b)
                            {
                                b.setClickingTogglesState (true);
                                b.setToggleState (true, juce::dontSendNotification);
                            });
    };
    const auto onWithoutToggling = [&]
    { return paintButton (lf, [] (juce::TextButton& b) { b.setToggleState (true, juce::dontSendNotification); }); };
    // The two greens expected below differ by a factor of 0.8, with fractions cut: 96, 183, 64 in
    // the upper half against 76, 146, 51 in the lower.
    const auto green = [&]
    {
        return paintButton (lf, [] (juce::TextButton& b)
                            { b.setColour (juce::TextButton::buttonColourId, juce::Colours::green); });
    };
    const auto disabled = [&] { return paintButton (lf, [] (juce::TextButton& b) { b.setEnabled (false); }); };
    // Thumb centre at x = 100 (value 0 of -10..10 over 12..188) and y = 100 (5 of 0..10 over 12..188).
    const auto horizontal = [&] { return paintSlider (lf, juce::Slider::LinearHorizontal, 200, 24, -10, 10, 0); };
    // The same geometry as horizontal, so the same thumb pixels can be compared: only the greys
    // replace the theme colours.
    const auto horizontalDisabled = [&]
    { return paintSlider (lf, juce::Slider::LinearHorizontal, 200, 24, -10, 10, 0, false); };
    const auto vertical = [&] { return paintSlider (lf, juce::Slider::LinearVertical, 24, 200, 0, 10, 5); };
    // Radius 12: the small knob, pointing straight up at half range; radius 28: the arcs.
    const auto smallRotary = [&] { return paintSlider (lf, juce::Slider::RotaryVerticalDrag, 28, 28, 0, 1, 0.5); };
    // The pixel checked at (6, 29) lies about 24 to the left of the centre of this 60-pixel knob,
    // on its arc. At minimum the value arc has not reached it and the dark grey range shows; at
    // maximum the value arc covers it with the fill colour.
    const auto bigRotaryAtMinimum = [&] { return paintSlider (lf, juce::Slider::RotaryVerticalDrag, 60, 60, 0, 1, 0); };
    const auto bigRotaryAtMaximum = [&] { return paintSlider (lf, juce::Slider::RotaryVerticalDrag, 60, 60, 0, 1, 1); };
    const auto comboBox = [&] { return paintComboBox (lf, false); };
    const auto comboBoxPressed = [&] { return paintComboBox (lf, true); };
    // Neither arrow file is in this archive. The area checked, x = 150 to 197, crosses the place
    // where the normal box leaves a gap and draws its arrow, so the body colour must run on
    // unbroken there. The locals are destroyed in reverse order: look and feel first, then the
    // archive, then the zip bytes it was built from.
    const auto comboBoxWithoutSkins = [&]
    {
        const auto zip = makeZipArchive ({{"readme.txt", "no skins here"}});
        ResourceArchive bare (zip.getData(), zip.getSize(), colourA, colourB);
        KVLookAndFeel bareLookAndFeel (&bare);
        return paintComboBox (bareLookAndFeel, true);
    };
    // Here the files exist but contain no shapes, which is a separate case from files that are not
    // found. The outcome must be the same unbroken body.
    const auto comboBoxWithEmptySkins = [&]
    {
        const auto zip = makeZipArchive ({{"downarrow_normal.svg", emptySkin}, {"downarrow_down.svg", emptySkin}});
        ResourceArchive bare (zip.getData(), zip.getSize(), colourA, colourB);
        KVLookAndFeel bareLookAndFeel (&bare);
        return paintComboBox (bareLookAndFeel, false);
    };
    const auto popupMenu = [&]
    { return paintInto (100, 50, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 100, 50); }); };
    // Columns of 80 and 60 pixels end at x = 80 and x = 140, so their separators are looked for in
    // the last pixel column of each, 79 and 139.
    const auto tableHeader = [&]
    {
        juce::TableHeaderComponent header;
        header.addColumn ("", 1, 80);
        header.addColumn ("", 2, 60);
        header.setSize (200, 24);
        return paintInto (200, 24, [&] (juce::Graphics& g) { lf.drawTableHeaderBackground (g, header); });
    };
    // A label is painted whole through snapshot. It has no text, so its background is all there is
    // to compare.
    const auto label = [&]
    {
        juce::Label l;
        l.setLookAndFeel (&lf);
        l.setColour (juce::Label::backgroundColourId, juce::Colour (0xff123456));
        l.setSize (80, 20);
        auto image = snapshot (l);
        l.setLookAndFeel (nullptr);
        return image;
    };

    struct Row
    {
        const char* what;
        std::function<juce::Image()> paint;
        // x, y, width and height in image pixels, chosen to lie clear of edges and blends unless
        // the edge itself is being tested.
        juce::Rectangle<int> area;
        juce::Colour expected;
    };
    // For the 30-pixel button, rows 3 to 12 and 17 to 26 sit on either side of the middle at 15,
    // and row 29 is the very last one. Rows for the same widget use the same picture function with
    // different areas, so a change in geometry shows up as a named row failing.
    const Row rows[] = {
        {"plain button, upper half", plain, {5, 3, 90, 10}, juce::Colour (0xff858585)},
        {"plain button, lower half", plain, {5, 17, 90, 10}, juce::Colour (102, 102, 102)},
        {"plain button, last row left clear", plain, {10, 29, 80, 1}, transparent},
        {"pressed button, upper half", pressed, {5, 3, 90, 10}, colourB},
        {"pressed button, lower half", pressed, {5, 17, 90, 10}, colourA},
        {"toggled-on button, upper half", toggledOnClick, {5, 3, 90, 10}, colourB},
        {"toggled-on button, lower half", toggledOnClick, {5, 17, 90, 10}, colourA},
        {"toggled-on button, framed", toggledOnClick, {10, 0, 80, 1}, colourB.brighter (0.8f)},
        {"pressed button, not framed", pressed, {10, 0, 80, 1}, colourB},
        {"on button that does not toggle on click", onWithoutToggling, {5, 3, 90, 24}, juce::Colour (0xff4444ff)},
        {"green button, upper half", green, {5, 3, 90, 10}, juce::Colour (96, 183, 64)},
        {"green button, lower half", green, {5, 17, 90, 10}, juce::Colour (76, 146, 51)},
        {"disabled button, one colour", disabled, {5, 3, 90, 24}, juce::Colour (0xff858585)},
        {"horizontal slider, track", horizontal, {20, 10, 10, 4}, trackColour},
        {"horizontal slider, above the track", horizontal, {20, 2, 10, 4}, transparent},
        {"horizontal slider, thumb upper half", horizontal, {92, 6, 2, 2}, colourB},
        {"horizontal slider, thumb lower half", horizontal, {92, 16, 2, 2}, colourA},
        {"disabled slider, thumb upper half", horizontalDisabled, {92, 6, 2, 2}, juce::Colours::grey},
        {"disabled slider, thumb lower half", horizontalDisabled, {92, 16, 2, 2}, juce::Colours::darkgrey},
        {"vertical slider, track", vertical, {10, 30, 4, 10}, trackColour},
        {"vertical slider, thumb", vertical, {3, 98, 2, 4}, colourA},
        {"small rotary, ring", smallRotary, {13, 23, 2, 1}, rotaryFill},
        {"small rotary, inside the ring", smallRotary, {14, 18, 1, 1}, transparent},
        {"small rotary, no arc", smallRotary, {5, 22, 1, 1}, transparent},
        {"rotary at minimum, range arc", bigRotaryAtMinimum, {6, 29, 1, 1}, juce::Colours::darkgrey},
        {"rotary at maximum, value arc", bigRotaryAtMaximum, {6, 29, 1, 1}, rotaryFill},
        {"combo box, body", comboBox, {150, 5, 10, 10}, juce::Colour (0xff555555)},
        {"combo box, last row left clear", comboBox, {50, 23, 10, 1}, transparent},
        {"combo box, gap before the arrow", comboBox, {174, 8, 2, 8}, transparent},
        {"combo box, arrow", comboBox, {178, 3, 2, 2}, juce::Colour (0xff2e2e2e)},
        {"combo box pressed, arrow upper half", comboBoxPressed, {178, 3, 2, 2}, colourB},
        {"combo box pressed, arrow lower half", comboBoxPressed, {178, 19, 2, 2}, colourA},
        {"combo box without arrow skins", comboBoxWithoutSkins, {150, 5, 48, 10}, juce::Colour (0xff555555)},
        {"combo box with empty arrow skins", comboBoxWithEmptySkins, {150, 5, 48, 10}, juce::Colour (0xff555555)},
        {"popup menu, first row left clear", popupMenu, {10, 0, 80, 1}, transparent},
        {"popup menu, body", popupMenu, {10, 10, 80, 30}, juce::Colour (0xe6666666)},
        {"table header, upper half", tableHeader, {40, 2, 10, 4}, juce::Colours::white},
        {"table header, bottom line", tableHeader, {40, 23, 10, 1}, juce::Colour (204, 204, 204)},
        {"table header, first separator", tableHeader, {79, 2, 1, 8}, juce::Colour (204, 204, 204)},
        {"table header, second separator", tableHeader, {139, 2, 1, 8}, juce::Colour (204, 204, 204)},
        {"label, background", label, {2, 2, 10, 10}, juce::Colour (0xff123456)},
    };
    // An empty description means that the area matched. EXPECT rather than ASSERT lets the
    // remaining rows run after a failure, and row.what tells which one it was.
    for (auto& row : rows)
        EXPECT_EQ (describeMismatches (row.paint(), row.area, row.expected), "") << row.what;
}

TEST_F (KVLookAndFeelTest, ATickedBoxShowsALightCentreAnUntickedOneDoesNot)
{
    // The ticked state is passed to drawTickBox as an argument; the toggle itself is never
    // switched on. The limits 0.8 and 0.7 leave a band between them, so the two states must differ
    // clearly and not just by a shade.
    const auto centreBrightness = [this] (bool ticked)
    {
        juce::ToggleButton toggle;
        const auto image = paintInto (
            20, 20,
            [&] (juce::Graphics& g) { lookAndFeel.drawTickBox (g, toggle, 0, 0, 20, 20, ticked, true, false, false); });
        return image.getPixelAt (7, 10).getBrightness();
    };
    EXPECT_GT (centreBrightness (true), 0.8f);
    EXPECT_LT (centreBrightness (false), 0.7f);
}

TEST_F (KVLookAndFeelTest, SlidersShowTheirValueTruncatedToAWholeNumber)
{
    struct Row
    {
        juce::Slider::SliderStyle style;
        // The value is painted beside shownAs, and looksTheSame says whether the two pictures
        // should be identical.
        double value, shownAs;
        bool looksTheSame;
    };
    // The pairs pin down truncation towards zero. 3.9 must look like 3 and not like 4, which rules
    // out rounding to nearest; -0.5 must look like 0 and not like -1, which rules out rounding
    // down.
    const Row rows[] = {
        {juce::Slider::LinearHorizontal, 3.9, 3.0, true},  {juce::Slider::LinearHorizontal, -0.5, 0.0, true},
        {juce::Slider::LinearHorizontal, 3.9, 4.0, false}, {juce::Slider::LinearVertical, 3.9, 3.0, true},
        {juce::Slider::LinearVertical, -0.5, -1.0, false},
    };
    // The thumb is painted at one position for both values, so only the written number can differ.
    const auto paintAt = [this] (juce::Slider::SliderStyle style, double value)
    {
        // The long side is 200 in both orientations, so the fixed thumb position of 100 falls
        // halfway along either.
        const bool horizontal = style == juce::Slider::LinearHorizontal;
        const int width = horizontal ? 200 : 30, height = horizontal ? 30 : 200;
        TestSlider test (lookAndFeel, style, width, height, -10, 10, value);
        return paintInto (
            width, height,
            [&] (juce::Graphics& g)
            { lookAndFeel.drawLinearSlider (g, 0, 0, width, height, 100.0f, 0.0f, 200.0f, style, test.slider); });
    };
    for (auto& row : rows)
        EXPECT_EQ (haveSamePixels (paintAt (row.style, row.value), paintAt (row.style, row.shownAs)), row.looksTheSame)
            << row.value << " against " << row.shownAs;
}

TEST_F (KVLookAndFeelTest, MenuItemsComboTextAndThumbsHaveTheirSizes)
{
    struct Separator
    {
        int standardHeight, expectedHeight;
    };
    // Separators take half the standard height, with the fraction dropped: 24 gives 12 and 17
    // gives 8. Zero and the negative height -3 both give 10.
    for (auto [standardHeight, expectedHeight] :
         {Separator{0, 10}, Separator{24, 12}, Separator{17, 8}, Separator{-3, 10}})
    {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize ({}, true, standardHeight, width, height);
        EXPECT_EQ (width, 50);
        EXPECT_EQ (height, expectedHeight) << "standard height " << standardHeight;
    }
    // A real item is 20 high although the standard height passed is 24, and it is exactly as wide
    // as its text.
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ("Settings", false, 24, width, height);
    EXPECT_EQ (height, 20);
    EXPECT_EQ (width, lookAndFeel.getPopupMenuFont().getStringWidth ("Settings"));
    // Without this the width check above could pass with both sides zero, as when the font
    // measures nothing.
    EXPECT_GT (width, 0);

    // The text runs from x = 1 to 3 pixels past the start of the 24-pixel arrow square.
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (200, 24);
    juce::Label* label = nullptr;
    // The text label is a child of the box and is found by its type. Had there been several, the
    // last would be taken.
    for (auto* child : box.getChildren())
        if (auto* asLabel = dynamic_cast<juce::Label*> (child))
            label = asLabel;
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 0, 179, 24));
    EXPECT_EQ (label->getFont().getTypefaceName(), "bebas");
    box.setLookAndFeel (nullptr);

    TestSlider horizontal (lookAndFeel, juce::Slider::LinearHorizontal, 200, 26, 0, 1, 0);
    TestSlider vertical (lookAndFeel, juce::Slider::LinearVertical, 30, 200, 0, 1, 0);
    TestSlider rotary (lookAndFeel, juce::Slider::Rotary, 40, 40, 0, 1, 0);
    // A linear thumb's radius is half the slider's thickness: 26 high gives 13 and 30 wide gives
    // 15. For a rotary slider the result must equal the base class's, which the qualified call
    // reaches without going through the override.
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (horizontal.slider), 13);
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (vertical.slider), 15);
    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (rotary.slider),
               lookAndFeel.juce::LookAndFeel_V2::getSliderThumbRadius (rotary.slider));

    juce::TextButton button;
    const auto font = lookAndFeel.getTextButtonFont (button, 30);
    EXPECT_EQ (font.getTypefaceName(), "bebas");
    EXPECT_FLOAT_EQ (font.getHeight(), 27.0f);
}

TEST_F (KVLookAndFeelTest, TypefaceNamesResolveToThePackedTypefacesOnce)
{
    struct Row
    {
        const char* asked;
        const char* packedName;
    };
    // Asked names are matched without regard to case, and "sergoe" is an alias that ends at
    // helvetica.
    const Row rows[] = {{"Bebas", "bebas"}, {"bebas", "bebas"},         {"PROSTO", "prosto"},
                        {"logo", "logo"},   {"Helvetica", "helvetica"}, {"sergoe", "helvetica"}};
    for (auto& row : rows)
    {
        const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (row.asked, 20.0f, juce::Font::plain));
        ASSERT_TRUE (isPackedTypeface (*typeface)) << row.asked;
        EXPECT_EQ (typeface->getName(), row.packedName);
        // Size, style and spelling all differ from the first request, yet the same object must
        // come back. Comparing pointers shows that a typeface is made once and then reused.
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (row.packedName, 12.0f, juce::Font::bold)).get(),
                   typeface.get())
            << row.asked;
    }

    // A name outside the packed set must still yield a usable typeface, and not one of the packed
    // ones.
    const auto platform = lookAndFeel.getTypefaceForFont (juce::Font ("Arial", 20.0f, juce::Font::plain));
    ASSERT_NE (platform, nullptr);
    EXPECT_FALSE (isPackedTypeface (*platform)) << platform->getName();

    // The packed typefaces draw text, each its own way.
    const auto paintText = [] (const char* typefaceName)
    {
        return paintInto (120, 30,
                          [&] (juce::Graphics& g)
                          {
                              g.setColour (juce::Colours::black);
                              g.setFont (juce::Font (typefaceName, 24.0f, juce::Font::plain));
                              g.drawText ("Korvane", 0, 0, 120, 30, juce::Justification::centred, false);
                          });
    };
    const auto bebasText = paintText ("bebas");
    // The bebas picture must not be wholly transparent. Otherwise the two comparisons below could
    // pass merely because one typeface drew nothing.
    EXPECT_NE (describeMismatches (bebasText, bebasText.getBounds(), transparent), "");
    EXPECT_FALSE (haveSamePixels (bebasText, paintText ("logo")));
    EXPECT_FALSE (haveSamePixels (bebasText, paintText ("prosto")));
}

// The archive covers two failures at once: the bebas file is there but its bytes are no font, and
// nothing is there for logo. Both names must give a platform typeface, and the same one when asked
// again at another size. The suite has its own name because GoogleTest does not allow TEST and
// TEST_F to be mixed in one suite.
TEST (KVLookAndFeel, AnArchiveWithoutTypefacesFallsBackToThePlatformTypeface)
{
    const auto zip = makeZipArchive ({{"bebasneue.font", "not a typeface"}});
    ResourceArchive archive (zip.getData(), zip.getSize(), colourA, colourB);
    KVLookAndFeel lookAndFeel (&archive);

    for (auto* name : {"bebas", "logo"})
    {
        const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (name, 20.0f, juce::Font::plain));
        ASSERT_NE (typeface, nullptr) << name;
        EXPECT_FALSE (isPackedTypeface (*typeface)) << name;
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (name, 10.0f, juce::Font::plain)).get(), typeface.get());
    }

    // A null archive is accepted as well, and a font request still returns a typeface.
    KVLookAndFeel withoutArchive (nullptr);
    EXPECT_NE (withoutArchive.getTypefaceForFont (juce::Font ("bebas", 20.0f, juce::Font::plain)), nullptr);
}

TEST (KVLookAndFeel, MakingOneSetsTheThemeColourOfItsEdition)
{
    // The theme colour is global, so the second round also shows that a new look and feel replaces
    // the colour set by the one before it. The text highlight is that colour at 0.3 opacity, while
    // the combo box background is the same grey in both editions.
    for (int edition : {20, 10})
    {
        auto archive = openPackedArchive (edition);
        KVLookAndFeel lookAndFeel (archive.get());
        EXPECT_EQ (ThemeColours::themeColour, getEditionColour (edition, 1.0f));
        EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId),
                   getEditionColour (edition, 1.0f).withAlpha (0.3f));
        EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff555555));
    }
}

TEST_F (KVLookAndFeelTest, AClosedListShortensANameBeforeTheSuffixThatTellsTwinsApart)
{
    const juce::Font font ("bebas", 24.0f, juce::Font::plain);
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String twin = "Simple amplifier (LADSPA)";
    // At 70 percent of its full width the name must be cut, yet there is still room for part of
    // it, the ellipsis and the suffix.
    const float narrow = font.getStringWidthFloat (twin) * 0.7f;

    const auto shortened = NameShortener::shorten (twin, {}, font, narrow);
    EXPECT_TRUE (shortened.startsWith ("Simple")) << shortened;
    EXPECT_TRUE (shortened.endsWith (ellipsis + " (LADSPA)")) << shortened;
    EXPECT_LE (font.getStringWidthFloat (shortened), narrow);
    // Fitting alone would also be met by cutting far too much. With one more letter the result
    // must pass 80 percent of the width, so most of the room is used.
    EXPECT_GT (font.getStringWidthFloat (shortened + "x"), narrow * 0.8f) << "no more is cut than needed";

    struct Case
    {
        juce::String text;
        float width;
    };
    // Three cases in which shorten must hand the text back unchanged. The first is given exactly
    // its own width, so an exact fit counts as fitting; the last has room for the suffix but none
    // for the ellipsis and a piece of the name.
    for (const auto& c : {Case{twin, font.getStringWidthFloat (twin)},         // it fits
                          Case{"Simple amplifier", 40.0f},                     // no suffix: JUCE's ellipsis
                          Case{twin, font.getStringWidthFloat (" (LADSPA)")}}) // not even the suffix fits
        EXPECT_EQ (NameShortener::shorten (c.text, {}, font, c.width), c.text) << c.text << " " << c.width;

    // The closed box draws the shortened name: as it draws that name given whole.
    const auto paintClosedBox = [this] (const juce::String& text)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (150, 24);
        box.addItem (text, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        auto image = snapshot (box);
        box.setLookAndFeel (nullptr);
        return image;
    };
    // This box has the same size as the one in paintClosedBox, so its label gives the font and
    // text width that apply when the name is drawn. The expected name is worked out from those and
    // not from a guessed width.
    juce::ComboBox measure;
    measure.setLookAndFeel (&lookAndFeel);
    measure.setSize (150, 24);
    juce::Label* label = nullptr;
    for (auto* child : measure.getChildren())
        if (auto* asLabel = dynamic_cast<juce::Label*> (child))
            label = asLabel;
    ASSERT_NE (label, nullptr);
    const auto fitted = NameShortener::shorten (twin, {}, KVLookAndFeel::getLabelDrawingFont (*label),
                                                (float) lookAndFeel.getLabelTextArea (*label).getWidth());
    measure.setLookAndFeel (nullptr);
    // If the name had fitted whole, fitted would equal twin and the pixel comparison would prove
    // nothing.
    ASSERT_TRUE (fitted.endsWith (ellipsis + " (LADSPA)")) << fitted;
    // The already shortened name fits and is drawn unchanged, so it serves as the reference
    // picture for the full one.
    const auto drawn = paintClosedBox (twin), expected = paintClosedBox (fitted);
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            ASSERT_EQ (drawn.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << "," << y;
}
