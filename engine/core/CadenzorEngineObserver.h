#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class CadenzorEngine;
class CadenzorPlayer;
class CadenzorActor;
class Track;
struct AnalysisFrame;

/** How the engine tells the rest of the program what happened: its log lines, the players' analysed
    frames with their notes as MIDI, program changes from the input, and the stop of processing.

    Every operation has an empty default except frameAnalysed, whose default splits the frame's notes
    into noteEvent calls, so an observer overrides only what it needs. Observers with wantsFrameData
    false get no frameAnalysed, programChange or levelsChanged. Everything is delivered on the message
    thread (messages raised on other threads are queued and delivered by the engine's update).

    An observer registers with CadenzorEngine::addObserver (or through the attaching constructor, whose
    destructor removes it again) and must be removed before it is deleted.
*/
class CadenzorEngineObserver
{
public:
    /** Detached, receiving frame data and track data. */
    CadenzorEngineObserver() noexcept;
    /** Detached, with the two flags given; the owner registers itself later. */
    CadenzorEngineObserver (bool wantsFrameData, bool wantsTrackData) noexcept;
    /** Attached, receiving frame data and track data: appends itself to the engine's observer list and
        removes itself when destroyed. */
    explicit CadenzorEngineObserver (CadenzorEngine* engine);

    virtual ~CadenzorEngineObserver();

    //==============================================================================
    // The reservedN operations keep the interface's slot order (N is the slot) for observers written
    // against it. They do nothing and the engine never calls them.
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    virtual void reserved5() {}
    /** A collection of tracks was loaded (null or empty for none); the engine never sends it. */
    virtual void tracksLoaded (const juce::ReferenceCountedArray<Track>* tracks);
    virtual void reserved7() {}
    virtual void tracksCleared() {}
    /** The engine is about to stop processing. */
    virtual void processingWillStop() {}
    /** The engine has stopped processing. */
    virtual void processingStopped() {}
    virtual void reserved11() {}
    virtual void reserved12() {}
    /** A track was rewound to a time; the engine never sends it. */
    virtual void trackRewound (int timeMs);
    /** A recording became available; the engine never sends it. */
    virtual void recordingAvailable (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> recording);
    virtual void reserved15() {}
    virtual void engineNotification (const juce::File& file);
    /** A log line of the engine, at one of the levels of EngineMessage. */
    virtual void engineMessage (int level, const juce::String& text);
    /** The last program change of the input since the previous update. */
    virtual void programChange (int channel, int program);
    virtual void trackDataReceived (Track* track, const void* data, int size);
    virtual void frameRecorded (CadenzorActor* actor, const AnalysisFrame& frame);
    /** One note of an analysed frame; velocity 0 for a note that ended. */
    virtual void noteEvent (CadenzorPlayer* player, int samplePosition, int note, int velocity);
    /** One analysed frame, with its notes rebuilt as MIDI (note-offs, note-ons and the note-data message)
        and an empty extra buffer. The player and the frame belong to the engine: copy what you keep.
        The default calls noteEvent for every note-on and note-off of notes. */
    virtual void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                                juce::MidiBuffer& extra);
    /** Sent once per update with all values 0. */
    virtual void levelsChanged (CadenzorPlayer* player, juce::int32 a1, juce::int32 a2, juce::int32 b1, juce::int32 b2,
                                juce::int32 c1, juce::int32 c2);

    //==============================================================================
    /** Receives programChange, frameAnalysed and levelsChanged. */
    bool wantsFrameData = true;
    /** Receives trackDataReceived and frameRecorded, which the engine never sends. */
    bool wantsTrackData = true;

private:
    friend class CadenzorEngine;

    CadenzorEngine* engine = nullptr; ///< set by the attaching constructor; cleared when that engine goes

    JUCE_DECLARE_NON_COPYABLE (CadenzorEngineObserver)
};
