#pragma once

#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ScalableSVG;
class KVSelectionList;
class KVSelectionListListener;
class KVList;
class KVListListener;
class KVSlider;
class KVMeterSlider;
class KVHeaderComponent;
class KVHeaderListener;

/** The border of a title label (section headers, row titles, the device settings' titles): none at the
    sides, so titles start at their column's edge and use the column's whole width. */
inline const juce::BorderSize<int> titleLabelBorder{1, 0, 1, 0};

/** The base of every panel: it knows the resource archive, can paint itself as a rounded grey card, and
    builds the program's styled child widgets.

    Each factory creates the widget, styles it, adds it as a visible child and returns it; the caller
    owns it and deletes it (this base keeps no list). A null listener adds none. The last argument, when
    given, becomes the widget's component id, by which tests and the help find the control
    (`findChildWithID` on its parent).
    @code
    okButton.reset (addTextButton (this, "OK", "Apply the settings")); // this page listens
    @endcode
*/
class KVComponent : public juce::Component
{
public:
    explicit KVComponent (ResourceArchive* resources, bool drawBackground = false);

    void paint (juce::Graphics& g) override;

    /** Opens the page's interactive help; a panel without help does nothing. */
    virtual void showHelp() {}
    /** Whether showHelp opens a tour; the main screen offers its help button on an external page only then. */
    virtual bool hasHelp() const { return false; }

    ResourceArchive* getResources() const noexcept { return resources; }

    //==============================================================================
    ScalableSVG* addSVG (const juce::String& name, const juce::String& componentID = {});
    juce::Label* addLabel (const juce::String& text, const juce::String& tooltip,
                           const juce::String& typefaceName = "bebas", const juce::String& componentID = {});
    juce::TextButton* addTextButton (juce::Button::Listener* listener, const juce::String& text,
                                     const juce::String& tooltip, const juce::String& componentID = {});
    juce::TextButton* addToggleButton (juce::Button::Listener* listener, const juce::String& text, int radioGroupId,
                                       const juce::String& tooltip, const juce::String& componentID = {});
    juce::HyperlinkButton* addHyperlink (juce::Button::Listener* listener, const juce::String& text,
                                         const juce::String& tooltip, const juce::String& componentID = {});
    juce::ComboBox* addComboBox (juce::ComboBox::Listener* listener, const juce::String& tooltip,
                                 const juce::String& componentID = {});
    KVSelectionList* addSelectionList (KVSelectionListListener* listener, const juce::String& tooltip,
                                       const juce::String& componentID = {});
    KVList* addList (KVListListener* listener, const juce::String& tooltip, const juce::String& componentID = {});
    KVSlider* addSlider (juce::Slider::Listener* listener, double minimum, double maximum, double step,
                         const juce::String& tooltip, bool withStepButtons, const juce::String& componentID = {});
    /** A slider whose range its parameter attachment sets. */
    KVSlider* addSlider (const juce::String& tooltip, bool withStepButtons, const juce::String& componentID = {});
    KVMeterSlider* addMeterSlider (juce::Slider::Listener* listener, const juce::String& tooltip,
                                   const juce::String& componentID = {});
    /** A section's header, under the id "header" unless another is given. */
    KVHeaderComponent* addHeader (const juce::String& title, KVHeaderListener* listener,
                                  const juce::String& componentID = "header");
    juce::TextEditor* addTextEditor (const juce::String& text, int fontHeight, const juce::String& tooltip,
                                     bool editable, bool multiLine, const juce::String& componentID = {});
    juce::ImageComponent* addImage (const juce::Image& image, const juce::String& tooltip,
                                    const juce::String& componentID = {});

protected:
    ResourceArchive* resources;
    bool drawBackground;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVComponent)
};

//==============================================================================
/** A DrawableButton named name that stretches the skins base + "_normal" (normal and over) and
    base + "_down" over itself, told to listener and added to parent as a visible child; the button keeps
    its own copies of the pictures and the caller owns it. */
juce::DrawableButton* addArrowButton (juce::Component& parent, juce::Button::Listener* listener,
                                      ResourceArchive* resources, const juce::String& name, const juce::String& base);

/** The arrow width and the gap of a widget height high whose arrows keep the proportions of
    leftarrow_normal: A truncated, G = 0.1 height rounded halves to even. A zero-height picture gives 0. */
struct ArrowLayout
{
    int arrowWidth = 0;
    int gap = 0;

    static ArrowLayout forHeight (const juce::DrawableButton* arrow, int height);
};
