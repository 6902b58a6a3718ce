#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class KorvaneInterface;

/** The script editor's keyboard: it lights the notes leaving the MIDI Machines and plays a test note
    through the engine while the mouse holds a key (velocity 63 on, 0 off, channel 1).

    The keys do not change the keyboard state themselves: a key lights up when the engine plays it, so
    what shows is what the machines really made of it. One note sounds at a time; dragging moves it from
    key to key, and releasing or leaving the keyboard ends it. */
class KVMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    explicit KVMidiKeyboardComponent (KorvaneInterface& controller);
    ~KVMidiKeyboardComponent() override;

    static constexpr int noteOnVelocity = 63;

    /** The note the mouse holds, -1 when none. */
    int getMouseNote() const noexcept { return mouseNote; }

    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    /** Moves the held note to note (nothing when it is held already). */
    void holdNote (int note);
    /** Ends the held note, if any. */
    void releaseMouseNote();

    KorvaneInterface* controller;
    int mouseNote = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVMidiKeyboardComponent)
};
