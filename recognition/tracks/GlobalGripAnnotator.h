#pragma once

#include "recognition/tracks/TrackAnnotator.h"

/** Splits a track into segments that one hand shape can play, by a cheapest-path search over the frames,
    and writes the segment ids into the frames; then rebuilds the track's grips.

    A segment reaches at most 31 frames ahead of its start. Tracks of more than six strings are not
    touched; with keepSegments, a track that is already segmented only gets its grips rebuilt.
*/
class GlobalGripAnnotator : public TrackAnnotator
{
public:
    bool annotate (Track& track, bool keepSegments) override;
};
