#include "pages/views/PolyTuneVisualization.h"

#include "pages/views/TunerDial.h"
#include "pages/views/TunerPitch.h"
#include "pages/views/Visualization.h"

#include <cmath>

PolyTuneVisualization::PolyTuneVisualization (CadenzorEngine* engine)
    : CadenzorEngineObserver (engine)
{
    resetPitches();
    addComponentListener (this);
}

PolyTuneVisualization::~PolyTuneVisualization()
{
    stopTimer();
    removeComponentListener (this);
}

void PolyTuneVisualization::resetPitches()
{
    for (int s = 0; s < numStrings; ++s)
        rawPitch[s] = shownPitch[s] = 0.0f;
    for (int n = 0; n < 128; ++n)
        notePitch[n] = (float) n;
    refreshedDials = {};
}

void PolyTuneVisualization::componentVisibilityChanged (juce::Component&)
{
    // Shown again, the tuner starts afresh rather than gliding from pitches of long ago.
    if (isVisible())
        resetPitches();
    if (! tickWhileVisible (*this, *this, refreshMs))
        repaint();
}

void PolyTuneVisualization::noteEvent (CadenzorPlayer*, int, int note, int velocity)
{
    if (note >= 0 && note < numFollowedNotes)
        noteOn[note] = velocity > 0;
}

void PolyTuneVisualization::frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& newFrame,
                                           const juce::MidiBuffer& notes, juce::MidiBuffer& extra)
{
    CadenzorEngineObserver::frameAnalysed (player, newFrame, notes, extra);
    frame = newFrame;
    frameReceived = true;
}

void PolyTuneVisualization::timerCallback()
{
    if (isVisible() && updatePitches())
        repaint();
}

bool PolyTuneVisualization::isFollowed (const FrameNote& note) const noexcept
{
    return isNoteOn (note.pitch) && note.string >= 0 && note.string < numStrings;
}

bool PolyTuneVisualization::updatePitches()
{
    if (! frameReceived)
        return false;
    frameReceived = false;

    for (auto& r : rawPitch)
        r = 0.0f;
    for (const auto& note : frame.notes.notes)
    {
        // A measurement the dial cannot show (not finite, outside the MIDI range) leaves the string as it was.
        const float pitch = TunerPitch::of (note);
        if (isFollowed (note) && TunerPitch::isShowable (pitch))
            rawPitch[note.string] = pitch;
    }

    for (int s = 0; s < numStrings; ++s)
    {
        const float r = rawPitch[s];
        float p = shownPitch[s];
        if (r == 0.0f)
        {
            shownPitch[s] = 0.0f;
            continue;
        }
        if (std::abs (p - r) > jumpThreshold)
            p = nearestTuningTarget (r);
        else
            p = 0.88f * p + 0.12f * r;
        shownPitch[s] = p;
        notePitch[TunerPitch::nearestNote (p)] = p;
    }
    // The frame is already the new one here, so the dials are compared with those of the last refresh.
    const auto dials = getDials();
    const bool changed = ! (dials == refreshedDials);
    refreshedDials = dials;
    return changed;
}

float PolyTuneVisualization::nearestTuningTarget (float x) const noexcept
{
    const int n = TunerPitch::nearestNote (x);
    float best = notePitch[n];
    if (n < 127 && std::abs (notePitch[n + 1] - x) <= std::abs (best - x))
        best = notePitch[n + 1];
    if (n > 0 && std::abs (notePitch[n - 1] - x) <= std::abs (best - x))
        best = notePitch[n - 1];
    return best;
}

juce::Point<int> PolyTuneVisualization::stringDialCentre (int width, int height, int s) noexcept
{
    // Two rows of three, highest string first: on the diagonal the dials covered one another and the
    // last ran under the view's bottom edge.
    const int c = numStrings - 1 - s;
    const int column = c % 3, row = c / 3;
    return {width * (2 * column + 1) / 6, height * (2 * row + 1) / 4};
}

int PolyTuneVisualization::getStringDialRadius (int width, int height) noexcept
{
    // Each dial has a sixth of the width and a quarter of the height from its centre, outline and pointer
    // included, so a narrower view keeps its third column whole.
    return juce::jlimit (8, smallDialRadius, juce::jmin (width / 6, height / 4) - 5);
}

PolyTuneVisualization::Dials PolyTuneVisualization::getDials() const noexcept
{
    Dials result;
    const auto& notes = frame.notes.notes;
    if (notes.size() >= 2)
    {
        for (int s = numStrings - 1; s >= 0; --s)
            for (const auto& note : notes)
                if (note.string == s && isFollowed (note) && shownPitch[s] > 0.0f && result.count < Dials::capacity)
                    result.dials[result.count++] = {s, shownPitch[s]};
    }
    else if (notes.size() == 1 && isFollowed (notes[0]))
    {
        result.dials[result.count++] = {-1, shownPitch[notes[0].string]};
    }
    return result;
}

void PolyTuneVisualization::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto style = TunerDial::polyStyle (w, h);
    const auto dials = getDials();
    for (int i = 0; i < dials.count; ++i)
    {
        const auto& dial = dials.dials[i];
        if (dial.string < 0)
        {
            TunerDial::draw (g, style, w / 2, h + 30, largeDialRadius, dial.pitch);
            continue;
        }
        const auto centre = stringDialCentre (w, h, dial.string);
        TunerDial::draw (g, style, centre.x, centre.y, getStringDialRadius (w, h), dial.pitch);
    }
}
