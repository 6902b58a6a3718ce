/*
 * Turns a tracker's notes into MIDI events. The public overloads differ in how they take the
 * settings and pick a channel, and all end in writeNotes, which adds note-offs, then note-ons,
 * then one sysex describing the notes. A velocity passes through one chain: gain and clamp, tone
 * weight from the tuning's string range, curve, then rounding to 1..127. The note-on and the sysex
 * entry of a note carry the same result.
 */
#include "engine/midi/FrameToMidi.h"

#include "engine/midi/NoteDataSysex.h"

#include <cmath>

void getStringRange (const Tuning& tuning, int& lowest, int& highest) noexcept
{
    // These values remain only when the loop does not run; otherwise the first string replaces
    // both.
    lowest = 255;
    highest = 255;
    const int count = juce::jmin ((int) tuning.stringCount, Tuning::maxStrings);
    for (int i = 0; i < count; ++i)
    {
        // The sum wraps at 256: a transpose of -2 becomes 254, and 40 + 254 = 294 wraps to 38.
        const int note = (juce::uint8) (tuning.openNote[i] + (juce::uint8) tuning.transpose);
        if (i == 0 || note < lowest)
            lowest = note;
        if (i == 0 || note > highest)
            highest = note;
    }
}

float velocityToneWeight (const Tuning& tuning, float velocityTone, int pitch) noexcept
{
    int lowest, highest;
    getStringRange (tuning, lowest, highest);
    const float t = (velocityTone - 0.5f) * 2.0f;
    // The divisor is at least 36, so strings of one pitch cannot divide by zero. With strings from
    // 40 to 64 the span is 60, so pitch 70 gives e = 0.5; a tone of 0.75 (t = 0.5) then weighs 1 -
    // 0.5 x 0.5 = 0.75. Only the top is capped here: a pitch below the lowest string makes e
    // negative, which appliedToneWeight clamps afterwards.
    const float e = juce::jmin (1.0f, (float) (pitch - lowest) / (float) (highest - lowest + 36));
    return t >= 0.0f ? 1.0f - t * (1.0f - e) : 1.0f + t * e;
}

float appliedToneWeight (const Tuning& tuning, float velocityTone, int pitch) noexcept
{
    return juce::jlimit (0.0f, 1.0f, velocityToneWeight (tuning, velocityTone, pitch));
}

float velocityCeiling (int pitch, const Tuning& tuning, const VelocitySettings& velocity) noexcept
{
    // Agrees with velocityFor at loudness 127, where loudness x gain / 127 is just the gain.
    return juce::jlimit (0.0f, 1.0f, velocity.gain) * appliedToneWeight (tuning, velocity.tone, pitch);
}

static float applyCurve (float v, int curve) noexcept
{
    switch (curve)
    {
    case -2:
        return v * v;
    case -1:
        return std::pow (v, 1.5f);
    case 1:
    case 2:
        return std::sqrt (v);
    default:
        return v;
    }
}

int velocityFor (float loudness, int pitch, const Tuning& tuning, const VelocitySettings& velocity) noexcept
{
    // Loudness 100 at gain 0.5 gives 50 / 127 = 0.394; with neutral tone and linear curve that
    // comes out as velocity 50.
    float v = juce::jlimit (0.0f, 1.0f, loudness * velocity.gain / 127.0f);
    v *= appliedToneWeight (tuning, velocity.tone, pitch);
    v = applyCurve (v, velocity.curve);
    const int result = (int) std::floor (v * 127.0f + 0.5f);
    // A result of 0 is raised to 1, because MIDI receivers read a note-on with velocity 0 as a
    // note-off.
    return result >= 128 ? 127 : (result <= 0 ? 1 : result);
}

// Sysex data bytes must keep their top bit clear, so a note held for 300 frames is reported as
// 127.
static juce::uint8 clampToDataByte (int value) noexcept
{
    return (juce::uint8) juce::jlimit (0, 127, value);
}

namespace
{
/** The conversion shared by every form of frameToMidi; channelOfEnded (k) gives the channel of the note-off
    of the k-th ended pitch and channelOfNote (note) that of a note's note-on. */
template <typename ChannelOfEnded, typename ChannelOfNote>
void writeNotes (const NoteTracker& tracker, juce::MidiBuffer& out, const TuningRecord& tuning,
                 const VelocitySettings& velocity, ChannelOfEnded&& channelOfEnded,
                 ChannelOfNote&& channelOfNote) noexcept
{
    // Events at one position keep the order they were added in. The note-offs go first so that a
    // pitch that ended and restarted in the same frame is not silenced by its own note-off. They
    // are sent even when no notes remain.
    for (std::size_t k = 0; k < tracker.endedPitches.size(); ++k)
        out.addEvent (juce::MidiMessage::noteOff (channelOfEnded (k), tracker.endedPitches[k], (juce::uint8) 0), 0);

    const int n = (int) tracker.notes.size();
    if (n == 0)
        return;

    // Built in place and added as raw bytes, so no MidiMessage has to hold a long sysex on the heap.
    juce::uint8 message[NoteDataSysex::maxMessageSize];
    // When the notes do not fit, the whole sysex is left out, but the note-ons still go out.
    const bool withNoteData = NoteDataSysex::fits (n);
    int size = 0;
    if (withNoteData)
    {
        message[size++] = 0xf0;
        message[size++] = (juce::uint8) (NoteDataSysex::payloadSizeFor (n) - 1);
        for (auto byte : NoteDataSysex::tag)
            message[size++] = byte;
    }

    for (const auto& note : tracker.notes)
    {
        const int noteVelocity = velocityFor (note.newestLoudness(), note.pitch, tuning, velocity);

        // A held note sends no new note-on; its later changes show only in the sysex.
        if (note.frames == 1)
            out.addEvent (juce::MidiMessage::noteOn (channelOfNote (note), note.pitch, (juce::uint8) noteVelocity), 0);

        if (withNoteData)
        {
            message[size++] = (juce::uint8) (note.pitch & 0xff);
            message[size++] = clampToDataByte (note.frames);
            message[size++] = (juce::uint8) noteVelocity;
            // Rounds to the nearest step: a brightness of 0.5 gives 63.5 + 0.5 = 64.
            message[size++] = clampToDataByte ((int) std::floor (note.brightness * 127.0f + 0.5f));
        }
    }

    if (withNoteData)
    {
        // Added after the loop, so the sysex follows the last note-on.
        message[size++] = 0xf7;
        out.addEvent (message, size, 0);
    }
}

/** A MIDI channel 1..16; anything else goes out on channel 1. */
int validChannel (int channel) noexcept
{
    return channel >= 1 && channel <= 16 ? channel : 1;
}
} // namespace

void frameToMidi (const NoteTracker& tracker, juce::MidiBuffer& out, const TuningRecord& tuning,
                  const VelocitySettings& velocity, int channel) noexcept
{
    // One generic lambda serves both callbacks, taking an index for ended pitches and a note for
    // started ones. The channel is passed on as given, so the caller must supply 1..16.
    const auto sameChannel = [channel] (auto&&) { return channel; };
    writeNotes (tracker, out, tuning, velocity, sameChannel, sameChannel);
}

void frameToMidiOnNoteChannels (const NoteTracker& tracker, const std::int32_t* endedChannels, juce::MidiBuffer& out,
                                const TuningRecord& tuning, const VelocitySettings& velocity) noexcept
{
    writeNotes (
        tracker, out, tuning, velocity, [endedChannels] (std::size_t k) { return validChannel (endedChannels[k]); },
        [] (const FrameNote& note) { return validChannel (note.channel); });
}

void frameToMidi (const AnalysisFrame& frame, juce::MidiBuffer& out, const TuningRecord& tuning,
                  const VelocitySettings& velocity, int channel) noexcept
{
    frameToMidi (frame.notes, out, tuning, velocity, channel);
}

void frameToMidi (const AnalysisFrame& frame, juce::MidiBuffer& out, const TuningRecord& tuning, float velocityGain,
                  float velocityTone, int velocityCurve, int channel) noexcept
{
    frameToMidi (frame, out, tuning, VelocitySettings{velocityGain, velocityTone, velocityCurve}, channel);
}
