#include "pages/scripting/KVMidiKeyboardComponent.h"

#include "app/controller/KorvaneInterface.h"
#include "ui/resources/ThemeColours.h"

namespace
{
/** The state to show: the one after the machines, or a private one when there is no player. */
juce::MidiKeyboardState& stateOf (KorvaneInterface& controller)
{
    static juce::MidiKeyboardState noPlayer;
    auto* state = controller.getKeyboardState (true);
    return state != nullptr ? *state : noPlayer;
}
} // namespace

KVMidiKeyboardComponent::KVMidiKeyboardComponent (KorvaneInterface& controllerToUse)
    : juce::MidiKeyboardComponent (stateOf (controllerToUse), horizontalKeyboard)
    , controller (&controllerToUse)
{
    // Typing in the code editor must never play notes.
    clearKeyMappings();
    setColour (keyDownOverlayColourId, ThemeColours::themeColour.withBrightness (0.7f));
    setColour (mouseOverKeyOverlayColourId, ThemeColours::themeColour.withAlpha (0.5f));
    setLowestVisibleKey (36);
    // Middle C (60) is C4, as in every other note name the program shows or logs.
    setOctaveForMiddleC (4);
}

KVMidiKeyboardComponent::~KVMidiKeyboardComponent()
{
    // A page closed while a key is held must not leave the note sounding.
    releaseMouseNote();
}

bool KVMidiKeyboardComponent::mouseDownOnKey (int note, const juce::MouseEvent&)
{
    holdNote (note);
    // The state shows the note when the engine plays it, not because the mouse pressed it.
    return false;
}

bool KVMidiKeyboardComponent::mouseDraggedToKey (int note, const juce::MouseEvent&)
{
    holdNote (note);
    return false;
}

void KVMidiKeyboardComponent::holdNote (int note)
{
    if (note == mouseNote)
        return;
    releaseMouseNote();
    mouseNote = note;
    controller->sendNote (note, noteOnVelocity);
}

void KVMidiKeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&)
{
    // The held note ends, whichever key the mouse was let go over.
    releaseMouseNote();
}

void KVMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp (e);
    // Let go beside the keys, where no key hook runs.
    releaseMouseNote();
}

void KVMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseDrag (e);
    // No mouseExit comes while the button is down, so a drag off the keys ends the note here.
    if (! getLocalBounds().contains (e.getPosition()))
        releaseMouseNote();
}

void KVMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    releaseMouseNote();
}

void KVMidiKeyboardComponent::releaseMouseNote()
{
    if (mouseNote < 0)
        return;
    const int note = mouseNote;
    mouseNote = -1;
    controller->sendNote (note, 0);
}
