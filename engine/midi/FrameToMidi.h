#pragma once

#include "recognition/records/AnalysisFrame.h"
#include "recognition/records/Tuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The velocity settings of a player that frameToMidi applies. */
struct VelocitySettings
{
    float gain = 0.5f; ///< loudness scale; 1 maps a loudness of 127 to full velocity
    float tone = 0.5f; ///< 0..1; 0.5 is neutral, above favours high notes, below low notes
    int curve = 0;     ///< -2..2: -2 square, -1 power 1.5, 0 linear, 1 and 2 square root
};

/** Turns one analysed frame into MIDI, appended to out at sample position 0: a note-off for every pitch
    the frame ended, a note-on for every note that started in it (its frames count is 1), and the
    note-data message (NoteDataSysex) for all its notes after the note-ons.

    Velocities come from each note's newest loudness and the velocity settings (see velocityFor). Only the
    frame's final tracker is read; the tuning's offset is not used. Allocates only when out must grow.
*/
void frameToMidi (const AnalysisFrame& frame, juce::MidiBuffer& out, const TuningRecord& tuning, float velocityGain,
                  float velocityTone, int velocityCurve, int channel) noexcept;

/** frameToMidi with the settings in one record. */
void frameToMidi (const AnalysisFrame& frame, juce::MidiBuffer& out, const TuningRecord& tuning,
                  const VelocitySettings& velocity, int channel) noexcept;

/** frameToMidi for the notes of one tracker, as it converts a frame's final tracker (a MIDI Machine
    converts the tracker that follows its own MIDI). */
void frameToMidi (const NoteTracker& tracker, juce::MidiBuffer& out, const TuningRecord& tuning,
                  const VelocitySettings& velocity, int channel) noexcept;

/** frameToMidi of a tracker that announces every note on its own channel: each note-on on the channel of
    its note, and the note-off of the k-th pitch in endedPitches on endedChannels[k] (one entry for each
    ended pitch). A channel outside 1..16 becomes 1. */
void frameToMidiOnNoteChannels (const NoteTracker& tracker, const std::int32_t* endedChannels, juce::MidiBuffer& out,
                                const TuningRecord& tuning, const VelocitySettings& velocity) noexcept;

/** The lowest (L) and highest (H) open-string note of a tuning, each with the transpose added in 8-bit
    unsigned arithmetic; both 255 for a tuning without strings. */
void getStringRange (const Tuning& tuning, int& lowest, int& highest) noexcept;

/** The unclamped velocity tone weight of a pitch: with t = (tone - 0.5) x 2 and
    e = min (1, (pitch - L) / (H - L + 36)), 1 - t x (1 - e) for t >= 0 and 1 + t x e otherwise. */
float velocityToneWeight (const Tuning& tuning, float velocityTone, int pitch) noexcept;

/** The tone weight as velocities get it: velocityToneWeight clamped to 0..1, so a pitch below the lowest
    string can neither flip a velocity's sign nor lift it above full scale. */
float appliedToneWeight (const Tuning& tuning, float velocityTone, int pitch) noexcept;

/** The velocity 1..127 of a note of the given newest loudness (0..127 scale) and pitch. Every velocity the
    program sends or shows comes from here, so a display of it shows what is really sent. */
int velocityFor (float loudness, int pitch, const Tuning& tuning, const VelocitySettings& velocity) noexcept;

/** The largest value 0..1 that gain and tone let a note of full loudness (127) reach at pitch before the
    curve: the gain clamped to 0..1 times appliedToneWeight. */
float velocityCeiling (int pitch, const Tuning& tuning, const VelocitySettings& velocity) noexcept;
