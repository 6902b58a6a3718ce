#pragma once

#include "pages/views/KVNotesComponent.h"
#include "pages/views/Visualization.h"
#include "pages/views/WaveDisplay.h"

#include <memory>

/** The "Waveform" view: the notes strip along the top and below it the scrolling input level, one line
    per analysed frame, coloured while recognised notes sound so that their onsets stand out.

    Each analysed frame writes one entry (two stores and a scan of the frame's notes, no allocation);
    every 66 ms while visible the level picture repaints, when it changed; a tick that finds it unchanged
    (silent input, once scrolled off) stops the timer until a frame changes it again. Message thread only.
*/
class WaveformVisualization : public Visualization, public juce::Timer
{
public:
    static constexpr int refreshMs = 66;

    explicit WaveformVisualization (KorvaneInterface& controller);
    ~WaveformVisualization() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    /** Writes the frame's level and its notes' largest brightness; its notes are not split into events. */
    void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override;
    void timerCallback() override;

private:
    std::unique_ptr<KVNotesComponent> notesStrip;
    std::unique_ptr<WaveDisplay> display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformVisualization)
};
