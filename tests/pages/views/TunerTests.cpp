#include "pages/views/MonoTunerVisualization.h"
#include "pages/views/PolyTuneVisualization.h"
#include "pages/views/TunerDial.h"
#include "pages/views/TunerPitch.h"
#include "support/pages/ViewFixture.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using korvane::test::allocationsOfFrames;
using korvane::test::deliverFrame;
using korvane::test::makeAnalysisFrame;
using korvane::test::makeFrameNote;
using korvane::test::ViewTest;

constexpr float infinity = std::numeric_limits<float>::infinity();

/** A note whose four oldest ring entries are far off and whose sixteen newest read 40.00 to 40.15. */
FrameNote noteWithSpreadRing (int frames)
{
    auto note = makeFrameNote (40, 0, frames, 45.0f);
    for (int k = 0; k < 16; ++k)
        note.pushPitch (40.0f + 0.01f * (float) k);
    return note;
}

TEST (TunerPitch, IsTheNoteNumberUntil17FramesThenTheMedianOfTheNewest16)
{
    EXPECT_EQ (TunerPitch::of (noteWithSpreadRing (16)), 40.0f);
    EXPECT_NEAR (TunerPitch::of (noteWithSpreadRing (17)), 40.075f, 1.0e-5f);
    EXPECT_NEAR (TunerPitch::medianOfNewest (noteWithSpreadRing (1)), 40.075f, 1.0e-5f);

    EXPECT_TRUE (TunerPitch::isShowable (0.0f));
    for (float bad : {infinity, -infinity, std::numeric_limits<float>::quiet_NaN(), -0.1f, 127.5f, 1.0e30f})
        EXPECT_FALSE (TunerPitch::isShowable (bad)) << bad;
    EXPECT_EQ (TunerPitch::nearestNote (40.5f), 41) << "halves round up";
    EXPECT_EQ (TunerPitch::nearestNote (-3.0f), 0);
    EXPECT_EQ (TunerPitch::nearestNote (200.0f), 127);
}

TEST (TunerDial, WrapsEveryFinitePitchAtOnceAndColoursThePointerWithinATenth)
{
    struct Case
    {
        float pitch, wrapped;
    };
    for (const auto& c : {Case{-1.0f, 11.0f}, Case{-13.25f, 10.75f}, Case{40.0f, 40.0f}})
    {
        float x = c.pitch;
        ASSERT_TRUE (TunerDial::wrapPitch (x));
        EXPECT_FLOAT_EQ (x, c.wrapped);
    }
    // "Add 12 until positive" would run for ages here, and forever for minus infinity.
    float huge = -1.0e30f;
    ASSERT_TRUE (TunerDial::wrapPitch (huge));
    EXPECT_GE (huge, 0.0f);
    EXPECT_LE (huge, 12.0f);
    float minusInfinity = -infinity;
    EXPECT_FALSE (TunerDial::wrapPitch (minusInfinity));

    const auto inTune = juce::Colour (0xff008000).withAlpha (0.5f);
    EXPECT_EQ (TunerDial::pointerColour (0.1f), inTune);
    EXPECT_EQ (TunerDial::pointerColour (-0.05f), inTune);
    EXPECT_EQ (TunerDial::pointerColour (0.11f), juce::Colour (0xff90ee90).darker (0.4f).withAlpha (0.5f));
    EXPECT_STREQ (TunerDial::noteName (-1), "B");
    EXPECT_STREQ (TunerDial::noteName (52), "E");

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);
    TunerDial::draw (g, TunerDial::polyStyle (50, 50), 25, 25, 20, -infinity);
    EXPECT_EQ (image.getPixelAt (25, 35).getAlpha(), 0) << "a pitch that is not finite draws nothing";
}

class PolyTunerTest : public ViewTest
{
protected:
    void SetUp() override
    {
        tuner.setSize (315, 280);
        tuner.setVisible (true);
    }

    /** Starts the notes (their note-ons), then delivers frame and refreshes. */
    void feed (std::initializer_list<FrameNote> notes)
    {
        std::vector<FrameNote> started (notes);
        for (auto& note : started)
            if (! tuner.isNoteOn (note.pitch))
            {
                auto first = note;
                first.frames = 1;
                deliverFrame (tuner, makeAnalysisFrame ({first}));
            }
        auto frame = makeAnalysisFrame ({});
        for (const auto& note : notes)
            frame.notes.notes.push_back (note);
        deliverFrame (tuner, frame);
        tuner.updatePitches();
    }

    PolyTuneVisualization tuner{controller->getEngine()};
};

TEST_F (PolyTunerTest, RunsOnlyWhileVisibleAndStartsFromTheResetState)
{
    EXPECT_TRUE (tuner.isTimerRunning());
    feed ({makeFrameNote (40, 0, 30, 40.3f)});
    feed ({makeFrameNote (40, 0, 31, 40.3f)});
    EXPECT_NE (tuner.getNotePitch (40), 40.0f);

    tuner.setVisible (false);
    EXPECT_FALSE (tuner.isTimerRunning());
    tuner.setVisible (true);
    EXPECT_TRUE (tuner.isTimerRunning());
    EXPECT_EQ (tuner.getNotePitch (40), 40.0f);
    EXPECT_EQ (tuner.getShownPitch (0), 0.0f);
    EXPECT_FALSE (tuner.updatePitches()) << "no frame since the last refresh";
}

TEST_F (PolyTunerTest, AsksForAPaintOnlyWhenTheDialsChange)
{
    const auto refreshAfter = [this] (std::initializer_list<FrameNote> notes)
    {
        auto frame = makeAnalysisFrame ({});
        for (const auto& note : notes)
            frame.notes.notes.push_back (note);
        deliverFrame (tuner, frame);
        return tuner.updatePitches();
    };
    EXPECT_FALSE (refreshAfter ({})) << "silence on an empty dial";
    EXPECT_FALSE (refreshAfter ({}));

    feed ({makeFrameNote (40, 0, 30, 40.3f)});
    EXPECT_TRUE (refreshAfter ({makeFrameNote (40, 0, 31, 40.9f)})) << "the pointer moves";
    EXPECT_TRUE (refreshAfter ({})) << "the dial goes";
    EXPECT_FALSE (refreshAfter ({}));
}

TEST_F (PolyTunerTest, GlidesWithinAStepOf133AndJumpsToTheRememberedPitchBeyond)
{
    feed ({makeFrameNote (40, 0, 30, 40.0f)});
    EXPECT_FLOAT_EQ (tuner.getShownPitch (0), 40.0f) << "from silence it lands on the note's remembered pitch";

    feed ({makeFrameNote (41, 0, 30, 41.0f)});
    EXPECT_FLOAT_EQ (tuner.getShownPitch (0), 0.88f * 40.0f + 0.12f * 41.0f);
    EXPECT_FLOAT_EQ (tuner.getNotePitch (40), 40.12f);

    feed ({makeFrameNote (43, 0, 30, 43.0f)});
    EXPECT_FLOAT_EQ (tuner.getShownPitch (0), 43.0f);

    // Back on the first note, the string starts where that note last stood.
    feed ({makeFrameNote (40, 0, 30, 40.0f)});
    EXPECT_FLOAT_EQ (tuner.getShownPitch (0), 40.12f);

    feed ({});
    EXPECT_EQ (tuner.getShownPitch (0), 0.0f) << "a silent string shows nothing";
}

TEST_F (PolyTunerTest, NearestTargetBreaksTiesUpwardsThenDownwardsAndStaysInsideTheNotes)
{
    struct Case
    {
        float below, at, above, x, expected;
    };
    const Case cases[] = {
        {39.0f, 39.75f, 40.25f, 40.0f, 40.25f}, // the note above beats the note itself
        {39.75f, 40.5f, 40.25f, 40.0f, 39.75f}, // the note below beats that winner
        {39.0f, 40.1f, 41.0f, 40.0f, 40.1f},
    };
    for (const auto& c : cases)
    {
        tuner.setNotePitch (39, c.below);
        tuner.setNotePitch (40, c.at);
        tuner.setNotePitch (41, c.above);
        EXPECT_FLOAT_EQ (tuner.nearestTuningTarget (c.x), c.expected);
    }

    tuner.setNotePitch (1, 5.0f);
    EXPECT_EQ (tuner.nearestTuningTarget (0.2f), 0.0f) << "note 0 has no note below it";
    EXPECT_EQ (tuner.nearestTuningTarget (-7.0f), 0.0f);
    tuner.setNotePitch (126, 120.0f);
    EXPECT_EQ (tuner.nearestTuningTarget (127.3f), 127.0f) << "note 127 has no note above it";
}

TEST_F (PolyTunerTest, NotesOffTheStringsAboveTheFollowedRangeOrWithUnusableMeasurementsAreLeftOut)
{
    feed ({makeFrameNote (40, 7, 30, 40.0f), makeFrameNote (45, -1, 30, 45.0f), makeFrameNote (95, 5, 30, 95.0f),
           makeFrameNote (50, 2, 30, infinity), makeFrameNote (55, 3, 30, -infinity)});
    for (int s = 0; s < PolyTuneVisualization::numStrings; ++s)
        EXPECT_EQ (tuner.getShownPitch (s), 0.0f) << s;

    // A later note on the same string decides it.
    feed ({makeFrameNote (52, 2, 30, 52.0f), makeFrameNote (53, 2, 30, 53.0f)});
    EXPECT_FLOAT_EQ (tuner.getRawPitch (2), 53.0f);
}

TEST_F (PolyTunerTest, DialsStandInTwoRowsOfThreeInsideTheViewAndASingleNoteGetsTheLargeDial)
{
    EXPECT_EQ (PolyTuneVisualization::stringDialCentre (315, 280, 5), juce::Point<int> (52, 70));
    EXPECT_EQ (PolyTuneVisualization::stringDialCentre (315, 280, 0), juce::Point<int> (262, 210));
    // Also in a view narrower than the section's usual one: the outline (3 px) and the pointer (5 px above) too.
    for (const auto size : {juce::Point<int> (315, 280), juce::Point<int> (290, 280), juce::Point<int> (250, 200)})
    {
        const int r = PolyTuneVisualization::getStringDialRadius (size.x, size.y);
        EXPECT_GE (r, 30);
        for (int s = 0; s < PolyTuneVisualization::numStrings; ++s)
        {
            const auto centre = PolyTuneVisualization::stringDialCentre (size.x, size.y, s);
            EXPECT_TRUE (
                juce::Rectangle<int> (size.x, size.y)
                    .contains (juce::Rectangle<int> (centre.x - r - 2, centre.y - r - 5, 2 * r + 4, 2 * r + 7)))
                << s << " in " << size.toString();
            for (int t = 0; t < s; ++t)
                EXPECT_GT (centre.getDistanceFrom (PolyTuneVisualization::stringDialCentre (size.x, size.y, t)), 2 * r)
                    << s << " and " << t;
        }
    }

    const juce::Colour face (0xfff5f5dc);
    feed ({makeFrameNote (64, 5, 30, 64.0f), makeFrameNote (40, 0, 30, 40.0f)});
    auto image = snapshot (tuner);
    EXPECT_EQ (image.getPixelAt (52, 90), face);
    EXPECT_EQ (image.getPixelAt (262, 230), face);
    const auto string3 = PolyTuneVisualization::stringDialCentre (315, 280, 3);
    EXPECT_EQ (image.getPixelAt (string3.x, string3.y + 20).getAlpha(), 0) << "a silent string has no dial";

    feed ({makeFrameNote (64, 5, 30, 64.0f)});
    image = snapshot (tuner);
    EXPECT_EQ (image.getPixelAt (157, 270), face) << "the large dial's centre lies 30 px below the bottom";
    EXPECT_EQ (image.getPixelAt (52, 90).getAlpha(), 0);
}

TEST_F (PolyTunerTest, AFrameAndARefreshAllocateNothing)
{
    const auto frame = makeAnalysisFrame ({makeFrameNote (40, 0, 30, 40.02f), makeFrameNote (47, 1, 30, 46.97f)});
    feed ({makeFrameNote (40, 0, 30, 40.02f), makeFrameNote (47, 1, 30, 46.97f)});
    EXPECT_EQ (allocationsOfFrames (tuner, frame, 50, [this] { tuner.updatePitches(); }), 0u);
}

//==============================================================================
using MonoTunerTest = korvane::test::ViewTestOf<bassEdition>;

TEST_F (MonoTunerTest, FollowsTheMedianOfTheNoteThatSoundsAlone)
{
    MonoTunerVisualization tuner (*controller);
    EXPECT_EQ (tuner.getShownPitch(), 0.0f);

    deliverFrame (tuner, makeAnalysisFrame ({makeFrameNote (28, 0, 1, 28.0f)}));
    EXPECT_FLOAT_EQ (tuner.getShownPitch(), 28.0f) << "a new note fills the ring, no sweep up from 0";

    deliverFrame (tuner, makeAnalysisFrame ({noteWithSpreadRing (30)}));
    EXPECT_NEAR (tuner.getShownPitch(), 40.075f, 1.0e-4f);
    for (int k = 0; k < 19; ++k)
        deliverFrame (tuner, makeAnalysisFrame ({makeFrameNote (40, 0, 31 + k, 40.2f)}));
    EXPECT_NEAR (tuner.getShownPitch(), (40.075f + 19 * 40.2f) / 20.0f, 1.0e-4f);

    // Chords, silence and unusable measurements leave the dial where it stood.
    const float before = tuner.getShownPitch();
    deliverFrame (tuner, makeAnalysisFrame ({makeFrameNote (40, 0, 50, 41.0f), makeFrameNote (45, 1, 50, 45.0f)}));
    deliverFrame (tuner, makeAnalysisFrame ({}));
    deliverFrame (tuner, makeAnalysisFrame ({makeFrameNote (40, 0, 51, -infinity)}));
    EXPECT_EQ (tuner.getShownPitch(), before);
}

TEST_F (MonoTunerTest, RefreshesOnlyWhileVisibleAndDrawsOneWholeDialInsideTheView)
{
    MonoTunerVisualization tuner (*controller);
    tuner.setSize (315, 280);
    EXPECT_FALSE (tuner.isTimerRunning());
    tuner.setVisible (true);
    EXPECT_TRUE (tuner.isTimerRunning());

    const auto image = snapshot (tuner);
    // Centre (157, 144), radius 132: the face (saturation 0.1) fills the middle, the dial's top and bottom
    // stand inside the view, and the corners stay empty.
    const int r = MonoTunerVisualization::getDialRadius (315, 280);
    EXPECT_EQ (r, 132);
    const juce::Colour face = juce::Colour (0xfff5f5dc).withSaturation (0.1f);
    EXPECT_EQ (image.getPixelAt (157 - r / 2, 144 + 10), face);
    EXPECT_EQ (image.getPixelAt (157 + r / 2, 144 + 10), face);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (157, y).getAlpha() != 0)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    EXPECT_GT (top, 0) << "the pointer stands inside the view";
    EXPECT_LT (bottom, 279);
    EXPECT_GT (bottom - top, 250);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (310, 275).getAlpha(), 0);

    tuner.setVisible (false);
    EXPECT_FALSE (tuner.isTimerRunning());
}

TEST_F (MonoTunerTest, AFrameAllocatesNothing)
{
    MonoTunerVisualization tuner (*controller);
    EXPECT_EQ (allocationsOfFrames (tuner, makeAnalysisFrame ({makeFrameNote (40, 0, 30, 40.02f)}), 50), 0u);
}
} // namespace
