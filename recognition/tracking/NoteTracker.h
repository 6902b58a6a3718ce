#pragma once

#include "recognition/records/FixedVector.h"
#include "recognition/tracking/FrameNote.h"

#include "recognition/records/NoteSet.h"

#include <cstdint>

struct AnalysisFrame;
struct HarmonicLevelTable;
struct NoteAgeTable;

/** The tag that marks the note-data message: payload bytes 1..5 are the ASCII letters P, G, G, G, F. */
struct NoteDataTag
{
    static constexpr std::uint8_t bytes[5] = {0x50, 0x47, 0x47, 0x47, 0x46};

    /** True for a complete note-data payload (the bytes between 0xF0 and 0xF7): at least 10 bytes, a
        size that leaves 2 when divided by 4, and the tag in bytes 1..5. */
    static bool isNoteDataPayload (const std::uint8_t* payload, int size) noexcept
    {
        if (payload == nullptr || size < 10 || size % 4 != 2)
            return false;
        for (int i = 0; i < 5; ++i)
            if (payload[1 + i] != bytes[i])
                return false;
        return true;
    }
};

/** The notes sounding at one moment: at most eight, in the order they started, plus the pitches the
    latest update ended and the per-channel pitch bend of the MIDI-side tracking.

    Held inline so an analysed frame copies without allocating.
*/
struct NoteTracker
{
    static constexpr int maxNotes = 8;
    /** Room for the pitches one update can end; a MIDI block can end a note, restart and end it again. */
    static constexpr int maxEndedPitches = 128;
    static constexpr int numChannels = 17;

    FixedVector<FrameNote, maxNotes> notes;
    FixedVector<std::int32_t, maxEndedPitches> endedPitches;
    float channelBend[numChannels] = {};

    //==============================================================================
    /** True when a tracked note has this pitch, on any channel. */
    bool contains (std::int32_t pitch) const noexcept { return findNote (pitch) != nullptr; }

    /** Starts a note unless its pitch is tracked already (on any channel) or eight notes sound. */
    bool startNote (std::int32_t channel, std::int32_t pitch, std::int32_t velocity) noexcept;

    /** Removes the first note of this pitch on this channel (0 = any channel); leaves endedPitches alone. */
    bool endNote (std::int32_t channel, std::int32_t pitch) noexcept;

    /** Reads a block of MIDI: first every pitch-wheel message (into channelBend, for channels with a
        tracked note), then note-ons, note-offs and note-data messages in the block's order. Never clears
        endedPitches or channelBend. Works on any buffer whose events give `data` and `numBytes`
        (juce::MidiBuffer). */
    template <typename MidiBufferType>
    void applyMidi (const MidiBufferType& buffer, bool restartOnRepeat) noexcept
    {
        for (const auto event : buffer)
            applyBend (event.data, event.numBytes);
        for (const auto event : buffer)
            applyNoteMessage (event.data, event.numBytes, restartOnRepeat);
    }

    /** Feeds each note's pitch ring once per block with its pitch plus its channel's bend. */
    void advanceFrame (float periodMs) noexcept;

    //==============================================================================
    /** Follows one frame decision: ends notes that left the set or that the decoder saw begin again
        (age entry at most 9 and below the note's frames), starts the new ones on channel 1 at velocity
        100, refits strings when anything changed, and, given the wide spectrum (1024 magnitudes, null for
        the raw tracker) with its bin width in Hz, measures every note's harmonics and pushes a pitch sample. */
    void update (NoteSet decided, const NoteAgeTable& ages, const float* wideSpectrum, double binWidthHz) noexcept;

    /** Follows the levels of the final tracker's notes from the frame's attributed harmonic levels:
        peak hold (free during the first five frames, then falling at most 10 % a frame), attack velocity,
        the loudness ring and brightness. */
    static void updateLoudness (AnalysisFrame& frame, const HarmonicLevelTable& levels) noexcept;

    /** The pitch-wheel part of applyMidi for one raw message. */
    void applyBend (const std::uint8_t* data, int numBytes) noexcept;

    /** The note and note-data part of applyMidi for one raw message. */
    void applyNoteMessage (const std::uint8_t* data, int numBytes, bool restartOnRepeat) noexcept;

    /** The first tracked note of this pitch (any channel), or null. */
    FrameNote* findNote (int pitch) noexcept
    {
        for (auto& n : notes)
            if (n.pitch == pitch)
                return &n;
        return nullptr;
    }

    const FrameNote* findNote (int pitch) const noexcept { return const_cast<NoteTracker*> (this)->findNote (pitch); }
};

/** The peak position from three bins of a 1024-bin spectrum, found by walking the parabola through the
    bin and its neighbours in steps of 0.005; bins below 2 or above 1022 come back unchanged. */
float refinePeak (const float* spectrum, int bin) noexcept;
