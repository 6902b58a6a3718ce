#pragma once

#include "pages/views/Visualization.h"

/** The tuner of the bass edition: one large dial showing the mean of the last twenty pitches of the note
    that sounds alone.

    Each analysed frame that holds exactly one note writes that note's pitch (the median of its newest
    pitch samples) into a ring; a new note fills the whole ring, so the dial does not sweep up from the
    previous note. Frames with no note or several notes leave the ring as it is. Every 20 ms while
    visible it repaints, when the shown pitch moved. Message thread only; nothing is allocated per frame.
*/
class MonoTunerVisualization : public Visualization, public juce::ComponentListener, public juce::Timer
{
public:
    static constexpr int ringLength = 20;
    static constexpr int refreshMs = 20;
    static constexpr int maximumRadius = 160;

    /** The dial's radius in a view of that size: as large as fits, pointer included. */
    static int getDialRadius (int width, int height) noexcept;

    explicit MonoTunerVisualization (KorvaneInterface& controller);
    ~MonoTunerVisualization() override;

    void paint (juce::Graphics& g) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void timerCallback() override;
    void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override;

    /** The pitch the dial shows: the mean of the ring. */
    float getShownPitch() const noexcept;

private:
    float pitchRing[ringLength] = {};
    int writeIndex = 0;
    int ringNote = -1;          ///< the note whose pitches the ring holds, -1 before the first
    float paintedPitch = -1.0f; ///< the pitch the dial was last drawn at

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoTunerVisualization)
};
