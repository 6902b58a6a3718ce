#pragma once

#include "recognition/AnalysisFrame.h"
#include "recognition/Tuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

/** The lowest (L) and highest (H) open-string note of a tuning, each with the transpose added in 8-bit
    unsigned arithmetic; both 255 for a tuning without strings. */
void getStringRange (const Tuning& tuning, int& lowest, int& highest) noexcept;

/** The unclamped velocity tone weight of a pitch: with t = (tone - 0.5) x 2 and
    e = min (1, (pitch - L) / (H - L + 36)), 1 - t x (1 - e) for t >= 0 and 1 + t x e otherwise. */
float velocityToneWeight (const Tuning& tuning, float velocityTone, int pitch) noexcept;

/** The velocity 1..127 of a note of the given newest loudness (0..127 scale) and pitch. */
int velocityFor (float loudness, int pitch, const Tuning& tuning, const VelocitySettings& velocity) noexcept;
