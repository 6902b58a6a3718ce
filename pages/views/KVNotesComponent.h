#pragma once

#include "app/controller/KorvaneInterfaceObserver.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/UiTick.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class KorvaneInterface;

/** A row of circular note buttons, one per pitch class from the tuning's lowest string upwards, that
    light while their notes sound and play test notes through the engine when pressed.

    Every 33 ms while visible it reads the player's keyboard state of the recognised notes and lights
    the button of each pitch class sounding in the watched range above the lowest string. Each mouse
    source holds the buttons it pressed; a button held by one source cannot be taken by another.
    Message thread only.
*/
class KVNotesComponent : public KVComponent,
                         public juce::ComponentListener,
                         public KorvaneInterfaceObserver,
                         public UiTick::Client,
                         public juce::SettableTooltipClient
{
public:
    static constexpr int pollMs = 33;
    static constexpr int velocity = 63;

    /** noteOffset is added to the tuning for the first button; noteCount notes upward are watched;
        buttonCount (1 to 64) buttons stand in the row. */
    KVNotesComponent (KorvaneInterface& controller, int noteOffset, int noteCount, int buttonCount);
    ~KVNotesComponent() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    /** Polls the keyboard state every pollMs while shown is true, on the screen's tick once that has taken
        it; a view that hides and shows the strip with itself tells it here. */
    void pollWhile (bool shown);
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void notesReset() override;
    void timerCallback() override;

    //==============================================================================
    /** What one mouse source does: each answers whether a button changed. */
    bool pressAt (juce::Point<int> position, int source);
    bool releaseOutside (juce::Point<int> position, int source);
    bool releaseAll (int source);

    /** The MIDI note of the first button: the tuning plus the note offset. */
    int getBaseNote() const;
    /** The note of button i, or -1 when it lies outside the MIDI range (such a button plays nothing). */
    int getButtonNote (int i) const;
    /** The lit buttons for a keyboard state: bit i for button i (channel 1 only). */
    std::uint64_t findLitButtons (const juce::MidiKeyboardState& state) const;

    juce::Rectangle<int> getButtonBounds (int i) const { return buttonBounds[(size_t) i]; }
    bool isLit (int i) const { return lit[(size_t) i]; }
    int getHolder (int i) const { return heldBy[(size_t) i]; }

private:
    void layOutButtons();
    void release (int i);

    KorvaneInterface* controller;
    int noteOffset;
    int noteCount;
    int buttonCount;
    std::uint64_t lastMask = 0;
    std::vector<bool> lit;
    std::vector<int> heldBy;
    std::vector<int> heldNote; ///< the note a held button sent, ended even if the tuning changed since
    std::vector<juce::Rectangle<int>> buttonBounds;
    juce::Font font;
    int lastTuning = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVNotesComponent)
};
