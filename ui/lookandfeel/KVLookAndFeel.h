#pragma once

#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's flat, dark, edition-coloured look for every JUCE widget.

    Buttons are grey halves that turn into the edition's colours while pressed or switched on, slider
    thumbs are discs that show the value, menus and combo boxes are grey, and the typeface names "bebas",
    "prosto", "logo", "helvetica" and "sergoe" resolve to the typefaces packed in the resource archive.
    The main window makes one and sets it as JUCE's default look and feel; everything it does not
    override is drawn as juce::LookAndFeel_V2 draws it.

    Making one also sets ThemeColours::themeColour to the archive's colour A.
*/
class KVLookAndFeel : public juce::LookAndFeel_V2
{
public:
    /** Reads the combo box arrows from resources, which is not owned and must outlive this object. */
    explicit KVLookAndFeel (ResourceArchive* resources);
    ~KVLookAndFeel() override;

    //==============================================================================
    /** The packed typeface for the names above (case ignored), else the platform's. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOver,
                               bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    //==============================================================================
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    /** A menu opens inside the window of the control it belongs to, not in a window of its own.

        On X11 every configure notice the window manager sends for the main window dismisses any menu
        that lives in a window of its own, and the main window gets one whenever its picture is made
        anew after a few idle seconds, at the click that opens a menu. A menu inside the window is
        modal in that same window, so nothing but the user's own input closes it. A parent the
        caller chose is kept; a menu with no target stays on the desktop. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    /** A combo box's menu opens whole where it fits, else as tall as the window and scrolling, with
        the ticked item in view (MenuNavigation). JUCE's own placing puts the ticked item where the box
        stands, which near the end of a long list leaves a strip of a few rows. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    /** Every menu keeps its highlighted item in view and moves with the page keys (MenuNavigation). */
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    //==============================================================================
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Width of the combo box arrow in a box of the given height (0 without an arrow skin). */
    int getComboBoxArrowWidth (int height) const;
    /** The font and the area drawLabel writes a label's text in. A combo box's text stops where its
        field ends, so it never runs under the arrow. */
    static juce::Font getLabelDrawingFont (const juce::Label&);
    juce::Rectangle<int> getLabelTextArea (const juce::Label&) const;
    /** What of area a text drawn in it with font and justification covers, the label's whole height: area
        narrowed to the text's width (rounded up). Whatever checks where a label's text stands reads it here. */
    static juce::Rectangle<int> getTextBounds (juce::Rectangle<int> area, const juce::Font& font,
                                               const juce::String& text, juce::Justification justification);

    //==============================================================================
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    /** The value a linear slider writes on its thumb: a whole number, truncated toward zero. */
    static juce::String getSliderValueText (const juce::Slider&);

    //==============================================================================
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;

private:
    ResourceArchive* resources;
    std::unique_ptr<juce::Drawable> arrowSkin, arrowSkinPressed;
    juce::Typeface::Ptr bebasTypeface, helveticaTypeface, prostoTypeface, logoTypeface;
    juce::Colour colourA, colourB;

    juce::Typeface::Ptr loadPackedTypeface (const juce::String& entryName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVLookAndFeel)
};
