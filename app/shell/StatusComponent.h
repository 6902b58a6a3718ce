#pragma once

#include "engine/core/CadenzorEngineObserver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <set>

class KorvaneInterface;

/** The main window's content until the main screen exists: a plain page that says what the program
    is doing (the product and version, the audio device, the patch, and the notes it recognises).

    Like the main screen it starts recognition when it is made; it reads everything from the
    controller, the notes through an engine observer.
*/
class StatusComponent : public juce::Component, public CadenzorEngineObserver, private juce::Timer
{
public:
    /** The most recent note-ons shown. */
    static constexpr int maxRecentNotes = 12;

    explicit StatusComponent (KorvaneInterface& controller);
    ~StatusComponent() override;

    //==============================================================================
    /** The lines the page shows, top to bottom. */
    juce::StringArray getStatusLines() const;
    /** The recent note-ons' names, oldest first ("E2 B2 E3"). */
    juce::String getRecentNotesText() const;
    /** The sounding notes' names, lowest first. */
    juce::String getSoundingNotesText() const;

    void paint (juce::Graphics& g) override;

    //==============================================================================
    void noteEvent (CadenzorPlayer* player, int samplePosition, int note, int velocity) override;

private:
    void timerCallback() override;
    juce::String describeAudioDevice() const;

    KorvaneInterface& controller;
    std::deque<int> recentNotes;
    std::set<int> soundingNotes;
    juce::StringArray paintedLines; ///< the lines as last drawn

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusComponent)
};
