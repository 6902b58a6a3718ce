#pragma once

#include "recognition/tracks/TrackAnnotator.h"

/** Chooses a finger for every note of a segmented track: a cheapest-path search over the fingerings of
    the segments, where the cost is the change of hand between consecutive segments; then rebuilds the
    track's grips.

    Tracks of more than six strings are not touched; with keepFingers, a track in which any note is
    already fingered is left alone.
*/
class FingerAnnotator : public TrackAnnotator
{
public:
    bool annotate (Track& track, bool keepFingers) override;
};
