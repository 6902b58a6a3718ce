/*
 * Turns analysed frames into one steady pitch and draws it as a dial. frameAnalysed fills the
 * ring, getShownPitch averages it, and timerCallback asks for a repaint when that mean differs
 * from paintedPitch, which paint sets. The component listens to its own visibility changes, which
 * govern the timer.
 */
#include "pages/views/MonoTunerVisualization.h"

#include "pages/views/TunerDial.h"
#include "pages/views/TunerPitch.h"
#include "recognition/records/AnalysisFrame.h"

MonoTunerVisualization::MonoTunerVisualization (KorvaneInterface& controllerToUse)
    : Visualization (controllerToUse, true, true)
{
    addComponentListener (this);
}

MonoTunerVisualization::~MonoTunerVisualization()
{
    stopTimer();
    removeComponentListener (this);
}

void MonoTunerVisualization::frameAnalysed (CadenzorPlayer*, const AnalysisFrame& frame, const juce::MidiBuffer&,
                                            juce::MidiBuffer&)
{
    if (frame.notes.notes.size() != 1)
        return;
    const auto& note = frame.notes.notes[0];
    const float pitch = TunerPitch::medianOfNewest (note);
    if (! TunerPitch::isShowable (pitch))
        return;

    // ringNote starts at -1, so the first note fills the ring too and none of its initial zeros
    // enter the mean. writeIndex may stay where it is, since all entries are then equal.
    if (note.pitch != ringNote)
    {
        for (auto& entry : pitchRing)
            entry = pitch;
        ringNote = note.pitch;
    }
    pitchRing[writeIndex] = pitch;
    writeIndex = (writeIndex + 1) % ringLength;
}

float MonoTunerVisualization::getShownPitch() const noexcept
{
    float sum = 0.0f;
    for (float entry : pitchRing)
        sum += entry;
    return sum / (float) ringLength;
}

void MonoTunerVisualization::componentVisibilityChanged (juce::Component&)
{
    if (! tickWhileVisible (*this, *this, refreshMs))
        repaint();
}

void MonoTunerVisualization::timerCallback()
{
    // A dial standing still is not drawn again.
    if (isVisible() && getShownPitch() != paintedPitch)
        repaint();
}

void MonoTunerVisualization::paint (juce::Graphics& g)
{
    // The whole dial stands inside the view, with room above for the pointer.
    paintedPitch = getShownPitch();
    TunerDial::draw (g, TunerDial::monoStyle(), getWidth() / 2, getHeight() / 2 + 4,
                     getDialRadius (getWidth(), getHeight()), paintedPitch);
}

int MonoTunerVisualization::getDialRadius (int width, int height) noexcept
{
    // In a 400 x 200 view this gives 92: with paint's centre at y 104, the pointer starts at y 7
    // and the disc ends at 196.
    return juce::jlimit (1, maximumRadius, juce::jmin (width / 2, height / 2) - 8);
}
