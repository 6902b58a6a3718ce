/*
 * Grows a left-hand shape from notes, works out which fingers can press it, and prices the move
 * from one shape to the next. The add methods mark positions as pressed and then ask
 * enumerateFingerings whether four fingers suffice. It restores the pressed marks and runs
 * fingerGrip once for each starting finger, on a copy, so complete fingerings reach only the
 * output list and the grip stays unfingered. fingeringCost then compares two such finished
 * fingerings.
 */
#include "recognition/chords/Grip.h"

#include <cmath>
#include <cstring>

namespace
{
bool isStringIndex (int string) noexcept
{
    return string >= 0 && string < Fingering::numStrings;
}
} // namespace

//==============================================================================
Fingering::Fingering() noexcept
{
    std::memset (positions, freePosition, sizeof (positions));
}

bool Fingering::barreColumnPossible (int column, int& firstString, int& lastString, int& count) const noexcept
{
    count = 0;
    firstString = lastString = -1;
    for (int s = 0; s < numStrings; ++s)
    {
        if (! isUsed (s, column))
            continue;
        if (count++ == 0)
            firstString = s;
        lastString = s;
    }
    if (count < 2)
        return false;

    // A finger laid across from firstString would also cover the higher strings, so an open string
    // or a lower fret there would no longer sound. Strings above lastString are checked as well,
    // though they don't use the column.
    for (int s = firstString; s < numStrings; ++s)
        for (int c = 0; c < column; ++c)
            if (isUsed (s, c))
                return false;
    return true;
}

std::uint8_t Fingering::fingerAt (int string, int fret) const noexcept
{
    if (! isStringIndex (string) || baseFret == 0 || fret == 0 || fret < baseFret || fret > baseFret + 3)
        return 0;
    const auto value = positions[string][fret - baseFret + 1];
    // Column 0 is the open string, so with baseFret 5 fret 7 is column 3. Values of 5 and up are
    // the free and pressed marks, not fingers.
    return value < 5 ? value : 0;
}

bool Fingering::operator== (const Fingering& other) const noexcept
{
    return std::memcmp (positions, other.positions, sizeof (positions)) == 0 && baseFret == other.baseFret &&
           barreColumn == other.barreColumn && barreFinger == other.barreFinger;
}

//==============================================================================
bool Grip::addNote (int string, int fret) noexcept
{
    if (! isStringIndex (string))
        return false;

    // An open string needs no finger and has no fret, so it neither sets nor moves the window.
    if (fret == 0)
    {
        positions[string][0] = pressedPosition;
        return true;
    }

    if (baseFret == 0)
    {
        baseFret = (std::int8_t) fret;
        positions[string][1] = pressedPosition;
        return true;
    }

    // Runs at most twice: a successful slide puts the fret inside the window. With only fret 5
    // held at baseFret 5, adding fret 3 gives shift 2; the window slides to 3, the old note moves
    // to column 3 and the new one takes column 1. A fret above the window gives a shift of -4 or
    // less and is refused.
    for (;;)
    {
        if (fret >= baseFret && fret < baseFret + 4)
        {
            positions[string][fret - baseFret + 1] = pressedPosition;
            return true;
        }

        int low = baseFret - 2, high = baseFret - 2;
        bool anyUsed = false;
        // Finds the lowest and highest frets held; one used string is enough to count a column.
        for (int c = 1; c < numColumns; ++c)
        {
            for (int s = 0; s < numStrings; ++s)
            {
                if (! isUsed (s, c))
                    continue;
                if (! anyUsed)
                    low = fretOfColumn (c);
                high = fretOfColumn (c);
                anyUsed = true;
                break;
            }
        }

        const int shift = baseFret - fret;
        if (high - juce::jmin (low, fret) > 3 || juce::jmax (high, fret) - low > 3 || shift < -3 || shift > 3 ||
            ! slideDown (shift))
            return false;
    }
}

bool Grip::slideDown (int frets) noexcept
{
    if (frets == 0)
        return true;
    if (frets < 0 || frets > 3)
        return false;

    // Checked before anything moves, so a refusal leaves the grip intact.
    for (int s = 0; s < numStrings; ++s)
        for (int c = numColumns - frets; c < numColumns; ++c)
            if (isUsed (s, c))
                return false;

    for (int s = 0; s < numStrings; ++s)
    {
        // Goes from the top column down so that each value is read before it is overwritten.
        // Column 0 stays put, since open strings don't move with the hand.
        for (int c = numColumns - 1; c > frets; --c)
            positions[s][c] = positions[s][c - frets];
        for (int c = 1; c <= frets; ++c)
            positions[s][c] = freePosition;
    }
    // Lowering the base by as much as the columns rose keeps each note on its fret.
    baseFret = (std::int8_t) (baseFret - frets);
    return true;
}

bool Grip::addChordNote (int string, int fret)
{
    if (! isStringIndex (string))
        return false;
    if (fret != 0 && isUsed (string, 0))
        return false;

    // A string already pressed at this very fret may take the note again; another fret, or an open
    // note on a fretted string, is refused.
    const bool inWindow = fret != 0 && fret >= baseFret && fret < baseFret + 4;
    for (int c = 1; c < numColumns; ++c)
        if (isUsed (string, c) && (! inWindow || fretOfColumn (c) != fret))
            return false;

    if (! addNote (string, fret))
        return false;

    FingeringList found;
    enumerateFingerings (found, true);
    return ! found.empty();
}

int Grip::extraPositions() const noexcept
{
    int extra = 0;
    for (int s = 0; s < numStrings; ++s)
    {
        int used = 0;
        for (int c = 0; c < numColumns; ++c)
            used += isUsed (s, c) ? 1 : 0;
        if (used >= 2)
            extra += used - 1;
    }
    return extra;
}

bool Grip::addGroupToSegment (const TrackFrame& group)
{
    const Grip saved (*this);
    const auto refuse = [this, &saved]
    {
        *this = saved;
        return false;
    };

    if (group.notes.isEmpty())
        return true;

    FingeringList found;
    // Successive single notes may use several frets of one string, so the one-position-per-string
    // rule of addChordNote is not applied here.
    if (group.notes.size() == 1 && singleNotesOnly != 0)
    {
        const auto& note = *group.notes.getUnchecked (0);
        if (! addNote (note.string, note.fret))
            return refuse();
        enumerateFingerings (found, true);
        return found.empty() ? refuse() : true;
    }

    // A run of single notes that has spread over more than one extra position can't take in a
    // chord. A string with three used positions already counts as two extra.
    if (extraPositions() > 1)
        return refuse();

    for (auto* note : group.notes)
        if (! addChordNote (note->string, note->fret))
            return refuse();

    // From now on single notes joining this grip go through addChordNote too.
    singleNotesOnly = 0;
    return true;
}

bool Grip::addGroupNotes (const TrackFrame& group)
{
    const Grip saved (*this);
    FingeringList found;
    for (auto* note : group.notes)
    {
        if (addNote (note->string, note->fret))
            enumerateFingerings (found, true);
        else
            found.clear();

        // The list must be emptied when addNote fails, or the result of the previous note would
        // pass for success.
        if (found.empty())
        {
            *this = saved;
            return false;
        }
    }
    return true;
}

void Grip::enumerateFingerings (FingeringList& out, bool firstOnly)
{
    out.clear();
    for (int startFinger = 1; startFinger <= 4; ++startFinger)
    {
        // Turns finger numbers back into pressed marks, because fingerGrip numbers only pressed
        // positions. Open strings get 0, which still counts as used but takes no finger.
        for (int s = 0; s < numStrings; ++s)
        {
            for (int c = 0; c < numColumns; ++c)
                if (isUsed (s, c))
                    positions[s][c] = pressedPosition;
            if (isUsed (s, 0))
                positions[s][0] = 0;
        }

        fingerGrip (static_cast<const Fingering&> (*this), startFinger, out, true, firstOnly);
        if (firstOnly && ! out.empty())
            return;
    }
}

//==============================================================================
bool fingerGrip (Fingering grip, int nextFinger, FingeringList& out, bool barreAllowed, bool firstOnly)
{
    bool usedBefore = false;
    for (int c = 1; c < Fingering::numColumns; ++c)
    {
        int first = 0, last = 0, count = 0;
        if (grip.barreColumn == 0 && barreAllowed && grip.barreColumnPossible (c, first, last, count))
        {
            // Two strings may also be pressed by two separate fingers. That alternative is
            // completed first, on its own copy and with barres turned off.
            if (count == 2 && ! firstOnly)
                fingerGrip (grip, nextFinger, out, false, false);

            grip.barreColumn = (std::uint8_t) c;
            grip.barreFinger = (std::uint8_t) nextFinger;
            // Unused strings between the outer two stay free, although the finger lies across
            // them.
            for (int s = first; s <= last; ++s)
                if (grip.positions[s][c] == Fingering::pressedPosition)
                    grip.positions[s][c] = (std::uint8_t) nextFinger;
            if (nextFinger > 4)
                return false;
            ++nextFinger;
            usedBefore = true;
            continue;
        }

        // Skipping a finger restarts a copy at column 1, where positions already numbered keep
        // their fingers. Each such call raises nextFinger, so the recursion ends once it passes 3.
        bool columnUsed = false;
        for (int s = 0; s < Fingering::numStrings; ++s)
        {
            if (! grip.isUsed (s, c))
                continue;
            usedBefore = columnUsed = true;
            if (grip.positions[s][c] == Fingering::pressedPosition)
            {
                if (nextFinger > 4)
                    return false;
                grip.positions[s][c] = (std::uint8_t) nextFinger++;
            }
        }

        // An empty fret inside the shape may also be skipped by one finger.
        if (nextFinger <= 3 && ! columnUsed && usedBefore && ! firstOnly)
            fingerGrip (grip, nextFinger + 1, out, barreAllowed, false);
    }

    // Reached only when each fretted position has a finger; the early returns drop the unfinished
    // copy.
    out.push_back (grip);
    return true;
}

//==============================================================================
namespace
{
/** Where each finger 1 to 4 presses last in string and column order; -1 for an unused finger. */
struct FingerPlaces
{
    float fret[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float string[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};

    explicit FingerPlaces (const Fingering& f) noexcept
    {
        for (int s = 0; s < Fingering::numStrings; ++s)
        {
            for (int c = 0; c < Fingering::numColumns; ++c)
            {
                const int finger = f.positions[s][c];
                // Leaves out open strings (0) and the free and pressed marks. For a barre the
                // highest string is the one kept.
                if (finger >= 1 && finger <= 4)
                {
                    fret[finger] = (float) f.fretOfColumn (c);
                    string[finger] = (float) s;
                }
            }
        }
    }

    /** The fret of the lowest used finger, less that finger's distance from the index finger. */
    float handShift() const noexcept
    {
        // Estimates the index finger's fret: finger 2 on fret 6 gives 5.
        for (int finger = 1; finger <= 4; ++finger)
            if (fret[finger] >= 0.0f)
                return fret[finger] - (float) (finger - 1);
        return -10.0f;
    }
};

bool near (float a, float b) noexcept
{
    return std::abs (a - b) < 0.1f;
}

/** The cost of one side's barre when the other side has none. */
float lonelyBarreCost (const Fingering& withBarre, const FingerPlaces& otherPlaces) noexcept
{
    const float barreFret = (float) withBarre.fretOfColumn (withBarre.barreColumn);
    const int finger = withBarre.barreFinger;
    const float otherFret = finger >= 1 && finger <= 4 ? otherPlaces.fret[finger] : -1.0f;
    return near (otherFret, barreFret) ? 1.0f : 2.0f;
}
} // namespace

float fingeringCost (const Fingering& from, const Fingering& to) noexcept
{
    const FingerPlaces a (from), b (to);

    const float shift = std::abs (a.handShift() - b.handShift());
    // The shift adds 0.1 for a still hand and 1.1 for one fret or more, so distance beyond one
    // fret costs nothing extra.
    float cost = shift > 1.0f ? 1.1f : shift + 0.1f;

    for (int finger = 1; finger <= 4; ++finger)
    {
        // A finger unused in either shape has fret -1 and counts as moved. Two identical
        // one-finger shapes therefore cost 0.1 + 3 * 2 = 6.1, so costs are meaningful only
        // relative to each other.
        const bool staysPut = a.fret[finger] > 0.0f && b.fret[finger] > 0.0f && near (a.fret[finger], b.fret[finger]) &&
                              near (a.string[finger], b.string[finger]);
        if (! staysPut)
            cost += 2.0f;
    }

    if (from.barreColumn != 0)
    {
        if (to.barreColumn != 0)
        {
            // Compares hand positions, not barre frets: finger 1 across fret 5 and finger 2 across
            // fret 6 both give 5 and add nothing.
            if (from.baseFret + from.barreColumn - from.barreFinger != to.baseFret + to.barreColumn - to.barreFinger)
                cost += from.barreFinger == to.barreFinger ? 1.0f : 2.0f;
        }
        else
        {
            cost += lonelyBarreCost (from, b);
        }
    }

    if (to.barreFinger != 0 && from.barreColumn == 0)
        cost += lonelyBarreCost (to, a);

    return cost;
}
