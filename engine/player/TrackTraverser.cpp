/*
 * Walks a track's frames against a clock and delivers at most one frame per advanceTo call through
 * hooks. A frame's settings come first, then a marker at its exact time, the frame itself and its
 * notes. nextFrameIndex carries the position between calls, unless needsSeek asks for a search by
 * time. Two free functions find a frame and annotate a track in place.
 */
#include "engine/player/TrackTraverser.h"

#include "recognition/tracks/FingerAnnotator.h"
#include "recognition/tracks/GlobalGripAnnotator.h"
#include "recognition/tracks/RootAnnotator.h"

void TrackTraverser::setTrack (Track::Ptr newTrack)
{
    track = std::move (newTrack);
    hasStarted = false;
    needsSeek = false;
    nextFrameIndex = 0;
}

void TrackTraverser::applyTrackSettings (const Track::SettingsEvent& event)
{
    if (track == nullptr)
        return;
    // Setting kind -> header value; kinds 2 and 3 are crossed over on purpose.
    static constexpr int headerIndexOfKind[] = {0, 1, 3, 2, 4, 5};
    for (const auto& [kind, value] : event)
        if (kind >= 0 && kind < (int) std::size (headerIndexOfKind))
            track->headerValues[headerIndexOfKind[kind]] = value;
}

void TrackTraverser::rewind()
{
    needsSeek = false;
    nextFrameIndex = -1;
}

void TrackTraverser::advanceTo (int timeMs)
{
    if (track == nullptr)
        return;
    const Track::Ptr held = track; // the hooks may replace the track
    // With an offset of 200, a call at 1000 ms already delivers a frame stamped 1200.
    const int t = timeMs + timeOffsetMs;

    if (! hasStarted)
        started();

    int i = nextFrameIndex;
    if (needsSeek)
    {
        const int n = held->getNumFrames();
        i = n == 0 ? -1 : findTrackFrameIndex (*held, t, true, true, true);
        // The search reports no match as the frame count; -1 stops delivery at the check below.
        if (i == n)
            i = -1;
        nextFrameIndex = i;
    }
    needsSeek = false;

    if (i < 0 || i >= held->getNumFrames())
        return;
    auto& frame = *held->frames[i];
    // A frame that is not yet due leaves nextFrameIndex alone, so the next call tries it again.
    if (t < frame.timeMs)
        return;

    const auto event = held->settings.find (frame.timeMs);
    if (event != held->settings.end())
        applyTrackSettings (event->second);

    for (auto* grip : held->grips)
    {
        // Stopping early relies on grips being in ascending time order.
        if (grip->timeMs > frame.timeMs)
            break;
        if (grip->timeMs == frame.timeMs)
        {
            markerReached (*grip);
            break;
        }
    }

    const int index = nextFrameIndex;
    frameReached (frame, index, t);
    for (int k = 0; k < frame.notes.size(); ++k)
        frameNoteReached (*frame.notes[k], frame, index, k);
    nextFrameIndex = index + 1;
}

int findTrackFrameIndex (const Track& track, int timeMs, bool kind1, bool kind0, bool kind2)
{
    const int n = track.getNumFrames();
    // Nothing can match once the last frame lies before the time, given frames in time order.
    if (n == 0 || track.frames.getLast()->timeMs < timeMs)
        return n;
    const int found = findTrackEventFrom (track, timeMs, 0, n - 1, kind1, kind0, kind2);
    return found < 0 ? n : found;
}

void annotateTrack (Track& track, bool keepSegments, bool keepFingers)
{
    GlobalGripAnnotator().annotate (track, keepSegments);
    if (track.kind != 9)
        FingerAnnotator().annotate (track, keepFingers);
    RootAnnotator().annotate (track);
}
