#include "pages/devices/BVSelectorComponent.h"

#include "pages/sections/RowLayout.h"
#include "ui/widgets/KVComponent.h"

#include <utility>
#include <vector>

namespace
{
/** The control-panel button below the input channel list's title: as tall as the room there. */
constexpr int controlPanelWidth = 78, controlPanelHeight = 16;
/** A label of the selector: JUCE 7.0.5's texts for it, and the program's. */
struct LabelText
{
    juce::Label* SelectorParts::*part;
    std::initializer_list<const char*> juceTexts;
    const char* ownText;
};

const LabelText labelTexts[] = {
    {&SelectorParts::deviceTypeLabel, {"Audio device type:"}, "Audio Device Type"},
    {&SelectorParts::inputDeviceLabel, {"Input:"}, "Input Device"},
    // "Device:" when the type has one device for both directions.
    {&SelectorParts::outputDeviceLabel, {"Output:", "Device:"}, "Output Device"},
    {&SelectorParts::midiInputsLabel, {"Active MIDI inputs:"}, "External MIDI input"},
    {&SelectorParts::sampleRateLabel, {"Sample rate:"}, "Sample Rate"},
    {&SelectorParts::bufferSizeLabel, {"Audio buffer size:"}, "Buffer Size"},
    {&SelectorParts::inputChannelLabel, {"Active input channels:"}, "Input Channels"},
    {&SelectorParts::outputChannelLabel, {"Active output channels:"}, "Output Channels"},
};

/** The control a label is attached to, as T, or null. */
template <typename T>
T* attachedTo (juce::Label* label)
{
    return label != nullptr ? dynamic_cast<T*> (label->getAttachedComponent()) : nullptr;
}

void findLabelsAndButtons (juce::Component& parent, SelectorParts& parts)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto text = label->getText();
            for (const auto& entry : labelTexts)
            {
                bool matches = text == entry.ownText;
                for (const auto* juceText : entry.juceTexts)
                    matches = matches || text == juceText;
                if (matches)
                    parts.*entry.part = label;
            }
        }
        else if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            if (button->getButtonText() == "Control Panel")
                parts.controlPanelButton = button;
            else if (button->getButtonText() == "Reset Device")
                parts.resetButton = button;
            else if (button->getButtonText() == "Test")
                parts.testButton = button;
        }
    }
}

/** True for a child that is none of the widget kinds the selector's parts are made of. */
bool isOtherComponent (juce::Component* child)
{
    return dynamic_cast<juce::Label*> (child) == nullptr && dynamic_cast<juce::ComboBox*> (child) == nullptr &&
           dynamic_cast<juce::ListBox*> (child) == nullptr && dynamic_cast<juce::Button*> (child) == nullptr;
}

/** The program's look, with the program's text face where JUCE asks for the default one: the selector's
    lists draw their rows' names themselves, in the default face. */
class DeviceListLookAndFeel : public KVLookAndFeel
{
public:
    using KVLookAndFeel::KVLookAndFeel;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
            return KVLookAndFeel::getTypefaceForFont (font);
        auto named = font;
        named.setTypefaceName ("helvetica");
        return KVLookAndFeel::getTypefaceForFont (named);
    }
};

/** A tooltip for a control that exists. */
void setTooltip (juce::ComboBox* box, const juce::String& text)
{
    if (box != nullptr)
        box->setTooltip (text);
}
} // namespace

SelectorParts findSelectorParts (juce::AudioDeviceSelectorComponent& selector)
{
    SelectorParts parts;
    findLabelsAndButtons (selector, parts);

    // The settings panel is JUCE's private class: the one child that is none of the selector's own
    // widget kinds.
    for (auto* child : selector.getChildren())
        if (isOtherComponent (child) && child->getNumChildComponents() > 0)
            parts.settingsPanel = child;
    if (parts.settingsPanel != nullptr)
    {
        findLabelsAndButtons (*parts.settingsPanel, parts);
        // The level meter is the panel's one child of its own kind, drawn without children.
        for (auto* child : parts.settingsPanel->getChildren())
            if (isOtherComponent (child))
                parts.inputLevelMeter = child;
    }

    parts.deviceTypeBox = attachedTo<juce::ComboBox> (parts.deviceTypeLabel);
    parts.inputDeviceBox = attachedTo<juce::ComboBox> (parts.inputDeviceLabel);
    parts.outputDeviceBox = attachedTo<juce::ComboBox> (parts.outputDeviceLabel);
    parts.sampleRateBox = attachedTo<juce::ComboBox> (parts.sampleRateLabel);
    parts.bufferSizeBox = attachedTo<juce::ComboBox> (parts.bufferSizeLabel);
    parts.inputChannelList = attachedTo<juce::ListBox> (parts.inputChannelLabel);
    parts.outputChannelList = attachedTo<juce::ListBox> (parts.outputChannelLabel);
    parts.midiInputsList = attachedTo<juce::ListBox> (parts.midiInputsLabel);
    return parts;
}

BVSelectorComponent::BVSelectorComponent (juce::Colour labelColourToUse, juce::AudioDeviceManager& manager,
                                          int minInputs, int maxInputs, int minOutputs, int maxOutputs,
                                          bool showMidiInputs, juce::Component* driverIcon,
                                          juce::Component* sampleRateIcon, juce::Component* bufferIcon,
                                          ResourceArchive* resources)
    : juce::AudioDeviceSelectorComponent (manager, minInputs, maxInputs, minOutputs, maxOutputs, showMidiInputs, false,
                                          false, false)
    , driverWarning (driverIcon)
    , sampleRateWarning (sampleRateIcon)
    , bufferWarning (bufferIcon)
    , labelColour (labelColourToUse)
{
    if (resources != nullptr)
        listLookAndFeel = std::make_unique<DeviceListLookAndFeel> (resources);
}

BVSelectorComponent::~BVSelectorComponent()
{
    // JUCE deletes the labels after this object's look and feel has gone.
    const auto parts = getSelectorParts();
    for (auto* label : {parts.inputChannelLabel, parts.outputChannelLabel})
        if (label != nullptr)
            label->setLookAndFeel (nullptr);
    for (auto* list : {parts.inputChannelList, parts.outputChannelList, parts.midiInputsList})
        if (list != nullptr)
            list->setLookAndFeel (nullptr);
}

void BVSelectorComponent::resized()
{
    // JUCE's own layout ends by sizing the selector to its content, which calls back here.
    if (layingOut)
        return;
    {
        const juce::ScopedValueSetter<bool> guard (layingOut, true);

        const int width = getWidth();
        const int height = getHeight();
        for (int attempt = 0; attempt < maxItemHeightSteps; ++attempt)
        {
            juce::AudioDeviceSelectorComponent::resized();
            // The panel around it gives the selector a fixed size.
            setSize (width, height);
            layOut (width, height);

            // JUCE sizes its settings panel to its own rows, and the panel clips the rows laid over it
            // (with one device for both directions and no input channel list, the buffer row): a taller
            // item height, which only JUCE's own layout reads, makes the panel tall enough.
            auto* panel = getSelectorParts().settingsPanel;
            if (panel == nullptr || panel->getHeight() >= getLowestRowBottom (*panel) || getItemHeight() >= height)
                break;
            setItemHeight (getItemHeight() + 4);
        }
    }
    // Once only per move: what follows lays out this selector again, which ends here once more.
    if (const int bottom = getRowsBottom(); bottom != reportedRowsBottom)
    {
        reportedRowsBottom = bottom;
        if (onRowsMoved != nullptr)
            onRowsMoved();
    }
}

int BVSelectorComponent::getRowsBottom()
{
    auto* panel = getSelectorParts().settingsPanel;
    return panel != nullptr ? panel->getY() + getLowestRowBottom (*panel) : 0;
}

int BVSelectorComponent::getLowestRowBottom (juce::Component& panel)
{
    int bottom = 0;
    for (auto* child : panel.getChildren())
        if (child->isVisible())
            bottom = juce::jmax (bottom, child->getBottom());
    return bottom;
}

void BVSelectorComponent::layOut (int width, int height)
{
    const auto p = getSelectorParts();

    RowLayout grid;
    grid.width = width;
    grid.margin = 5;
    grid.rowGap = 5;
    grid.rowHeight = rowHeight;
    grid.headerHeight = rowHeight;
    grid.labelShare = titleShare;
    layoutRows (grid, 0);
    const juce::Font font ("bebas", (float) rowHeight, juce::Font::plain);

    for (const auto& entry : labelTexts)
    {
        if (auto* label = p.*entry.part)
        {
            label->setText (entry.ownText, juce::dontSendNotification);
            label->setColour (juce::Label::textColourId, labelColour);
            label->setFont (font);
            // JUCE sets some of its labels right and others left: the titles read as one column.
            label->setJustificationType (juce::Justification::centredLeft);
            label->setBorderSize (titleLabelBorder);
        }
    }
    for (auto* label : {p.inputChannelLabel, p.outputChannelLabel})
        if (label != nullptr)
            label->setLookAndFeel (&juceLookAndFeel);
    if (listLookAndFeel != nullptr)
        for (auto* list : {p.inputChannelList, p.outputChannelList, p.midiInputsList})
            if (list != nullptr && &list->getLookAndFeel() != listLookAndFeel.get())
                list->setLookAndFeel (listLookAndFeel.get());

    // "256 samples (5.8 ms)" beside the title "Buffer Size" is cut in the box, and with a warning icon
    // even more: the box names the size and its time.
    if (auto* box = p.bufferSizeBox)
    {
        // Taken first: once an item's text changed, the box no longer counts its shown text as that item.
        const int selected = box->getSelectedId();
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i).contains (" samples ("))
                box->changeItemText (box->getItemId (i), box->getItemText (i).replace (" samples (", " ("));
        box->setSelectedId (selected, juce::dontSendNotification);
    }

    // Points to this platform's own device type.
    setTooltip (p.deviceTypeBox, "Use ALSA.");
    setTooltip (p.inputDeviceBox, "Select the device of your guitar interface.");
    setTooltip (p.outputDeviceBox, "Select the device that your speakers are connected to.");
    setTooltip (p.sampleRateBox, "Select a sample rate of 44100 or 48000 Hz if possible. Other samplerates will "
                                 "work, but cause internal resampling and stress your CPU.");
    setTooltip (p.bufferSizeBox, "At 44100/48000 Hz, select 128 if your computer can handle it. Otherwise 256. "
                                 "Any other buffersize is not optimal and will cause latency.");
    if (p.midiInputsLabel != nullptr)
        p.midiInputsLabel->setTooltip ("MIDI from external MIDI controllers will be processed in the same chain as "
                                       "the MIDI from your guitar.");

    // A shown warning stands at the start of its row's control, which moves over to make room: at the
    // end of the title column it would cover the title's last letters.
    const auto placeWarning = [&grid] (juce::Component* icon, juce::Component* control)
    {
        if (icon == nullptr)
            return;
        icon->setBounds (grid.labelWidth - warningSize, grid.label.rowY, warningSize, warningSize);
        if (control != nullptr && icon->isVisible())
        {
            icon->setTopLeftPosition (control->getX(), grid.label.rowY);
            control->setBounds (control->getBounds().withTrimmedLeft (warningSize + 2));
        }
    };
    // JUCE's labels are attached to their controls and follow them when they move, so their own
    // bounds are set again once every control stands.
    std::vector<std::pair<juce::Label*, juce::Rectangle<int>>> labelBounds;
    const auto keepLabel = [&labelBounds] (juce::Label* label)
    { labelBounds.emplace_back (label, label->getBounds()); };
    const auto placeRow = [&grid, &keepLabel] (juce::Label* label, juce::Component* control)
    {
        if (label == nullptr || control == nullptr)
            return false;
        grid.label.place (*label, rowHeight);
        keepLabel (label);
        grid.value.joinRow (grid.label);
        grid.value.place (*control, rowHeight);
        return true;
    };
    // A list beside its label, 37 high with rows of 17; both columns go on 5 below it.
    const auto placeList = [&grid, &keepLabel] (juce::Label* label, juce::ListBox* list)
    {
        if (label == nullptr)
            return;
        grid.label.place (*label, rowHeight);
        keepLabel (label);
        if (list == nullptr)
            return;
        list->setRowHeight ((int) (rowHeight * 0.85));
        grid.value.joinRow (grid.label);
        grid.value.place (*list, (int) (grid.margin / 2 + rowHeight * 1.7));
        grid.label.y = grid.value.y;
    };
    // The control-panel button in the value column, as a row of its own.
    const auto placeButtonRow = [&grid] (juce::Button* button)
    {
        grid.value.y = grid.label.y;
        grid.value.place (*button, rowHeight);
        grid.label.rowY = grid.value.rowY;
        grid.label.y = grid.value.y;
    };

    if (placeRow (p.deviceTypeLabel, p.deviceTypeBox))
        placeWarning (driverWarning, p.deviceTypeBox);

    if (p.settingsPanel != nullptr)
    {
        p.settingsPanel->setBounds (0, 0, width, height);
        p.settingsPanel->toBack();
    }
    for (auto* hidden : {static_cast<juce::Component*> (p.resetButton), static_cast<juce::Component*> (p.testButton),
                         p.inputLevelMeter})
        if (hidden != nullptr)
            hidden->setVisible (false);

    const bool inputRow = placeRow (p.inputDeviceLabel, p.inputDeviceBox);
    placeRow (p.outputDeviceLabel, p.outputDeviceBox);
    // Beside the input device's title the caption had no room and covered the title: with an input
    // channel list it goes in the free space below that list's title, else on a row of its own.
    const bool buttonBelowChannelsTitle =
        inputRow && p.controlPanelButton != nullptr && p.inputChannelLabel != nullptr && p.inputChannelList != nullptr;
    if (! buttonBelowChannelsTitle && p.controlPanelButton != nullptr)
        placeButtonRow (p.controlPanelButton);

    // Rows close up over a missing row or list: the help points at the controls where they stand.
    const int inputListY = grid.label.y;
    placeList (p.inputChannelLabel, p.inputChannelList);
    if (buttonBelowChannelsTitle)
        p.controlPanelButton->setBounds (grid.labelWidth - controlPanelWidth, inputListY + rowHeight, controlPanelWidth,
                                         controlPanelHeight);
    placeList (p.outputChannelLabel, p.outputChannelList);

    if (placeRow (p.sampleRateLabel, p.sampleRateBox))
        placeWarning (sampleRateWarning, p.sampleRateBox);
    if (placeRow (p.bufferSizeLabel, p.bufferSizeBox))
        placeWarning (bufferWarning, p.bufferSizeBox);

    placeList (p.midiInputsLabel, p.midiInputsList);

    for (const auto& [label, bounds] : labelBounds)
        label->setBounds (bounds);
}
