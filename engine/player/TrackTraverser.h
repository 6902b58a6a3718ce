#pragma once

#include "recognition/tracks/Track.h"

/** Walks a recorded track frame by frame against a time in milliseconds.

    Each advanceTo with a time that has reached the next frame delivers that frame (at most one per call)
    to the hooks: its settings event, its segment marker, the frame and each of its notes. The player and
    the visualisations derive from it and override the hooks. A seek finds the position by time; a rewind
    makes the walk wait for the next seek. All calls run on the owner's thread; nothing is locked.
*/
class TrackTraverser
{
public:
    TrackTraverser() = default;
    virtual ~TrackTraverser() = default;

    //==============================================================================
    /** Starts a new walk of this track (null for none) from frame 0. */
    virtual void setTrack (Track::Ptr newTrack);

    /** Writes a settings event into the track's header values: kinds 0, 1, 2, 3, 4, 5 set the 1st, 2nd,
        4th, 3rd, 5th and 6th value; other kinds are ignored. */
    virtual void applyTrackSettings (const Track::SettingsEvent& event);

    virtual void markerReached (TrackFrame& grip) { (void) grip; }
    virtual void frameReached (TrackFrame& frame, int frameIndex, int timeMs)
    {
        (void) frame, (void) frameIndex, (void) timeMs;
    }
    virtual void frameNoteReached (TrackNote& note, TrackFrame& frame, int frameIndex, int noteIndex)
    {
        (void) note, (void) frame, (void) frameIndex, (void) noteIndex;
    }

    /** Called by the first advanceTo after a track was set. */
    virtual void started() { hasStarted = true; }

    /** The next walk delivers nothing until a seek. */
    virtual void rewind();

    /** The next advanceTo finds its frame by time. */
    virtual void requestSeek() { needsSeek = true; }

    /** Delivers the next frame if the time (plus the offset) has reached it. */
    virtual void advanceTo (int timeMs);

    //==============================================================================
    Track::Ptr getTrack() const noexcept { return track; }
    int getNextFrameIndex() const noexcept { return nextFrameIndex; }
    bool hasStartedWalking() const noexcept { return hasStarted; }
    bool isSeekRequested() const noexcept { return needsSeek; }
    void setTimeOffset (int offsetMs) noexcept { timeOffsetMs = offsetMs; }
    int getTimeOffset() const noexcept { return timeOffsetMs; }

private:
    bool needsSeek = false;
    bool hasStarted = false;
    int timeOffsetMs = 0;
    Track::Ptr track;
    int nextFrameIndex = 0;
};

/** The first frame at or after timeMs whose kind is accepted, or the number of frames when none is. */
int findTrackFrameIndex (const Track& track, int timeMs, bool kind1, bool kind0, bool kind2);

/** Annotates a track in place as the player does before walking it: segments, then fingers (not for
    tracks of kind 9), then chord roots. */
void annotateTrack (Track& track, bool keepSegments = true, bool keepFingers = true);
