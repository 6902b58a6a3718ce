/*
 * Hands small tracks to a player and checks what it does to them: it keeps the first track of a
 * list and annotates it with grips and fingers, and on a rewind it resets the notes that come
 * later. A null or empty list leaves the player without a track.
 */
#include "support/engine/PlayerFixture.h"
#include "support/recognition/TrackBuilders.h"

namespace
{

using korvane::test::addFrame;
using korvane::test::PlayerTest;

// Builds four frames at 0, 100, 200 and 300 ms; the last argument of addFrame is the time.
Track::Ptr shortTrack (int kind)
{
    Track::Ptr track (new Track());
    track->kind = (std::uint16_t) kind;
    addFrame (*track, {{0, 0}, {0, 3}}, 0, 0, 0);
    addFrame (*track, {{1, 2}, {2, 2}}, 0, 0, 100);
    addFrame (*track, {{3, 4}}, 0, 0, 200);
    addFrame (*track, {{5, 0}}, 0, 0, 300);
    return track;
}

TEST_F (PlayerTest, TracksHandedToThePlayerAreAnnotatedBeforeTheWalk)
{
    // Both kinds get grips, but kind 9 must end without a single finger.
    for (int kind : {0, 9})
    {
        juce::ReferenceCountedArray<Track> tracks;
        tracks.add (shortTrack (kind));
        tracks.add (shortTrack (0));
        player->tracksLoaded (&tracks);

        ASSERT_EQ (player->getTrack().get(), tracks.getFirst().get());
        EXPECT_FALSE (player->getTrack()->grips.isEmpty()) << kind;
        int fingered = 0;
        for (const auto& frame : korvane::test::fingersOf (*player->getTrack()))
            for (int f : frame)
                fingered += f != 0 ? 1 : 0;
        EXPECT_EQ (fingered > 0, kind != 9) << kind;
        EXPECT_TRUE (tracks[1]->grips.isEmpty()); // only the first track is taken
    }

    player->tracksLoaded (nullptr);
    EXPECT_EQ (player->getTrack(), nullptr);
    juce::ReferenceCountedArray<Track> none;
    player->tracksLoaded (&none);
    EXPECT_EQ (player->getTrack(), nullptr);
}

TEST_F (PlayerTest, RewindingClearsTheStateOfLaterNotes)
{
    auto track = shortTrack (0);
    // A nonzero state is planted in each note, so a reset to 0 can be told from a note left alone.
    for (auto* frame : track->frames)
        for (auto* note : frame->notes)
            note->state = 7;
    player->setTrack (track);
    player->trackRewound (100);

    EXPECT_EQ (track->frames[0]->notes[0]->state, 7);
    EXPECT_EQ (track->frames[1]->notes[0]->state, 7); // at the time, not after it
    EXPECT_EQ (track->frames[2]->notes[0]->state, 0);
    EXPECT_EQ (track->frames[3]->notes[0]->state, 0);
}

} // namespace
