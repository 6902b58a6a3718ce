/*
 * Observes the controller's engine from construction to destruction and writes each note event
 * with a positive velocity as one line on the program's output.
 */
#include "app/shell/RecognisedNotePrinter.h"
#include "app/controller/KorvaneInterface.h"
#include "engine/plugins/PluginOutput.h"

#include <cstdio>

RecognisedNotePrinter::RecognisedNotePrinter (KorvaneInterface& controllerToUse)
    : CadenzorEngineObserver (true, false)
    , controller (controllerToUse)
{
    controller.addEngineObserver (this);
}

RecognisedNotePrinter::~RecognisedNotePrinter()
{
    controller.removeEngineObserver (this);
}

juce::String RecognisedNotePrinter::formatNoteOn (int note, int velocity)
{
    // The 4 is the octave of middle C: note 60 is C4 and note 61 is C#4.
    return "note-on " + juce::MidiMessage::getMidiNoteName (note, true, true, 4) + " " + juce::String (note) +
           " velocity " + juce::String (velocity);
}

void RecognisedNotePrinter::noteEvent (CadenzorPlayer*, int, int note, int velocity)
{
    // An event without a positive velocity is a note's end and prints nothing.
    if (velocity <= 0)
        return;
    // The program's own output: what hosted plug-ins print goes to the log (PluginOutput).
    auto* out = PluginOutput::programOutput();
    std::fputs ((formatNoteOn (note, velocity) + "\n").toRawUTF8(), out);
    // Flushed at each line, so that a program reading through a pipe gets the note at once.
    std::fflush (out);
}
