// Analysed frames made by hand for the views, and their delivery as the engine's update makes it.
#pragma once

#include "engine/core/CadenzorEngineObserver.h"
#include "engine/midi/FrameToMidi.h"
#include "recognition/records/AnalysisFrame.h"

#include <initializer_list>

namespace korvane::test
{

/** A tracked note as the recogniser leaves it: started at pitch, frames old, its whole pitch ring holding
    measured (fractional MIDI pitch), with the given brightness. */
inline FrameNote makeFrameNote (int pitch, int string, int frames, float measured, float brightness = 0.0f)
{
    FrameNote note;
    note.init (1, pitch, 100, (float) pitch, string);
    for (int k = 0; k < FrameNote::ringLength; ++k)
        note.pushPitch (measured);
    note.frames = frames;
    note.brightness = brightness;
    return note;
}

/** A frame whose final tracker holds notes, at an RMS level. */
inline AnalysisFrame makeAnalysisFrame (std::initializer_list<FrameNote> notes, float rmsLevel = 0.0f)
{
    AnalysisFrame frame;
    for (const auto& note : notes)
        frame.notes.notes.push_back (note);
    frame.summary.rmsLevel = rmsLevel;
    return frame;
}

/** Hands a frame to an observer as CadenzorEngine::update does: with its notes rebuilt as MIDI (note-ons
    for the notes in their first frame, note-offs for the ended pitches). The buffers are the caller's, so
    a test can reserve them before counting allocations. */
inline void deliverFrame (CadenzorEngineObserver& observer, const AnalysisFrame& frame, juce::MidiBuffer& notes,
                          juce::MidiBuffer& extra)
{
    notes.clear();
    frameToMidi (frame, notes, TuningRecord(), VelocitySettings(), 1);
    observer.frameAnalysed (nullptr, frame, notes, extra);
}

inline void deliverFrame (CadenzorEngineObserver& observer, const AnalysisFrame& frame)
{
    juce::MidiBuffer notes, extra;
    deliverFrame (observer, frame, notes, extra);
}

/** The open strings of an E major chord in the standard tuning and the strings they sound on. */
constexpr int eMajorChord[6] = {40, 47, 52, 56, 59, 64};
constexpr int eMajorStrings[6] = {0, 1, 2, 3, 4, 5};

} // namespace korvane::test
