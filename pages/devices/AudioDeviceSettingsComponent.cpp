/*
 * Lets the user choose an audio device and an external MIDI input, and shows up to two lines of
 * device trouble between the two. The constructor makes the fixed widgets first, because refresh()
 * writes to them at once. refresh() takes the current audio system from the controller, moves the
 * change listener to it, builds a new selector and refills the MIDI list. Later device manager
 * changes only reread the problem text, and resized() stacks whatever is visible at that moment.
 */
#include "pages/devices/AudioDeviceSettingsComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/audio/JuceAudioSystem.h"
#include "pages/sections/RowLayout.h"
#include "ui/help/HelpRegistry.h"

namespace
{
constexpr int selectorY = 26;
constexpr int selectorHeight = 210;
// The lowest place of the MIDI row: the selector at full height ends at 26 + 210 = 236, which
// leaves 3 pixels.
constexpr int midiInputRowY = 239;
constexpr int deviceProblemLineHeight = 15;
} // namespace

AudioDeviceSettingsComponent::AudioDeviceSettingsComponent (MainComponent*, ResourceArchive*,
                                                            KorvaneInterface& controllerToUse)
    : SectionComponent (controllerToUse, true)
{
    header.reset (addHeader ("Audio/MIDI Devices", this));
    midiInputTitle.reset (addTitleLabel ("External MIDI input"));
    midiInputTitle->setComponentID ("midiInputTitle");
    midiInputList.reset (addList (this,
                                  "You can use any connected external MIDI device to control settings and "
                                  "change patches.",
                                  "midiInputs"));
    for (int i = 0; i < 2; ++i)
    {
        deviceProblem[i].reset (addLabel ({}, {}, "helvetica", "deviceProblem" + juce::String (i + 1)));
        deviceProblem[i]->setColour (juce::Label::textColourId, juce::Colour (0xffc03020));
        deviceProblem[i]->setFont (juce::Font ("helvetica", 13.0f, juce::Font::bold));
        deviceProblem[i]->setVisible (false);
    }
    refresh();
}

AudioDeviceSettingsComponent::~AudioDeviceSettingsComponent()
{
    // The pointer is not owned, so the audio system must still exist when this section is
    // destroyed.
    if (listenedSystem != nullptr)
        listenedSystem->getDeviceManager().removeChangeListener (this);
}

void AudioDeviceSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateDeviceProblem();
}

void AudioDeviceSettingsComponent::updateDeviceProblem()
{
    // Without a JUCE audio system the text is empty, which hides both labels. Indexing a
    // StringArray past its end gives an empty string, so a one-line text needs no check; a third
    // line is not shown.
    const auto lines =
        juce::StringArray::fromLines (listenedSystem != nullptr ? listenedSystem->getDeviceProblem() : juce::String());
    bool changed = false;
    for (int i = 0; i < 2; ++i)
    {
        const auto line = lines[i];
        changed = changed || line != deviceProblem[i]->getText() || deviceProblem[i]->isVisible() != line.isNotEmpty();
        deviceProblem[i]->setText (line, juce::dontSendNotification);
        deviceProblem[i]->setVisible (line.isNotEmpty());
    }
    // Showing or hiding a line moves the MIDI row, so the layout runs again, but not when nothing
    // differs.
    if (changed)
        resized();
}

void AudioDeviceSettingsComponent::refresh()
{
    auto* audioSystem = controller->getAudioSystem();
    auto* juceSystem = dynamic_cast<JuceAudioSystem*> (audioSystem);
    if (juceSystem != listenedSystem)
    {
        if (listenedSystem != nullptr)
            listenedSystem->getDeviceManager().removeChangeListener (this);
        listenedSystem = juceSystem;
        if (listenedSystem != nullptr)
            listenedSystem->getDeviceManager().addChangeListener (this);
    }
    updateDeviceProblem();
    if (juceSystem != nullptr)
    {
        // The old selector goes before its successor is built, so two never listen to the device
        // manager together. The new one asks for 1 to 2 inputs and 0 to 2 outputs, without a MIDI
        // list of its own.
        deviceSelector.reset();
        deviceSelector = std::make_unique<BVAudioDeviceSelectorComponent> (
            resources, juce::Colour (0xff555555), juceSystem->getDeviceManager(), 1, 2, 0, 2, false);
        deviceSelector->setComponentID ("deviceSelector");
        addAndMakeVisible (*deviceSelector);
        resized();
    }
    if (audioSystem == nullptr)
        return;

    // List and identifiers are cleared together, since entry ids are turned into array indexes.
    midiInputList->clear();
    midiInputIdentifiers.clear();
    midiInputList->addItem ("No Controller", noControllerId);
    // The program's own audio systems list the inputs of their MIDI backend, which they open from.
    juce::Array<juce::MidiDeviceInfo> devices;
    if (auto* manager = dynamic_cast<AudioSystemManager*> (audioSystem))
        devices = manager->getMidiInputDevices();
    else
        devices = juce::MidiInput::getAvailableDevices();
    for (int i = 0; i < devices.size(); ++i)
    {
        // Id 1 is "No Controller", so the first device gets id 2 and the second id 3.
        midiInputList->addItem (devices[i].name, i + 2);
        midiInputIdentifiers.add (devices[i].identifier);
    }

    if (juceSystem == nullptr)
        return;
    const auto openIdentifier = juceSystem->getMidiInputIdentifier();
    const int index = openIdentifier.isNotEmpty() ? midiInputIdentifiers.indexOf (openIdentifier) : -1;
    // An open input that is no longer listed shows as "No Controller".
    midiInputList->setSelectedId (index >= 0 ? index + 2 : noControllerId, false);
}

void AudioDeviceSettingsComponent::listChanged (KVList* list)
{
    if (list != midiInputList.get())
        return;
    auto* manager = dynamic_cast<AudioSystemManager*> (controller->getAudioSystem());
    if (manager == nullptr)
        return;

    // By identifier, as listed: "No Controller" (and anything unknown) closes the input. A device that
    // cannot be opened is logged by the audio system; the list keeps the pick.
    const int index = list->comboBox->getSelectedId() - 2;
    // Id 3 gives index 1, the second device; "No Controller" gives -1, for which StringArray
    // returns an empty identifier.
    manager->openMidiInputByIdentifier (midiInputIdentifiers[index]);
}

void AudioDeviceSettingsComponent::registerHelpAnchors (std::vector<HelpPageId>& pageIds)
{
    HelpRegistry::getInstance().registerHelp (midiInputsHelp, midiInputTitle.get(), midiInputList.get(), nullptr, this);
    if (deviceSelector != nullptr)
        deviceSelector->registerHelpAnchors (pageIds);
    pageIds.push_back (midiInputsHelp);
}

void AudioDeviceSettingsComponent::headerButtonClicked()
{
    if (deviceSelector == nullptr)
        return;
    // Only the selector's pages are gathered here, not the MIDI input row's.
    std::vector<HelpPageId> pageIds;
    deviceSelector->registerHelpAnchors (pageIds);
    ::showHelpPages (resources, this, "Audio Device Help", pageIds);
}

void AudioDeviceSettingsComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    // The selector uses the same share, so both title columns line up.
    grid.labelShare = BVSelectorComponent::titleShare;
    layoutRows (grid, 0);
    grid.placeHeader (header.get());
    if (deviceSelector != nullptr)
        deviceSelector->setBounds (0, selectorY, getWidth(), selectorHeight);

    // Directly below the selector's last row, at most at the row's own place: with fewer devices the
    // section leaves no gap in the middle.
    grid.label.y = midiInputRowY;
    if (deviceSelector != nullptr)
        if (const int rowsBottom = deviceSelector->getRowsBottom();
            rowsBottom > 0 && selectorY + rowsBottom + grid.rowGap < midiInputRowY)
        {
            // With a rowGap of 5, rows ending at 180 put the MIDI row at 26 + 180 + 5 = 211; rows
            // ending at 210 would give 241, so it stays at 239.
            deviceSelector->setSize (getWidth(), rowsBottom + 1);
            grid.label.y = selectorY + rowsBottom + grid.rowGap;
        }
    grid.full.y = grid.label.y;
    for (auto& line : deviceProblem)
        if (line->isVisible())
        {
            grid.full.place (*line, deviceProblemLineHeight);
            // Both columns move below the line just placed, keeping title and list on one row;
            // hidden lines take no space.
            grid.label.y = grid.value.y = grid.full.y;
        }
    grid.placeRow (midiInputTitle.get(), midiInputList.get());
}
