/*
 * Keeps one velocity per MIDI pitch and one ceiling per grey bar, refilled as frames are analysed,
 * and draws them as bars standing on the bottom edge. frameAnalysed compares the new arrays with
 * the previous ones and repaints only on a difference; paint takes the notes from the stored array
 * but works the ceilings out afresh from the controller's current player.
 */
#include "pages/sections/VelocityGraph.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/player/CadenzorPlayer.h"
#include "ui/resources/ThemeColours.h"

#include <cmath>

VelocityGraph::VelocityGraph (KorvaneInterface& controllerToUse)
    : controller (&controllerToUse)
{
    // An opaque component must cover its whole area, which the fillAll at the start of paint does.
    setOpaque (true);
    controller->addEngineObserver (this);
}

VelocityGraph::~VelocityGraph()
{
    controller->removeEngineObserver (this);
}

float VelocityGraph::getNoteVelocity (int pitch) const noexcept
{
    return pitch >= 0 && pitch < (int) noteVelocity.size() ? noteVelocity[(size_t) pitch] : 0.0f;
}

void VelocityGraph::frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer&,
                                   juce::MidiBuffer&)
{
    const auto shownVelocities = noteVelocity;
    const auto shownCeilings = ceilings;
    // A pitch missing from this frame thereby drops to 0 and loses its bar.
    noteVelocity.fill (0.0f);

    // With no player from either source the notes stay cleared, while the ceilings keep their last
    // values.
    if (player == nullptr)
        player = controller->getPlayer();

    if (player != nullptr)
    {
        const auto tuning = player->getTuning();
        const auto settings = player->getVelocitySettings();
        for (int i = 0; i < numCeilingBars; ++i)
            ceilings[(size_t) i] = velocityCeiling (lowestPitch + i, tuning, settings);

        // newestLoudness reads the ring through a non-negative modulo, so any index a frame carries is safe;
        // a pitch outside MIDI's range has no bar to go to.
        for (const auto& note : frame.notes.notes)
            if (note.pitch >= 0 && note.pitch < (int) noteVelocity.size())
                noteVelocity[(size_t) note.pitch] =
                    (float) velocityFor (note.newestLoudness(), note.pitch, tuning, settings);
    }

    // Frames of silence, or of notes held at one velocity under one tuning and curve, change nothing on
    // screen.
    if (noteVelocity != shownVelocities || ceilings != shownCeilings)
        repaint();
}

void VelocityGraph::paint (juce::Graphics& g)
{
    const int h = getHeight();
    g.fillAll (ThemeColours::grey);

    if (auto* player = controller->getPlayer())
    {
        const auto tuning = player->getTuning();
        const auto settings = player->getVelocitySettings();
        g.setColour (juce::Colour (170, 170, 170));
        for (int p = lowestPitch; p < lowestPitch + numCeilingBars; ++p)
        {
            const float ceiling = velocityCeiling (p, tuning, settings);
            // The ceiling is a fraction of full height: 0.75 at h = 100 gives y = 25 and a bar 75
            // px high.
            const int y = (int) std::floor ((1.0f - ceiling) * (float) h + 0.5f);
            g.fillRect (barX (p), y, 5, h - y);
        }
    }

    g.setColour (ThemeColours::themeColour);
    for (int p = lowestPitch; p < lowestPitch + numNoteBars; ++p)
    {
        const float v = noteVelocity[(size_t) p];
        if (v > 0.0f)
        {
            // Velocities scale by 127 instead: 64 at h = 127 gives y = 63, a bar of 64 px.
            const int y = (int) std::floor ((127.0f - v) * (float) h / 127.0f + 0.5f);
            g.fillRect (barX (p), y, 5, h - y);
        }
    }
}
