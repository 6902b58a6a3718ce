#pragma once

#include "engine/core/CadenzorEngineObserver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KorvaneInterface;

/** The MIDI Velocity section's live bar graph: for each pitch the ceiling that the velocity gain and tone
    allow (a grey darker than the background), and over it, in the theme colour, the velocity each note of
    the last analysed frame was sent with.

    The bars come from the engine's own velocity function, with the settings of the player that made the
    frame, so they are the velocities sent and never a second opinion of them. Bars are 5 px wide with a
    1 px gap from x = 1: the ceiling covers pitches 36 to 87, the notes 36 to 83.

    Registers itself as an engine observer through the controller; message thread only.
*/
class VelocityGraph : public juce::Component, public CadenzorEngineObserver
{
public:
    static constexpr int lowestPitch = 36;
    static constexpr int numCeilingBars = 52;
    static constexpr int numNoteBars = 48;

    explicit VelocityGraph (KorvaneInterface& controller);
    ~VelocityGraph() override;

    /** The left edge of the bar of a pitch. */
    static int barX (int pitch) noexcept { return 1 + 6 * (pitch - lowestPitch); }
    /** The sent velocity 1..127 of the last frame's note at pitch, 0 when none sounded (or out of range). */
    float getNoteVelocity (int pitch) const noexcept;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override;

private:
    std::array<float, 128> noteVelocity{};
    /** The ceiling bars as the last frame's player would draw them. */
    std::array<float, numCeilingBars> ceilings{};
    KorvaneInterface* controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityGraph)
};
