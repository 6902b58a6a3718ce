/*
 * Shows the choice of MIDI output and a panic button. The list's contents and picks are left to a
 * MIDIOutputListManager, which works on the KVList this section owns, so the list is created
 * before the manager and destroyed after it. Panic bypasses the manager and goes straight to the
 * controller.
 */
#include "pages/sections/MIDIOutputComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "pages/sections/RowLayout.h"
#include "ui/widgets/ResolutionMode.h"

namespace
{
constexpr int pluginResolutionMode = 2;
} // namespace

MIDIOutputComponent::MIDIOutputComponent (MainComponent* mainComponentToUse, const SectionContext& context)
    : SectionComponent (context, true)
    , mainComponent (mainComponentToUse)
{
    header.reset (addHeader ("MIDI Output", this));
    outputRouteTitle.reset (addTitleLabel ("Output Route", "outputRouteTitle"));
    deviceList.reset (addList (nullptr, "Select a device to send MIDI to.", "outputRoute"));
    listManager = std::make_unique<MIDIOutputListManager> (this, mainComponent, controller, deviceList.get());
    panicTitle.reset (addTitleLabel ("Panic", "panicTitle"));
    panicButton.reset (addTextButton (this, "Turn off all notes",
                                      "This will tell synths to turn off all sounding MIDI notes", "panic"));
    // Does the first refresh at once instead of waiting for the manager's 1000 ms timer. It also
    // makes the manager listen to the list and slows its timer to 5000 ms.
    listManager->refresh();
    setHelpAnchors ({{outputRouteHelp, outputRouteTitle.get(), deviceList.get()},
                     {panicHelp, panicTitle.get(), panicButton.get()}});
}

MIDIOutputComponent::~MIDIOutputComponent()
{
    // The manager listens to the list, so it goes first.
    listManager.reset();
    deviceList.reset();
}

void MIDIOutputComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    // The row titles are short and the route names long ("No External Output"): the list takes more.
    grid.labelShare = 0.42f;
    layoutRows (grid, 0);
    grid.placeHeader (header.get());

    // The title is chosen on each layout, so a changed resolution mode shows here only after the
    // next resized. No notification is sent, as this is not a user's edit.
    outputRouteTitle->setText (currentResolutionMode == pluginResolutionMode ? "MIDI Output" : "Output Route",
                               juce::dontSendNotification);
    grid.placeRow (outputRouteTitle.get(), deviceList.get());
    grid.placeRow (panicTitle.get(), panicButton.get());

    registerHelpAnchors();
}

void MIDIOutputComponent::headerButtonClicked()
{
    showSectionHelp ("MIDI Output Help");
}

void MIDIOutputComponent::buttonClicked (juce::Button* button)
{
    if (button == panicButton.get())
        controller->panic();
}
