/*
 * Builds one small widget for each processor parameter and keeps it in step with that processor in
 * both directions. ParameterWidget::create picks the class from the parameter's type; the widget
 * keeps the processor pointer and an index that never changes, and addresses the parameter through
 * them. User changes arrive through listener callbacks and are written at once, while
 * updateFromProcessor reads back and sets the controls silently, so showing a value does not count
 * as an edit. The file browser adds a second loop: a choice in its folder list rewrites the path
 * editor, and the path editor's change message then updates both the processor and the list.
 */
#include "pages/editor/ParameterWidgets.h"

#include "app/controller/ProductIdentity.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "ui/resources/ThemeColours.h"

#include <cmath>

namespace
{
const juce::Colour labelGrey{(juce::uint8) 85, (juce::uint8) 85, (juce::uint8) 85};

/** A folder of thousands of entries would make a list nobody can use and stall the message thread. */
constexpr int maxListedEntries = 2000;

// The archive may be null; the knob then takes the edition's own colour.
juce::Colour knobColour (ResourceArchive* resources)
{
    return resources != nullptr ? resources->getColourB() : getEditionColour (getEdition(), 0.0f);
}
} // namespace

// The pointer is moved into the member, so constructors of derived classes must use processor in
// their bodies: their own processorToUse is empty by then.
ParameterWidget::ParameterWidget (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse,
                                  int parameterIndex)
    : KVComponent (resourcesToUse, false)
    , processor (std::move (processorToUse))
    , index (parameterIndex)
{
}

juce::String ParameterWidget::displayName (Parameterized& processor, int index)
{
    return processor.getParameterName (index).replaceCharacter ('_', ' ');
}

juce::String ParameterWidget::valueText (Parameterized& processor, int index)
{
    const auto text = processor.getParameterText (index);
    // Built-in processors write their texts as they are meant to be read; a hosted plug-in's often lack it.
    const auto* hosted = dynamic_cast<VSTHostProcessor*> (&processor);
    // A failed cast means a processor that is no VSTHostProcessor at all; the kind test then sorts
    // out the ones that are but host no plug-in. Both keep their text unchanged.
    if (hosted == nullptr || hosted->getInstanceKind() != VSTHostProcessor::hostedPluginKind)
        return text;
    const auto unit = processor.getParameterLabel (index).trim();
    // The trailing blanks are ignored only for the comparison: "-6.0 dB " with the unit "dB" comes
    // back as it is, while "-6.0" becomes "-6.0 dB".
    if (unit.isEmpty() || text.trimEnd().endsWith (unit))
        return text;
    return text + " " + unit;
}

// The callers take the returned label into a unique_ptr, so it lives as long as its widget.
juce::Label* ParameterWidget::addWidgetLabel (const juce::String& text, juce::Rectangle<int> bounds)
{
    auto* label = addLabel (text, {}, ThemeColours::defaultTypefaceName);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, labelGrey);
    label->setBounds (bounds);
    return label;
}

std::unique_ptr<ParameterWidget> ParameterWidget::create (ResourceArchive* resources, Parameterized::Ptr processor,
                                                          int index)
{
    // The type is read once, here: the widget's class does not follow a later change of type.
    // Types without a case of their own get the knob.
    switch (processor->getParameterType (index))
    {
    case Parameterized::textParameter:
        return std::make_unique<ParameterTextLabel> (resources, processor, index);
    case Parameterized::fileParameter:
        return std::make_unique<ParameterFileBrowser> (resources, processor, index);
    case Parameterized::switchParameter:
        return std::make_unique<ParameterSwitch> (resources, processor, index);
    default:
        return std::make_unique<ParameterSlider> (resources, processor, index);
    }
}

//==============================================================================
ParameterSlider::ParameterSlider (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse, int indexToUse)
    : ParameterWidget (resourcesToUse, std::move (processorToUse), indexToUse)
{
    // 100 wide, or as wide as a long name needs ("Velocity to Hardness"), so names never lose letters.
    const auto name = displayName (*processor, index);
    // Measured at 15 px, the height of the name label below. A name 117.3 px wide gives 118 + 2 =
    // 120, and the knob then starts at (120 - 50) / 2 = 35 instead of 25, so it stays centred.
    const int width = juce::jmax (
        100, (int) std::ceil (
                 juce::Font (ThemeColours::defaultTypefaceName, 15.0f, juce::Font::plain).getStringWidthFloat (name)) +
                 2);
    valueLabel.reset (addWidgetLabel (valueText (*processor, index), {0, 0, width, 12}));
    valueLabel->setFont (juce::Font ("sergoe", 12.0f, juce::Font::plain));

    slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    double minimum = 0.0, maximum = 1.0, step = 0.0;
    processor->getParameterRange (index, minimum, maximum, step);
    // JUCE refuses an empty or reversed range; such a parameter has nothing to turn.
    if (! (maximum > minimum))
    {
        // A range of 3 to 3 becomes 3 to 4, which the slider accepts, and the knob is disabled.
        maximum = minimum + 1.0;
        slider->setEnabled (false);
    }
    // A step of 0 lets the knob move continuously; a negative one is treated the same. The range
    // has to be set before updateFromProcessor below, because the slider confines each value to
    // the range it has at that moment.
    slider->setRange (minimum, maximum, step > 0.0 ? step : 0.0);
    slider->addListener (this);
    slider->setBounds ((width - 50) / 2, 17, 50, 50);
    slider->setColour (juce::Slider::rotarySliderFillColourId, knobColour (getResources()));
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    addAndMakeVisible (*slider);

    nameLabel.reset (addWidgetLabel (name, {0, 67, width, 15}));
    nameLabel->setBorderSize (titleLabelBorder);

    // The rows add up to this height: the knob runs from 17 to 67 and the name from 67 to 82.
    setSize (width, 82);
    updateFromProcessor();
}

ParameterSlider::~ParameterSlider()
{
    // The members are destroyed only after this body, so the slider still exists here.
    slider->removeListener (this);
}

void ParameterSlider::updateFromProcessor()
{
    // Only showing: a value snapped to the knob's step must not be written back into the processor.
    slider->setValue (processor->getParameterValue (index), juce::dontSendNotification);
    // The text comes from the processor and not from the knob, so it stays exact where the knob
    // had to snap to a step.
    valueLabel->setText (valueText (*processor, index), juce::dontSendNotification);
}

void ParameterSlider::sliderValueChanged (juce::Slider* changed)
{
    if (changed != slider.get())
        return;
    // The value goes out in the parameter's own range, not scaled to 0..1. It must be written
    // before the text is read, or the label would show the previous value.
    processor->setParameterValue (index, slider->getValue());
    valueLabel->setText (valueText (*processor, index), juce::dontSendNotification);
}

//==============================================================================
ParameterSwitch::ParameterSwitch (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse, int indexToUse)
    : ParameterWidget (resourcesToUse, std::move (processorToUse), indexToUse)
{
    valueLabel.reset (addWidgetLabel ({}, {0, 0, 100, 12}));
    valueLabel->setFont (juce::Font ("sergoe", 12.0f, juce::Font::plain));

    button = std::make_unique<juce::TextButton>();
    // The button flips its state before it calls buttonClicked, which can therefore read the new
    // state directly.
    button->setClickingTogglesState (true);
    button->setColour (juce::TextButton::buttonOnColourId, knobColour (getResources()));
    // The button's middle is at 30 + 12 = 42, the same height as a knob's (17 + 25), so the two
    // line up in a row.
    button->setBounds ((100 - 50) / 2, 30, 50, 24);
    button->addListener (this);
    addAndMakeVisible (*button);

    nameLabel.reset (addWidgetLabel (displayName (*processor, index), {0, 67, 100, 15}));

    setSize (100, 82);
    updateFromProcessor();
}

ParameterSwitch::~ParameterSwitch()
{
    button->removeListener (this);
}

void ParameterSwitch::updateFromProcessor()
{
    // Values between the two states are split at the middle: 0.49 shows as off, 0.5 as on.
    const bool on = processor->getParameterValue (index) >= 0.5;
    button->setToggleState (on, juce::dontSendNotification);
    button->setButtonText (on ? "On" : "Off");
    valueLabel->setText (valueText (*processor, index), juce::dontSendNotification);
}

void ParameterSwitch::buttonClicked (juce::Button* clicked)
{
    if (clicked != button.get())
        return;
    processor->setParameterValue (index, button->getToggleState() ? 1.0 : 0.0);
    // Reads the parameter back, so the switch shows the state the processor really holds, even if
    // it did not take the new value. The silent setToggleState in there keeps this from calling
    // buttonClicked again.
    updateFromProcessor();
}

//==============================================================================
ParameterTextLabel::ParameterTextLabel (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse,
                                        int indexToUse)
    : ParameterWidget (resourcesToUse, std::move (processorToUse), indexToUse)
{
    setSize (300, 82);
}

void ParameterTextLabel::paint (juce::Graphics& g)
{
    KVComponent::paint (g);
    // The 12 px margins leave 276 x 58 for the text, which may wrap to six lines.
    g.drawFittedText (processor->getParameterText (index), 12, 12, getWidth() - 24, getHeight() - 24,
                      juce::Justification::left, 6);
}

//==============================================================================
ParameterFileBrowser::ParameterFileBrowser (ResourceArchive* resourcesToUse, Parameterized::Ptr processorToUse,
                                            int indexToUse)
    : ParameterWidget (resourcesToUse, std::move (processorToUse), indexToUse)
{
    pathEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    pathEditor->setBounds (12, 8, 276, 24);
    pathEditor->addListener (this);
    addAndMakeVisible (*pathEditor);

    // Empty, the two would show nothing of what they are for.
    pathEditor->setTextToShowWhenEmpty ("Full path of the file, from / or ~", juce::Colours::grey);
    folderList.reset (addList (this, {}));
    folderList->setBounds (12, 38, 276, 24);
    folderList->comboBox->setTextWhenNothingSelected ("Files beside that path");
    folderList->comboBox->setTextWhenNoChoicesAvailable ("No folder: type a full path above");

    // Ends on the widget's last row (82 high), not one below it.
    nameLabel.reset (addWidgetLabel (displayName (*processor, index), {0, 67, 300, 15}));

    setSize (300, 82);
    updateFromProcessor();
}

ParameterFileBrowser::~ParameterFileBrowser()
{
    pathEditor->removeListener (this);
    folderList->removeListener (this);
}

void ParameterFileBrowser::updateFromProcessor()
{
    // Shown without the change message, so showing the path never hands it back to the processor.
    const auto text = processor->getParameterText (index);
    pathEditor->setText (text, false);
    // The silent setText above does not reach textEditorTextChanged, so the list has to be brought
    // up to date by hand.
    showPath (text);
}

// Runs for typing and also after listChanged has put a chosen entry into the editor; both ways of
// choosing a file reach the processor through here.
void ParameterFileBrowser::textEditorTextChanged (juce::TextEditor&)
{
    const auto text = pathEditor->getText();
    // Typed or picked here, so it is the user's own choice of file (unlike a path read from a patch).
    processor->setParameterTextByUser (index, text);
    showPath (text);
}

void ParameterFileBrowser::showPath (const juce::String& text)
{
    // juce::File expects an absolute path. An empty or relative text leaves the list as it was.
    if (! (text.startsWithChar ('/') || text.startsWithChar ('~')))
        return;

    const juce::File file (text);
    // With an existing "/samples/kick.wav" this is "/samples"; with "/samples" it is that folder
    // itself. A half-typed "/samples/kic" that does not exist gives the empty File, which empties
    // the list until the path names something again.
    const auto folder = file.isDirectory() ? file : file.existsAsFile() ? file.getParentDirectory() : juce::File();

    // Typing walks through many texts in one folder; read the folder again only when it is another one.
    if (folder != listedFolder || folder == juce::File())
        listFolder (folder);

    selectEntry (file);
}

// Keeps list and listedEntries in parallel: the entry at position i has the item ID i + 1, which
// selectEntry relies on. Subfolders are listed but not entered.
void ParameterFileBrowser::listFolder (const juce::File& folder)
{
    folderList->clear();
    listedEntries.clearQuick();
    listedFolder = folder;

    if (folder == juce::File())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        if (listedEntries.size() >= maxListedEntries)
            break;
        listedEntries.add (entry.getFile());
        // The entry was added just before, so the size is its ID: 1 for the first. IDs start at 1
        // because a ComboBox uses 0 for no selection.
        folderList->addItem (entry.getFile().getFileName(), listedEntries.size());
    }
}

// Comparing names is enough, since the entries all come from one folder. Without a match, as for a
// file past the listing limit, the selection is not touched.
void ParameterFileBrowser::selectEntry (const juce::File& file)
{
    const auto name = file.getFileName();
    for (int i = 0; i < listedEntries.size(); ++i)
        if (listedEntries.getReference (i).getFileName() == name)
            folderList->setSelectedId (i + 1, false);
}

void ParameterFileBrowser::listChanged (KVList* list)
{
    if (list != folderList.get())
        return;

    const auto name = folderList->comboBox->getText();
    const auto path = pathEditor->getText();
    if (name.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    const auto child = file.getChildFile (name);
    const auto sibling = file.getSiblingFile (name);

    // A folder in the editor is entered, a file is replaced by its neighbour: "/samples" and
    // "kick.wav" give "/samples/kick.wav", and choosing "snare.wav" next gives
    // "/samples/snare.wav". The true makes the editor report the change, which hands the path to
    // the processor and refreshes the list. An entry that has since vanished from the disk changes
    // nothing.
    if (file.isDirectory() && child.exists())
        pathEditor->setText (child.getFullPathName(), true);
    else if (sibling.exists())
        pathEditor->setText (sibling.getFullPathName(), true);
}
