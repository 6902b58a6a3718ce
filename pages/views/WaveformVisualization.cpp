#include "pages/views/WaveformVisualization.h"

#include "recognition/records/AnalysisFrame.h"
#include "ui/help/HelpRegistry.h"
#include "ui/resources/ThemeColours.h"

#include <cmath>

WaveformVisualization::WaveformVisualization (KorvaneInterface& controllerToUse)
    : Visualization (controllerToUse, true, true)
{
    setOpaque (true);
    notesStrip = std::make_unique<KVNotesComponent> (controllerToUse, 0, 48, 12);
    notesStrip->setComponentID ("notesStrip");
    notesStrip->setTooltip ("Clickable note buttons that indicate what notes you are playing.");
    addAndMakeVisible (*notesStrip);
    display = std::make_unique<WaveDisplay> (getResources());
    display->setComponentID ("display");
    addAndMakeVisible (*display);
    registerHelp (noteButtonsHelp, notesStrip.get(), {}, this);
}

WaveformVisualization::~WaveformVisualization()
{
    stopTimer();
}

void WaveformVisualization::frameAnalysed (CadenzorPlayer*, const AnalysisFrame& frame, const juce::MidiBuffer&,
                                           juce::MidiBuffer&)
{
    float brightest = 0.0f;
    for (const auto& note : frame.notes.notes)
        if (std::isfinite (note.brightness))
            brightest = juce::jmax (brightest, note.brightness);
    display->write (frame.summary.rmsLevel, brightest);
    // A picture at rest stopped the timer; the first frame that changes it starts it again.
    if (! isTimerRunning() && isVisible() && display->hasChangedSincePaint())
        startTimer (refreshMs);
}

void WaveformVisualization::visibilityChanged()
{
    tickWhileVisible (*this, *this, refreshMs);
    // The strip is hidden and shown with the view; it is not told so itself.
    notesStrip->pollWhile (isVisible());
}

void WaveformVisualization::timerCallback()
{
    // The notes strip repaints itself when its notes change.
    if (isVisible() && display->hasChangedSincePaint())
        display->repaint();
    else
        stopTimer();
}

void WaveformVisualization::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::grey);
}

void WaveformVisualization::resized()
{
    notesStrip->setBounds (8, 6, getWidth() - 10, 22);
    const int y = notesStrip->getBottom() + 6;
    display->setBounds (0, y, getWidth(), getHeight() - y);
}
