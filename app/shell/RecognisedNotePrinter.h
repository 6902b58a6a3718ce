#pragma once

#include "engine/core/CadenzorEngineObserver.h"

class KorvaneInterface;

/** Prints every recognised note-on on standard output, one line each ("note-on E2 40 velocity 87"),
    so that a run without a window says what it heard. Watches the controller's engine while it lives. */
class RecognisedNotePrinter : public CadenzorEngineObserver
{
public:
    explicit RecognisedNotePrinter (KorvaneInterface& controller);
    ~RecognisedNotePrinter() override;

    /** The line printed for a note-on. */
    static juce::String formatNoteOn (int note, int velocity);

    void noteEvent (CadenzorPlayer* player, int samplePosition, int note, int velocity) override;

private:
    KorvaneInterface& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecognisedNotePrinter)
};
