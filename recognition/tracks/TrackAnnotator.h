#pragma once

#include "recognition/tracks/Track.h"

/** Something that annotates a recorded track in place before it is played back (segments, fingers,
    chord roots). Annotators hold no state between calls and are built on the stack by their caller.
*/
class TrackAnnotator
{
public:
    virtual ~TrackAnnotator() = default;

    /** Annotates the track; false when it could not, leaving the track as it was. */
    virtual bool annotate (Track& track, bool option) = 0;
};

/** Rebuilds the track's grips: one grip frame (kind 3) per segment, holding the first frame of the segment
    and every further string and fret pair its later frames press. Segments without notes get none.
*/
void buildSegmentGrips (Track& track);
