/*
 * Walks the track one run of equal segment ids at a time, pools the run's notes in a scratch
 * frame, names the chord of that pool and copies the result to the run's frames.
 */
#include "recognition/tracks/RootAnnotator.h"

#include "recognition/chords/ChordNaming.h"

bool RootAnnotator::annotate (Track& track, bool)
{
    const int count = track.frames.size();
    for (int i = 0; i < count;)
    {
        auto& first = *track.frames.getUnchecked (i);

        TrackFrame scratch;
        scratch.kind = TrackFrame::keepChordKind;
        scratch.carriedMark = 255;

        int end = i;
        for (; end < count && track.frames.getUnchecked (end)->segment == first.segment; ++end)
            for (auto* note : track.frames.getUnchecked (end)->notes)
                scratch.addNoteCopy (*note);

        // This root stands only when the first frame is of kind 1, since the loop below overwrites
        // the others. Pitch 40 gives 40 % 12 = 4.
        if (! first.notes.isEmpty())
        {
            const int pitch = first.notes.getUnchecked (0)->pitchIn (first.tuning);
            if (pitch >= 0)
                first.root = (std::uint16_t) (pitch % 12);
        }

        // The scratch group keeps the standard tuning: the segment's chord is named in it.
        nameChord (scratch);

        for (int k = i; k < end; ++k)
        {
            auto& frame = *track.frames.getUnchecked (k);
            if (frame.kind != TrackFrame::keepChordKind)
            {
                frame.root = scratch.root;
                frame.chordType = scratch.chordType;
            }
        }
        i = end;
    }
    return true;
}
