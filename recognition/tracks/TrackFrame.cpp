/*
 * Copies note groups deeply and answers questions about the notes in one.
 */
#include "recognition/tracks/TrackFrame.h"

TrackFrame& TrackFrame::operator= (const TrackFrame& other)
{
    // Without this check, a self-assignment would clear the notes it is about to copy.
    if (this == &other)
        return *this;

    notes.clear();
    for (auto* note : other.notes)
        addNoteCopy (*note);

    kind = other.kind;
    timeMs = other.timeMs;
    carriedValue = other.carriedValue;
    carriedByte = other.carriedByte;
    root = other.root;
    chordType = other.chordType;
    segment = other.segment;
    carriedMark = other.carriedMark;
    carriedFlag = other.carriedFlag;
    tuning = other.tuning;
    carriedInt = other.carriedInt;
    return *this;
}

bool TrackFrame::holdsPosition (int string, int fret) const noexcept
{
    for (auto* note : notes)
        if (note->string == string && note->fret == fret)
            return true;
    return false;
}

std::uint8_t TrackFrame::lowestNote (const TrackFrame& group) noexcept
{
    // -1 means no pitch yet, as 0 is a valid pitch. Notes whose string names no open note also
    // give -1 and are passed over.
    int lowest = -1;
    for (auto* note : group.notes)
    {
        const int pitch = note->pitchIn (group.tuning);
        if (pitch >= 0 && (lowest < 0 || pitch < lowest))
            lowest = pitch;
    }
    return (std::uint8_t) juce::jmax (lowest, 0);
}
