#pragma once

#include "recognition/tracks/TrackAnnotator.h"

/** Names the chord of every segment of a track and writes its root and chord type into the segment's
    frames (frames of kind 1 keep theirs). Always succeeds; it has no option.
*/
class RootAnnotator : public TrackAnnotator
{
public:
    bool annotate (Track& track, bool unusedOption = false) override;
};
