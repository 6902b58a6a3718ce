/*
 * Handles attaching, detaching and the default callbacks. An observer built with an engine joins
 * that engine's list and leaves it on destruction; the others hold no engine pointer, so their
 * destructor removes nothing. The defaults ignore what they are told, except frameAnalysed, which
 * breaks a MIDI buffer into noteEvent calls.
 */
#include "engine/core/CadenzorEngineObserver.h"

#include "engine/core/CadenzorEngine.h"

CadenzorEngineObserver::CadenzorEngineObserver() noexcept = default;

CadenzorEngineObserver::CadenzorEngineObserver (bool wantsFrames, bool wantsTracks) noexcept
    : wantsFrameData (wantsFrames)
    , wantsTrackData (wantsTracks)
{
}

CadenzorEngineObserver::CadenzorEngineObserver (CadenzorEngine* engineToAttach)
    : engine (engineToAttach)
{
    // Null leaves the observer detached. The derived part is not constructed yet, so a callback
    // arriving now would reach the base defaults.
    if (engine != nullptr)
        engine->addObserver (this);
}

CadenzorEngineObserver::~CadenzorEngineObserver()
{
    if (engine != nullptr)
        engine->removeObserver (this);
}

void CadenzorEngineObserver::tracksLoaded (const juce::ReferenceCountedArray<Track>*) {}
void CadenzorEngineObserver::trackRewound (int) {}
void CadenzorEngineObserver::recordingAvailable (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>) {}
void CadenzorEngineObserver::engineNotification (const juce::File&) {}
void CadenzorEngineObserver::engineMessage (int, const juce::String&) {}
void CadenzorEngineObserver::programChange (int, int) {}
void CadenzorEngineObserver::trackDataReceived (Track*, const void*, int) {}
void CadenzorEngineObserver::frameRecorded (CadenzorActor*, const AnalysisFrame&) {}
void CadenzorEngineObserver::noteEvent (CadenzorPlayer*, int, int, int) {}

void CadenzorEngineObserver::frameAnalysed (CadenzorPlayer* player, const AnalysisFrame&, const juce::MidiBuffer& notes,
                                            juce::MidiBuffer&)
{
    for (const auto event : notes)
    {
        const auto* data = event.data;
        // Shorter messages, such as a two-byte program change, have no data[2] to read.
        if (event.numBytes < 3)
            continue;
        // Drops the channel: 0x93 becomes 0x90.
        const auto status = data[0] & 0xf0;
        // A note-on with velocity 0 counts as a note-off, so 0x90 60 0 falls to the second branch.
        if (status == 0x90 && data[2] > 0)
            noteEvent (player, event.samplePosition, data[1], data[2]);
        else if (status == 0x80 || status == 0x90)
            noteEvent (player, event.samplePosition, data[1], 0);
    }
}

void CadenzorEngineObserver::levelsChanged (CadenzorPlayer*, juce::int32, juce::int32, juce::int32, juce::int32,
                                            juce::int32, juce::int32)
{
}
