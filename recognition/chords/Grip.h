#pragma once

#include "recognition/tracks/TrackFrame.h"

#include <cstdint>
#include <vector>

/** A fingered hand shape: which positions of six strings are pressed within a window of four frets,
    and by which finger.

    Row = string (0 = lowest), column 0 = the open string, columns 1 to 4 = the frets baseFret to
    baseFret + 3. A fingering is the first part of a Grip, every pressed position carrying a finger.
*/
struct Fingering
{
    static constexpr int numStrings = 6;
    static constexpr int numColumns = 5;

    static constexpr std::uint8_t freePosition = 255;
    static constexpr std::uint8_t pressedPosition = 254; ///< pressed, not yet fingered

    std::uint8_t positions[numStrings][numColumns];
    std::int8_t baseFret = 0;     ///< 0 while no fretted note is held
    std::uint8_t barreColumn = 0; ///< column (1 to 4) one finger presses across strings; 0 for none
    std::uint8_t barreFinger = 0;

    Fingering() noexcept;

    /** Whether a position is in use (pressed or fingered). */
    bool isUsed (int string, int column) const noexcept { return positions[string][column] != freePosition; }

    /** The fret a fret column stands for. */
    int fretOfColumn (int column) const noexcept { return baseFret + column - 1; }

    /** True when column c may be pressed by one finger: at least two strings use it, and no string from the
        lowest of them up uses a column below c (the open column included).
    */
    bool barreColumnPossible (int column, int& firstString, int& lastString, int& count) const noexcept;

    /** The finger at a string and fret: 0 for an open string, a fret outside the window, an unfingered grip
        or a string index of 6 or more.
    */
    std::uint8_t fingerAt (int string, int fret) const noexcept;

    bool operator== (const Fingering& other) const noexcept;
};

using FingeringList = std::vector<Fingering>;

/** The left-hand shape a run of note groups needs, grown note by note while a track is segmented and
    fingered.

    A new grip holds nothing and is limited to single notes until a group of several notes joins it.
    Operations that fail leave the grip as it was, except addChordNote, whose callers restore it.
*/
struct Grip : Fingering
{
    std::uint8_t singleNotesOnly = 1;

    /** Presses a string at a fret, sliding the window down by up to three frets when needed; false (and
        nothing changed) for a fret that does not fit, or a string index of 6 or more.
    */
    bool addNote (int string, int fret) noexcept;

    /** Moves the window down by 0 to 3 frets; fails when a note would leave its top. */
    bool slideDown (int frets) noexcept;

    /** addNote for a note of a chord: refused when the string already holds another position, and
        accepted only when the grip can still be fingered.
    */
    bool addChordNote (int string, int fret);

    /** Adds a group for the segmentation; the grip is unchanged when it is refused. */
    bool addGroupToSegment (const TrackFrame& group);

    /** Adds a group note by note for the finger search; the grip is unchanged when a note is refused. */
    bool addGroupNotes (const TrackFrame& group);

    /** Lists the grip's fingerings into out (replacing its content); with firstOnly, stops at the first. */
    void enumerateFingerings (FingeringList& out, bool firstOnly);

    /** The positions in use beyond one per string, summed over the strings. */
    int extraPositions() const noexcept;
};

/** Assigns fingers from nextFinger on to a private copy of a fingering, column by column, appending each
    complete result (and, unless firstOnly, the alternatives without a two-string barre or with a finger
    left out for an empty fret) to out. False when the fingers run out.
*/
bool fingerGrip (Fingering grip, int nextFinger, FingeringList& out, bool barreAllowed, bool firstOnly);

/** The cost of a change of hand from one fingering to the next: the shift of the hand, the fingers that
    move, and the barres that are taken or released.
*/
float fingeringCost (const Fingering& from, const Fingering& to) noexcept;
