#pragma once

#include "recognition/chords/ChordType.h"
#include "recognition/tracks/TrackFrame.h"

/** Names the chord a group of simultaneous notes forms: writes the group's root pitch class and chord type.

    Every present pitch class is tried as root, lowest first; the root whose chord scores highest wins,
    and equal scores keep the lower root. When no root qualifies, the lowest note's pitch class is the
    root and the type is major or minor by its third. Notes on string 7 or above name no pitch and are
    left out.
*/
void nameChord (TrackFrame& group);

/** True when a note of the group has this pitch class (0 = C). */
bool hasPitchClass (const TrackFrame& group, int pitchClass);

/** True when the pitch class (root + interval) modulo 12 is present in the group. */
bool hasInterval (const TrackFrame& group, int root, int interval);

inline bool hasMajorThird (const TrackFrame& group, int root)
{
    return hasInterval (group, root, 4);
}
inline bool hasMinorThird (const TrackFrame& group, int root)
{
    return hasInterval (group, root, 3);
}
