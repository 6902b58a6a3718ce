/*
 * Derives the grips from the segment ids, so it has to run after they are written; grips from an
 * earlier run are deleted first.
 */
#include "recognition/tracks/TrackAnnotator.h"

void buildSegmentGrips (Track& track)
{
    track.grips.clear();

    const int count = track.frames.size();
    for (int j = 0; j < count; ++j)
    {
        const auto& first = *track.frames.getUnchecked (j);
        if (j > 0 && track.frames.getUnchecked (j - 1)->segment == first.segment)
            continue;

        // The copy gives the grip the first frame's time and tuning, even when that frame is empty
        // and later ones supply the notes.
        TrackFrame grip (first);
        for (int k = j + 1; k < count && track.frames.getUnchecked (k)->segment == first.segment; ++k)
            for (auto* note : track.frames.getUnchecked (k)->notes)
                if (! grip.holdsPosition (note->string, note->fret))
                    grip.addNoteCopy (*note);

        if (! grip.notes.isEmpty())
        {
            grip.kind = TrackFrame::gripKind;
            track.grips.add (new TrackFrame (grip));
        }
    }
}
