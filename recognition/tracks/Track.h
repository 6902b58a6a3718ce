#pragma once

#include "recognition/tracks/TrackFrame.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

/** A recorded track: note groups in time order, the segment grips built by the annotators, and
    settings events by time.

    Always held through a Track::Ptr. The annotators change it in place, so every view walking the
    same track sees their results; nothing may walk or change it while they run.
*/
class Track : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;
    /** A settings event: setting kind to value. */
    using SettingsEvent = std::map<std::int32_t, std::uint16_t>;

    static constexpr int numHeaderValues = 6;

    Track() = default;

    juce::OwnedArray<TrackFrame> frames;
    std::uint16_t kind = 0;                           ///< kind 9 gets no fingers from the player
    std::uint16_t headerValues[numHeaderValues] = {}; ///< set by the traversal's settings events
    juce::OwnedArray<TrackFrame> grips;               ///< one grip frame (kind 3) per segment
    std::map<std::int32_t, SettingsEvent> settings;   ///< settings events keyed by time in ms
    std::uint8_t stringCount = 6;                     ///< above 6, segments and fingers are not annotated

    int getNumFrames() const noexcept { return frames.size(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Track)
};

/** The index of the first frame in first..last (inclusive) whose time is at least timeMs and whose kind
    is 1 (wantKind1), 0 (wantKind0) or 2 (wantKind2); -1 when there is none.

    Long ranges (12 frames or more) whose last frame is at or after timeMs are halved first: the lower
    half is searched recursively and a hit there returned at once, otherwise the search moves on to the
    upper half. Indices outside the track are clipped to it. Reads only the frames' times and kinds.
*/
int findTrackEventFrom (const Track& track, int timeMs, int first, int last, bool wantKind1, bool wantKind0,
                        bool wantKind2);
