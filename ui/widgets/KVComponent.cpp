/*
 * Builds the styled child widgets of a panel and paints its optional card background. Nearly every
 * factory follows one path: create the widget, attach the listener, style it, and pass it to
 * addVisible, which names it, adds it to the panel and returns it under its concrete type. Skins
 * and pictures come from the panel's archive pointer, which composite widgets also receive so that
 * they can load their own. The arrow helpers at the end serve widgets that are not necessarily
 * panels, so they take the parent or the button as an argument.
 */
#include "ui/widgets/KVComponent.h"

#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"
#include "ui/widgets/ScalableSVG.h"

#include <cmath>

// The archive pointer is kept but not owned. It may be null, since the free load functions accept
// that.
KVComponent::KVComponent (ResourceArchive* r, bool background)
    : resources (r)
    , drawBackground (background)
{
}

void KVComponent::paint (juce::Graphics& g)
{
    // Without a background nothing is drawn, so the parent shows through between the children.
    if (! drawBackground)
        return;
    g.setColour (ThemeColours::grey);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 10.0f);
}

namespace
{
template <typename WidgetType>
WidgetType* addVisible (juce::Component& parent, WidgetType* widget, const juce::String& componentID)
{
    // The id is set before the widget joins the parent, so the parent's childrenChanged callback
    // can already find it by id. Adding does not transfer ownership: a caller that drops the
    // returned pointer leaks the widget.
    widget->setComponentID (componentID);
    parent.addAndMakeVisible (widget);
    return widget;
}
} // namespace

ScalableSVG* KVComponent::addSVG (const juce::String& name, const juce::String& componentID)
{
    // The widget is created even when the archive or the skin is missing; ScalableSVG's
    // constructor then receives a null drawable.
    return addVisible (*this, new ScalableSVG (loadSVG (resources, name)), componentID);
}

juce::Label* KVComponent::addLabel (const juce::String& text, const juce::String& tooltip,
                                    const juce::String& typefaceName, const juce::String& componentID)
{
    auto* label = new juce::Label ({}, text);
    label->setFont (juce::Font (typefaceName, 30.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colours::darkgrey);
    label->setTooltip (tooltip);
    label->setJustificationType (juce::Justification::centredLeft);
    return addVisible (*this, label, componentID);
}

juce::TextButton* KVComponent::addTextButton (juce::Button::Listener* listener, const juce::String& text,
                                              const juce::String& tooltip, const juce::String& componentID)
{
    auto* button = new juce::TextButton();
    // The button stores only the listener's address, so the listener must outlive the button or
    // remove itself first. This holds for the listeners of the other factories too.
    if (listener != nullptr)
        button->addListener (listener);
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button->setRepaintsOnMouseActivity (false);
    button->setButtonText (text);
    button->setTooltip (tooltip);
    return addVisible (*this, button, componentID);
}

juce::TextButton* KVComponent::addToggleButton (juce::Button::Listener* listener, const juce::String& text,
                                                int radioGroupId, const juce::String& tooltip,
                                                const juce::String& componentID)
{
    auto* button = addTextButton (listener, text, tooltip, componentID);
    button->setClickingTogglesState (true);
    // Group 0 leaves the button an independent on/off toggle. With another id, switching it on
    // switches off the buttons of that group in the same parent, so buttons meant to exclude each
    // other must be made by the same panel.
    button->setRadioGroupId (radioGroupId, juce::sendNotification);
    return button;
}

juce::HyperlinkButton* KVComponent::addHyperlink (juce::Button::Listener* listener, const juce::String& text,
                                                  const juce::String& tooltip, const juce::String& componentID)
{
    // No URL: a click only tells the listener, so nothing here ever launches a browser.
    auto* link = new juce::HyperlinkButton (text, juce::URL());
    if (listener != nullptr)
        link->addListener (listener);
    link->setButtonText (text);
    // Set after construction because HyperlinkButton's constructor fills the tooltip with its URL,
    // which is empty here.
    link->setTooltip (tooltip);
    // False keeps the font at its own height instead of scaling it to the component's.
    link->setFont (juce::Font(), false, juce::Justification::centredLeft);
    return addVisible (*this, link, componentID);
}

juce::ComboBox* KVComponent::addComboBox (juce::ComboBox::Listener* listener, const juce::String& tooltip,
                                          const juce::String& componentID)
{
    auto* box = new juce::ComboBox (juce::String());
    if (listener != nullptr)
        box->addListener (listener);
    box->setColour (juce::ComboBox::textColourId, juce::Colours::white);
    box->setOpaque (false);
    box->setTooltip (tooltip);
    box->setRepaintsOnMouseActivity (false);
    return addVisible (*this, box, componentID);
}

namespace
{
/** Either face-holding list widget, styled the same way. */
template <typename ListType, typename ListenerType>
ListType* addListWidget (juce::Component& parent, ResourceArchive* resources, ListenerType* listener,
                         const juce::String& tooltip, const juce::String& componentID)
{
    // The two list classes take different listener types, so the template lets each call pair a
    // list with its own listener while the styling stays in one place.
    auto* list = new ListType (resources);
    if (listener != nullptr)
        list->addListener (listener);
    list->setRepaintsOnMouseActivity (false);
    list->setTooltip (tooltip);
    return addVisible (parent, list, componentID);
}
} // namespace

KVSelectionList* KVComponent::addSelectionList (KVSelectionListListener* listener, const juce::String& tooltip,
                                                const juce::String& componentID)
{
    return addListWidget<KVSelectionList> (*this, resources, listener, tooltip, componentID);
}

KVList* KVComponent::addList (KVListListener* listener, const juce::String& tooltip, const juce::String& componentID)
{
    return addListWidget<KVList> (*this, resources, listener, tooltip, componentID);
}

KVSlider* KVComponent::addSlider (juce::Slider::Listener* listener, double minimum, double maximum, double step,
                                  const juce::String& tooltip, bool withStepButtons, const juce::String& componentID)
{
    auto* slider = new KVSlider (resources, minimum, maximum, step, withStepButtons);
    // The listener, tooltip and colour go to the inner slider, while the component id goes to the
    // outer KVSlider. Listener callbacks therefore carry the inner slider's pointer, and a page
    // must compare with slider->slider to tell its sliders apart.
    if (listener != nullptr)
        slider->slider->addListener (listener);
    slider->slider->setTooltip (tooltip);
    slider->slider->setColour (juce::Slider::backgroundColourId, juce::Colours::grey);
    return addVisible (*this, slider, componentID);
}

KVSlider* KVComponent::addSlider (const juce::String& tooltip, bool withStepButtons, const juce::String& componentID)
{
    // The range from 0 to 1 only stands in until the parameter attachment sets the real one.
    return addSlider (nullptr, 0.0, 1.0, 0.0, tooltip, withStepButtons, componentID);
}

KVMeterSlider* KVComponent::addMeterSlider (juce::Slider::Listener* listener, const juce::String& tooltip,
                                            const juce::String& componentID)
{
    // The listener is passed on untested, so a null one reaches the KVMeterSlider constructor.
    // addHeader does the same with its own listener.
    return addVisible (*this, new KVMeterSlider (resources, listener, tooltip), componentID);
}

KVHeaderComponent* KVComponent::addHeader (const juce::String& title, KVHeaderListener* listener,
                                           const juce::String& componentID)
{
    return addVisible (*this, new KVHeaderComponent (resources, title, listener), componentID);
}

juce::TextEditor* KVComponent::addTextEditor (const juce::String& text, int fontHeight, const juce::String& tooltip,
                                              bool editable, bool multiLine, const juce::String& componentID)
{
    auto* editor = new juce::TextEditor (juce::String(), 0);
    // Font and text colour must be set before setText: TextEditor applies them to text inserted
    // afterwards, not to text it already holds.
    editor->setFont (juce::Font ("helvetica", (float) fontHeight, juce::Font::plain));
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xff202020));
    editor->setMultiLine (multiLine, true);
    editor->setEnabled (editable);
    // Read-only stops the user's typing but not setText, so the text can still be filled in below
    // and changed later by code.
    editor->setReadOnly (! editable);
    editor->setText (text, true);
    editor->setTooltip (tooltip);
    return addVisible (*this, editor, componentID);
}

juce::ImageComponent* KVComponent::addImage (const juce::Image& image, const juce::String& tooltip,
                                             const juce::String& componentID)
{
    auto* picture = new juce::ImageComponent (juce::String());
    // A null image, as loadPNG returns for a missing picture, leaves a component that draws
    // nothing but still has its tooltip and bounds.
    picture->setImage (image);
    picture->setTooltip (tooltip);
    return addVisible (*this, picture, componentID);
}

//==============================================================================
juce::DrawableButton* addArrowButton (juce::Component& parent, juce::Button::Listener* listener,
                                      ResourceArchive* resources, const juce::String& name, const juce::String& base)
{
    auto normal = loadSVG (resources, base + "_normal");
    auto down = loadSVG (resources, base + "_down");
    auto* button = new juce::DrawableButton (name, juce::DrawableButton::ImageStretched);
    // The button copies the drawables, so the two local pointers can free theirs on return.
    button->setImages (normal.get(), normal.get(), down.get());
    if (listener != nullptr)
        button->addListener (listener);
    return addVisible (parent, button, name);
}

ArrowLayout ArrowLayout::forHeight (const juce::DrawableButton* arrow, int height)
{
    ArrowLayout layout;
    // Computed before the early returns, so the gap is valid even without a picture. Halves go to
    // the even number under the default rounding mode: height 25 gives 2.5 and so 2, height 35
    // gives 3.5 and so 4.
    layout.gap = (int) std::nearbyint ((float) height * 0.1f);
    const auto* image = arrow != nullptr ? arrow->getNormalImage() : nullptr;
    if (image == nullptr)
        return layout;
    const auto bounds = image->getDrawableBounds();
    // A skin without height (or missing) has no proportions: the arrows then take no room.
    if (bounds.getHeight() <= 0.0f)
        return layout;
    // Scales the picture's width to the new height and drops the fraction: a 10 by 16 picture at
    // height 25 gives 0.625 * 25 = 15.625, so 15.
    layout.arrowWidth = (int) (bounds.getWidth() / bounds.getHeight() * (float) height);
    return layout;
}
