/*
 * Draws the program's buttons, menus, combo boxes, labels, sliders and table headers in the two
 * colours and with the arrow skins of a ResourceArchive. The constructor loads the skins and fills
 * the colour table that the drawing methods and the toolkit look up later, while typefaces are
 * unpacked on first use and kept per instance. Measuring and drawing share helpers, so the arrow
 * width that shapes a combo box's field also limits its label's text. Cases without a style of
 * their own fall through to LookAndFeel_V2.
 */
#include "ui/lookandfeel/KVLookAndFeel.h"

#include "ui/lookandfeel/MenuNavigation.h"
#include "ui/lookandfeel/NameShortener.h"

#include <vector>

namespace
{
/** The program's own green, used for buttons coloured juce::Colours::green. */
const juce::Colour programGreen ((juce::uint8) 96, (juce::uint8) 183, (juce::uint8) 64);
// The first byte is alpha, so this is a mid grey at about half opacity and the background shows
// through.
const juce::Colour disabledRotaryColour (0x80808080);

/** The packed typeface entries by the typeface name a font asks for (compared ignoring case). */
struct PackedTypeface
{
    const char* typefaceName;
    const char* entryName;
    // A pointer to member, so one static table can serve all instances while each instance keeps
    // its own loaded typefaces.
    juce::Typeface::Ptr KVLookAndFeel::*cache;
};

/** Width of a skin drawn at height, keeping its proportions; 0 for a missing or empty skin. */
int widthKeepingAspect (const juce::Drawable* skin, int height)
{
    if (skin == nullptr)
        return 0;
    const auto bounds = skin->getDrawableBounds();
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return 0;
    // A skin of 30 by 40 drawn at height 20 gives 20 * 30 / 40 = 15. The checks above keep the
    // division away from zero.
    return juce::roundToInt ((float) height * bounds.getWidth() / bounds.getHeight());
}

/** Calls fill with the colour set and the drawing clipped to clip (one half of a two-tone shape). */
template <typename Fill>
void fillClipped (juce::Graphics& g, juce::Rectangle<int> clip, juce::Colour colour, Fill&& fill)
{
    // Restores the previous clip and colour when the call ends, so the second half of a shape is
    // not limited by the clip of the first.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    g.setColour (colour);
    fill();
}

/** The slider's value text in white, centred in area. */
void drawSliderValue (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<int> area, float fontHeight)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (ThemeColours::defaultTypefaceName, fontHeight, juce::Font::plain));
    g.drawText (KVLookAndFeel::getSliderValueText (slider), area, juce::Justification::centred, false);
}

/** The sliders draw their value themselves, so their own text box goes. */
void removeSliderTextBox (juce::Slider& slider)
{
    // This runs during painting, and changing the text box style makes the slider rebuild and
    // repaint itself. The test lets that happen once; afterwards the box is gone and read-only,
    // and later paints skip the call.
    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox || slider.isTextBoxEditable())
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, slider.getTextBoxWidth(), slider.getTextBoxHeight());
}
} // namespace

//==============================================================================
KVLookAndFeel::KVLookAndFeel (ResourceArchive* archive)
    : resources (archive)
    , arrowSkin (loadSVG (archive, "downarrow_normal"))
    , arrowSkinPressed (loadSVG (archive, "downarrow_down"))
    , colourA (archive != nullptr ? archive->getColourA() : juce::Colour())
    , colourB (archive != nullptr ? archive->getColourB() : juce::Colour())
{
    // ThemeColours::themeColour is shared by the whole program, so the look and feel constructed
    // last decides it. It has to be set before the table below, whose text highlight is derived
    // from it.
    ThemeColours::themeColour = colourA;

    // Built per construction rather than once per process, so the highlight follows this archive's edition.
    const std::pair<int, juce::Colour> colours[] = {
        {juce::TextButton::buttonColourId, juce::Colour (0xff000000)},
        {juce::TextButton::buttonOnColourId, juce::Colour (0xff4444ff)},
        {juce::TextButton::textColourOnId, juce::Colour (0xff000000)},
        {juce::TextButton::textColourOffId, juce::Colour (0xff000000)},
        {juce::PopupMenu::backgroundColourId, juce::Colour (0xe6666666)},
        {juce::PopupMenu::textColourId, juce::Colour (0xffffffff)},
        {juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff)},
        {juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff)},
        {juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff333333)},
        {juce::ComboBox::backgroundColourId, juce::Colour (0xff555555)},
        {juce::ComboBox::textColourId, juce::Colour (0xffffffff)},
        {juce::TooltipWindow::backgroundColourId, juce::Colour (0xffffffff)},
        {juce::TooltipWindow::textColourId, juce::Colour (0xff000000)},
        {juce::TooltipWindow::outlineColourId, juce::Colour (0x4c000000)},
        {juce::AlertWindow::backgroundColourId, juce::Colour (0xffededed)},
        {juce::AlertWindow::textColourId, juce::Colour (0xff000000)},
        {juce::AlertWindow::outlineColourId, juce::Colour (0xff000000)},
        {juce::ListBox::backgroundColourId, juce::Colour (0x00000000)},
        {juce::TextEditor::outlineColourId, juce::Colour (0xe6666666)},
        {juce::TextEditor::focusedOutlineColourId, juce::Colour (0xe6666666)},
        {juce::TextEditor::highlightColourId, ThemeColours::themeColour.withAlpha (0.3f)},
    };
    for (auto& [id, colour] : colours)
        setColour (id, colour);
}

KVLookAndFeel::~KVLookAndFeel() = default;

//==============================================================================
juce::Typeface::Ptr KVLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Two of the names lead to the same entry and the same cache member, so that typeface is
    // decoded once for both.
    static const PackedTypeface packedTypefaces[] = {
        {"bebas", "bebasneue.font", &KVLookAndFeel::bebasTypeface},
        {"prosto", "prosto-one.font", &KVLookAndFeel::prostoTypeface},
        {"logo", "xolonium.font", &KVLookAndFeel::logoTypeface},
        {"helvetica", "helvetica.font", &KVLookAndFeel::helveticaTypeface},
        {"sergoe", "helvetica.font", &KVLookAndFeel::helveticaTypeface},
    };

    const auto name = font.getTypefaceName();
    for (auto& packed : packedTypefaces)
    {
        if (! name.equalsIgnoreCase (packed.typefaceName))
            continue;

        // A reference to this instance's member, so the assignments below fill the cache itself.
        // The platform fallback is stored there as well, which means a missing entry is looked up
        // once and not for each text drawn.
        auto& cached = this->*packed.cache;
        if (cached == nullptr)
            cached = loadPackedTypeface (packed.entryName);
        // An archive without the entry still gives readable text, in the platform's typeface.
        if (cached == nullptr)
            cached = juce::LookAndFeel_V2::getTypefaceForFont (font);
        return cached;
    }
    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}

juce::Typeface::Ptr KVLookAndFeel::loadPackedTypeface (const juce::String& entryName)
{
    // Returns null both for a missing entry and for an unusable one, and getTypefaceForFont treats
    // the two alike.
    auto in = openResourceStream (resources, entryName);
    if (in == nullptr)
        return {};

    // A damaged entry decodes to nothing: no name and no ascent.
    juce::Typeface::Ptr typeface (new juce::CustomTypeface (*in));
    if (typeface->getName().isEmpty() || typeface->getAscent() <= 0.0f)
        return {};
    return typeface;
}

//==============================================================================
void KVLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                          bool /*isMouseOver*/, bool isButtonDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // Exactly juce::Colours::green acts as a marker here: it is swapped for programGreen, and a
    // slightly different green is drawn as given.
    const bool isGreen = background == juce::Colours::green;
    // Lit means held down, or switched on in a button that toggles by clicking. A toggle state set
    // on a button that does not toggle by clicking has no effect here.
    const bool isLit = isButtonDown || (button.getClickingTogglesState() && button.getToggleState());
    const bool isBlack = background == juce::Colour (0xff000000);

    // The order of the tests decides: green wins over lit, so a green button keeps its colours
    // while pressed. Opaque black, the default button colour set in the constructor, stands for a
    // button without a colour of its own and is drawn grey.
    const auto upper = isGreen ? programGreen : isLit ? colourB : ! isBlack ? background : juce::Colour (0xff858585);

    // A disabled button is one flat shape in the upper colour, without the two-tone split or the
    // frame.
    if (! button.isEnabled())
    {
        g.setColour (upper);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
        return;
    }

    const auto lower = isGreen     ? programGreen.darker (0.25f)
                       : isLit     ? colourA
                       : ! isBlack ? background
                                   : juce::Colours::grey.darker (0.25f);

    // The halves overlap by one row so that no gap shows between them. At height 20 this clip
    // covers rows 0 to 10 and the next one rows 10 to 19, so row 10 ends up in the lower colour.
    // The lower shape is one pixel shorter, which leaves the last row unpainted.
    fillClipped (g, {0, 0, width, height / 2 + 1}, upper,
                 [&] { g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f); });
    fillClipped (g, {0, height / 2, width, height / 2}, lower,
                 [&] { g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) (height - 1), 3.0f); });

    // A button that stays on is framed, so it differs from one that is only held down.
    if (! isButtonDown && button.getClickingTogglesState() && button.getToggleState())
    {
        // A line one pixel wide is centred on its path, so the inset of half a pixel puts it
        // exactly on the outermost pixels instead of blurring it over two.
        g.setColour (colourB.brighter (0.8f));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);
    }
}

juce::Font KVLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (ThemeColours::defaultTypefaceName, 0.9f * (float) buttonHeight, juce::Font::plain);
}

void KVLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.isEnabled() ? juce::Colours::white : juce::Colours::lightgrey);
    // A caption too long for its button is cut at the edge, never shortened with an ellipsis.
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                false);
}

void KVLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                 bool isEnabled, bool isMouseOver, bool isButtonDown)
{
    // The sphere sits at the left edge and is centred vertically: a box of 20 by 20 gives a
    // diameter of 14 and a top 3 pixels below y.
    const float diameter = 0.7f * w;
    // Disabled is tested first, so a disabled box does not react to the mouse. Hovering and
    // pressing look the same.
    const float outline = ! isEnabled ? 0.3f : (isButtonDown || isMouseOver) ? 1.1f : 0.5f;
    const float top = y + (h - diameter) / 2.0f;
    drawGlassSphere (g, x, top, diameter, ticked ? ThemeColours::themeColour : juce::Colours::grey, outline);
    // The two colours alone are hard to tell apart on a dark panel: a ticked box also shows a white dot.
    if (ticked)
    {
        // With a diameter of 14 the dot is 5.6 wide and starts 4.2 pixels inside the sphere on
        // each side.
        const float dot = 0.4f * diameter;
        g.setColour (juce::Colours::white.withAlpha (isEnabled ? 0.9f : 0.5f));
        g.fillEllipse (x + (diameter - dot) / 2.0f, top + (diameter - dot) / 2.0f, dot, dot);
    }
}

void KVLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());
    // The outline comes last so that neither the background nor the text can cover it.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

//==============================================================================
void KVLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    // One row is left free at the top and at the bottom, so at height 100 the panel covers rows 1
    // to 98.
    g.fillRoundedRectangle (0.0f, 1.0f, (float) width, (float) (height - 2), 4.0f);
}

juce::Font KVLookAndFeel::getPopupMenuFont()
{
    return juce::Font (ThemeColours::defaultTypefaceName, 20.0f, juce::Font::plain);
}

juce::Component* KVLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;
    // Without an explicit parent the menu goes into the target's window, provided that window is
    // really on the desktop. Null makes the toolkit open the menu as a desktop window of its own.
    if (auto* target = options.getTargetComponent())
        if (auto* window = target->getTopLevelComponent(); window != nullptr && window->isOnDesktop())
            return window;
    return nullptr;
}

juce::PopupMenu::Options KVLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The base class asks for the selected item to be kept in view, which can shift the menu. The
    // id 0 belongs to no selectable item and cancels that request.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label).withItemThatMustBeVisible (0);
}

void KVLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    MenuNavigation::prepare (menuWindow);
}

void KVLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator takes half the standard height, for example 12 of 24, or 10 when no standard
        // height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    // Equal to the font height in getPopupMenuFont, so change both together. The standard height
    // passed in has no influence on ordinary items.
    idealHeight = 20;
    idealWidth = getPopupMenuFont().getStringWidth (text);
}

//==============================================================================
int KVLookAndFeel::getComboBoxArrowWidth (int height) const
{
    // The arrow's proportions come from the pressed skin; without it (or with an empty one) the box is
    // drawn with the normal skin's, and without any arrow at all it takes the whole width.
    auto arrowWidth = widthKeepingAspect (arrowSkinPressed.get(), height);
    // A width of 0 covers both a missing and an empty skin, so one test is enough to move on to
    // the normal skin.
    if (arrowWidth == 0)
        arrowWidth = widthKeepingAspect (arrowSkin.get(), height);
    return arrowWidth;
}

void KVLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int buttonY, int,
                                  int buttonH, juce::ComboBox& box)
{
    // The width does not depend on which skin is showing, so the field keeps its size while the
    // button is pressed.
    const auto arrowWidth = getComboBoxArrowWidth (buttonH);
    const int gap = juce::roundToInt ((float) height / 10.0f);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    // At 200 by 30 with a square arrow skin, the arrow takes 30 and the gap 3, which leaves a
    // field 167 wide. Without an arrow the gap goes as well.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) (width - arrowWidth - (arrowWidth > 0 ? gap : 0)), (float) (height - 1),
                            4.0f);

    auto* arrow = isButtonDown ? arrowSkinPressed.get() : arrowSkin.get();
    // The skin of the current state is stretched to the common arrow width, even when its own
    // proportions differ from those of the other skin.
    if (arrow != nullptr && arrowWidth > 0 && widthKeepingAspect (arrow, buttonH) > 0)
        arrow->drawWithin (
            g,
            juce::Rectangle<float> ((float) (width - arrowWidth), (float) buttonY, (float) arrowWidth, (float) height),
            juce::RectanglePlacement::stretchToFit, 1.0f);
}

juce::Label* KVLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label. The font set here matters for its
    // typeface, because drawLabel derives the height from the label's own bounds.
    auto* label = new juce::Label ({}, {});
    label->setFont (juce::Font (ThemeColours::defaultTypefaceName, (float) box.getHeight(), juce::Font::plain));
    // The field's text starts close to its rounded edge: the box's height in the display face leaves
    // little room before the arrow.
    label->setBorderSize ({1, 2, 1, 2});
    return label;
}

void KVLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box of 200 by 30 gives a label 173 wide. This assumes a roughly square arrow;
    // getLabelTextArea then cuts the text at the real end of the field.
    label.setBounds (1, 0, box.getWidth() - box.getHeight() + 3, box.getHeight());
}

juce::Font KVLookAndFeel::getLabelDrawingFont (const juce::Label& label)
{
    // The typeface is kept, but height and style are not: text fills the label's full height and
    // is drawn plain, even if the label's font is bold.
    return juce::Font (label.getFont().getTypefaceName(), (float) label.getHeight(), juce::Font::plain);
}

juce::Rectangle<int> KVLookAndFeel::getTextBounds (juce::Rectangle<int> area, const juce::Font& font,
                                                   const juce::String& text, juce::Justification justification)
{
    // Rounded up so that the last glyph is not cut by a fraction of a pixel, and limited to the
    // area for text that is too long.
    const int width = juce::jmin (area.getWidth(), (int) std::ceil (font.getStringWidthFloat (text)));
    int x = area.getX();
    // In an area from x 10 with width 100, a text 41 wide starts at 69 when right-aligned, at 60 -
    // 20 = 40 when centred, and at 10 otherwise.
    if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width / 2;
    return {x, area.getY(), width, area.getHeight()};
}

juce::Rectangle<int> KVLookAndFeel::getLabelTextArea (const juce::Label& label) const
{
    const auto border = label.getBorderSize();
    // The top and bottom borders are left out on purpose of the height, which matches the
    // full-height font from getLabelDrawingFont.
    juce::Rectangle<int> area (border.getLeft(), 0, label.getWidth() - border.getLeftAndRight(), label.getHeight());
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
    {
        const int arrowWidth = getComboBoxArrowWidth (box->getHeight());
        const int gap = arrowWidth > 0 ? juce::roundToInt ((float) box->getHeight() / 10.0f) : 0;
        // The field's end in the label's own coordinates, with the same arrow and gap as in
        // drawComboBox. For the box of 200 by 30 and a label at x 1 it is 200 - 30 - 3 - 1 = 166,
        // which is less than the 171 that the borders alone would allow.
        const int fieldEnd = box->getWidth() - arrowWidth - gap - label.getX();
        // The outer limit keeps the width from turning negative when the box is too narrow for any
        // text.
        area.setRight (juce::jmax (area.getX(), juce::jmin (area.getRight(), fieldEnd)));
    }
    return area;
}

void KVLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto font = getLabelDrawingFont (label);
    g.setFont (font);
    g.setColour (label.findColour (juce::Label::textColourId));
    const auto area = getLabelTextArea (label);
    // A closed list's name must read apart from the others of its list (a twin's format suffix, a
    // preset's own words after its bank's name), so it is shortened where it is like them.
    auto text = label.getText();
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
    {
        // One walk through the menu: asking the box for each item's text walks it from the start each time.
        juce::StringArray siblings;
        // The flag makes the walk enter submenus too. Separators, headers and submenu titles carry
        // the id 0 and are skipped, so the list holds the selectable names, normally including the
        // one being shown.
        for (juce::PopupMenu::MenuItemIterator items (*box->getRootMenu(), true); items.next();)
            if (const auto& item = items.getItem(); item.itemID != 0)
                siblings.add (item.text);
        text = NameShortener::shorten (text, siblings, font, (float) area.getWidth());
    }
    // The ellipsis is a last resort for text that is still wider than the area, such as in labels
    // outside a combo box, which are not shortened.
    g.drawText (text, area, label.getJustificationType(), true);
}

//==============================================================================
void KVLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    const auto trackColour = slider.findColour (juce::Slider::backgroundColourId);
    const int position = (int) sliderPos;

    if (style == juce::Slider::LinearVertical)
    {
        removeSliderTextBox (slider);
        // The track is the middle third of the width: a slider 30 wide gets a bar of 10 pixels
        // with 10 free on either side.
        const float third = (float) width / 3.0f;
        g.setColour (trackColour);
        g.fillRoundedRectangle ((float) x + third, (float) y, third, (float) height, 4.0f);

        // A square as wide as the slider, centred on the position: at position 100 and width 30 it
        // spans y 85 to 115. The value is written inside it.
        const juce::Rectangle<int> thumb (x, position - width / 2, width, width);
        g.setColour (colourA);
        g.fillEllipse (thumb.toFloat());
        drawSliderValue (g, slider, thumb, 0.75f * (float) width);
        return;
    }

    if (style == juce::Slider::LinearHorizontal)
    {
        removeSliderTextBox (slider);
        const float third = (float) height / 3.0f;
        g.setColour (trackColour);
        g.fillRoundedRectangle ((float) x, (float) y + third, (float) width, third, 4.0f);

        const int half = height / 2;
        const bool enabled = slider.isEnabled();
        const juce::Rectangle<float> thumb ((float) (position - half), (float) y, (float) height, (float) (height - 1));
        // Both clips are counted from the slider's top edge and not from y, so they split the
        // thumb in the middle when y is 0. The thumb is one pixel shorter than the slider, so at
        // height 21 it still fits into the two halves of 10 rows.
        fillClipped (g, {0, 0, slider.getWidth(), half}, enabled ? colourB : juce::Colours::grey,
                     [&] { g.fillEllipse (thumb); });
        fillClipped (g, {0, half, slider.getWidth(), half}, enabled ? colourA : juce::Colours::darkgrey,
                     [&] { g.fillEllipse (thumb); });
        drawSliderValue (g, slider, {position - half, y, height, height}, 0.75f * (float) height);
        return;
    }

    // Bars and sliders with two or three values arrive here; they are the styles that need the
    // minimum and maximum positions.
    juce::LookAndFeel_V2::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                            slider);
}

void KVLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                      juce::Slider& slider)
{
    // The smaller side decides, less a margin of 2 pixels for the outline: 60 by 50 gives a radius
    // of 23.
    const float radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const float centreX = (float) x + 0.5f * (float) width;
    const float centreY = (float) y + 0.5f * (float) height;
    const float left = centreX - radius;
    const float top = centreY - radius;
    const float diameter = 2.0f * radius;
    // Angles run clockwise from the top. With a range from 1.2 pi to 2.8 pi, a proportion of 0.5
    // gives 2 pi, which points straight up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // Rotation comes before the move, so the pointer shapes are built around the origin, pointing
    // up, and turn about the knob's centre.
    const auto toCentre = juce::AffineTransform::rotation (angle).translated (centreX, centreY);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    constexpr float innerProportion = 0.7f;

    // The larger drawing starts at a smaller side of 30, which gives a radius of 13. At 28 the
    // radius is 12 and the simple knob is drawn.
    if (radius > 12.0f)
    {
        juce::Path range;
        range.addPieSegment (left, top, diameter, diameter, rotaryStartAngle, rotaryEndAngle, innerProportion);
        g.setColour (juce::Colours::darkgrey);
        g.fillPath (range);

        juce::Path value;
        value.addPieSegment (left, top, diameter, diameter, rotaryStartAngle, angle, innerProportion);
        g.setColour (fill);
        g.fillPath (value);

        juce::Path pointer;
        // The tip reaches 0.77 of the radius, just past the ring's inner edge at 0.7, so the
        // pointer touches the value arc. The circle below rounds off the triangle's base, and both
        // use the fill colour still set from the arc.
        pointer.addTriangle (-0.2f * radius, 0.0f, 0.0f, -0.77f * radius, 0.2f * radius, 0.0f);
        pointer.addEllipse (-0.2f * radius, -0.2f * radius, 0.4f * radius, 0.4f * radius);
        g.fillPath (pointer, toCentre);

        range.closeSubPath();
        // In the large knob the outline is what shows the disabled state; the arcs and the pointer
        // keep their colours. It is stroked last, on top of the value arc.
        g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderOutlineColourId)
                                        : disabledRotaryColour);
        g.strokePath (range, juce::PathStrokeType (1.2f));
        return;
    }

    // A knob too small for arcs: a ring with a line from the centre.
    juce::Path knob;
    knob.addEllipse (-0.8f * radius, -0.8f * radius, 1.6f * radius, 1.6f * radius);
    // Turns the circle into a ring outline in place. This has to happen before the line is added,
    // or the line would be stroked as well. At a radius of 10 the ring runs from 7 to 9 and the
    // line is 4 thick.
    juce::PathStrokeType (0.2f * radius).createStrokedPath (knob, knob);
    knob.addLineSegment (juce::Line<float> (0.0f, 0.0f, 0.0f, -radius), 0.4f * radius);
    g.setColour (slider.isEnabled() ? fill : disabledRotaryColour);
    g.fillPath (knob, toCentre);
}

int KVLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // The toolkit insets the slider's travel by this radius, so it has to match the thumbs in
    // drawLinearSlider, which are as large as the slider's short side. A horizontal slider 24 high
    // gives 12.
    switch (slider.getSliderStyle())
    {
    case juce::Slider::LinearHorizontal:
        return juce::roundToInt ((float) slider.getHeight() / 2.0f);
    case juce::Slider::LinearVertical:
        return juce::roundToInt ((float) slider.getWidth() / 2.0f);
    default:
        return juce::LookAndFeel_V2::getSliderThumbRadius (slider);
    }
}

juce::String KVLookAndFeel::getSliderValueText (const juce::Slider& slider)
{
    // The cast drops the fraction towards zero: 2.9 is shown as 2 and -0.5 as 0.
    return juce::String ((int) slider.getValue());
}

//==============================================================================
void KVLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int width = header.getWidth();
    const int height = header.getHeight();

    g.fillAll (juce::Colours::white);
    g.setGradientFill (juce::ColourGradient (juce::Colours::lightgrey, 0.0f, 0.5f * (float) height,
                                             juce::Colours::white, 0.0f, (float) (height - 1), false));
    // The rectangle reaches below the header and is clipped there. The gradient starts light grey
    // at mid height and ends white on the last row, below a plain white upper half.
    g.fillRect (0, height / 2, width, height);

    g.setColour (juce::Colour (0x33000000));
    g.fillRect (0, height - 1, width, 1);
    // Counts visible columns, since getColumnPosition takes an index among those. The vertical
    // lines stop above the bottom line, because two layers of this translucent black would leave
    // darker dots where they cross.
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).getRight() - 1, 0, 1, height - 1);
}
