#include "pages/views/ChordWheelVisualization.h"
#include "support/pages/MouseEvents.h"
#include "support/pages/ViewFixture.h"
#include "support/recognition/TrackBuilders.h"
#include "support/ui/ComponentTesting.h"
#include "ui/widgets/KVList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using korvane::test::mouseEventAt;
using korvane::test::ViewTest;

constexpr float pi = juce::MathConstants<float>::pi;

class ChordWheelTest : public ViewTest
{
protected:
    void SetUp() override { wheel.setSize (315, 280); }

    /** The point at degrees from straight below the wheel's centre, clockwise on the screen. */
    static juce::Point<float> pointAt (float degreesClockwise)
    {
        const float phi = -degreesClockwise * pi / 180.0f;
        return {157.0f + 100.0f * std::sin (phi), 140.0f + 100.0f * std::cos (phi)};
    }

    void play (int note, int velocity) { wheel.noteEvent (nullptr, 0, note, velocity); }

    /** The major/minor list in the wheel's corner. */
    KVList& keyTypeList() { return requireControl<KVList> (wheel, "keyType"); }

    /** The pixel of wheel position t at radius r, the wheel painted at its place in the view. */
    juce::Colour pixelOfPosition (const juce::Image& image, int t, float r)
    {
        const float a = (float) t * pi / 6.0f + wheel.getRotation();
        return image.getPixelAt ((int) std::lround (157.0f + r * std::sin (a)),
                                 (int) std::lround (145.0f - r * std::cos (a)));
    }

    ChordWheelVisualization wheel{*controller};
};

bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 &&
           std::abs (a.getBlue() - b.getBlue()) <= 3;
}

TEST_F (ChordWheelTest, DraggingTurnsTheKeyAndReleaseSnapsTheWheelToIt)
{
    struct Case
    {
        float dragDegrees; // clockwise
        int key, pitchClass;
        float snapped;
    };
    const Case cases[] = {
        {30.0f, 11, 5, -11.0f * pi / 6.0f}, // one position clockwise: F comes to the top
        {-60.0f, 2, 2, -2.0f * pi / 6.0f},  // two positions back: D
        {-330.0f, 11, 5, -11.0f * pi / 6.0f},
        {2.0f, 0, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragDegrees);
        wheel.setTrack (nullptr);
        wheel.beginDrag (pointAt (0.0f));
        wheel.dragTo (pointAt (c.dragDegrees));
        EXPECT_EQ (wheel.getKeyPosition(), c.key);
        wheel.endDrag (pointAt (c.dragDegrees));
        EXPECT_EQ (wheel.getKeyPosition(), c.key);
        EXPECT_EQ (wheel.getKeyPitchClass(), c.pitchClass);
        EXPECT_NEAR (wheel.getRotation(), c.snapped, 1.0e-5f);
    }

    // Exactly half a position rounds up both ways: to the next key while dragging, back on release.
    EXPECT_EQ (ChordWheelVisualization::keyPositionWhileDragging (pi / 12.0f), 11);
    EXPECT_EQ (ChordWheelVisualization::keyPositionOnRelease (pi / 12.0f), 0);
    EXPECT_EQ (ChordWheelVisualization::keyPositionOnRelease (-13.0f * pi / 6.0f), 1);
    EXPECT_FLOAT_EQ (ChordWheelVisualization::mouseAngle ({157.0f, 240.0f}, 315, 280), 0.0f);
}

TEST_F (ChordWheelTest, TheMouseDragsTheWheelFromWhereItWas)
{
    wheel.mouseDown (mouseEventAt (wheel, pointAt (0.0f)));
    wheel.mouseDrag (mouseEventAt (wheel, pointAt (30.0f)));
    wheel.mouseUp (mouseEventAt (wheel, pointAt (30.0f)));
    ASSERT_EQ (wheel.getKeyPosition(), 11);

    // A second drag starts from the snapped rotation: another 60 degrees clockwise gives Eb.
    wheel.mouseDown (mouseEventAt (wheel, pointAt (90.0f)));
    wheel.mouseDrag (mouseEventAt (wheel, pointAt (150.0f)));
    wheel.mouseUp (mouseEventAt (wheel, pointAt (150.0f)));
    EXPECT_EQ (wheel.getKeyPosition(), 9);
    EXPECT_EQ (wheel.getKeyPitchClass(), 3);
    EXPECT_STREQ (wheel.getKeyName(), "Eb");
}

TEST_F (ChordWheelTest, MinorModeMovesTheHighlightAndNamesTheRelativeMinor)
{
    EXPECT_FALSE (wheel.isMinor());
    EXPECT_EQ (wheel.getHighlightPosition(), 0);
    EXPECT_STREQ (wheel.getKeyName(), "C");

    keyTypeList().setSelectedId (2, true);
    EXPECT_TRUE (wheel.isMinor());
    EXPECT_EQ (wheel.getHighlightPosition(), 3) << "the A wedge, while the key stays on C";
    EXPECT_EQ (wheel.getKeyPosition(), 0);
    EXPECT_STREQ (wheel.getKeyName(), "A");

    // A track resets the key but leaves the list alone.
    wheel.setTrack (nullptr);
    EXPECT_FALSE (wheel.isMinor());
    EXPECT_EQ (keyTypeList().comboBox->getSelectedId(), 2);
}

TEST (ChordWheelTables, NamesAreSharpOnTheRightAndFlatOnTheLeft)
{
    const int expected[12] = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (ChordWheelVisualization::fifths[i], expected[i]);
    EXPECT_STREQ (ChordWheelVisualization::noteName (6, true), "Gb");
    EXPECT_STREQ (ChordWheelVisualization::noteName (6, false), "F#");
    EXPECT_STREQ (ChordWheelVisualization::noteName (11, true), "Cb");
    EXPECT_STREQ (ChordWheelVisualization::noteName (-2, false), "A#");
}

TEST (ChordWheelTables, TheRootComesFromTheLowestSixNotes)
{
    struct Case
    {
        const char* name;
        NoteSet notes;
        int root;
    };
    const Case cases[] = {
        {"C E G", {48, 52, 55}, 0},
        {"E major open chord", {40, 47, 52, 56, 59, 64}, 4},
        {"A minor", {45, 52, 57, 60, 64}, 9},
        {"G major open chord", {43, 47, 50, 55, 59, 67}, 7},
        {"C major over E", {52, 55, 60}, 0},
        {"power chord A5", {45, 52}, 9},
        {"one note", {52}, 4},
        {"nothing", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChordWheelVisualization::estimateRoot (c.notes), c.root) << c.name;

    // The wheel shows a root only for two notes or more of two pitch classes or more.
    EXPECT_EQ (ChordWheelVisualization::rootOfHeldNotes ({52}), -1);
    EXPECT_EQ (ChordWheelVisualization::rootOfHeldNotes ({48, 60}), -1);
    EXPECT_EQ (ChordWheelVisualization::rootOfHeldNotes ({48, 52, 55}), 0);
}

TEST_F (ChordWheelTest, NotesOutsideTheGuitarRangeLightButTakeNoPartInTheRoot)
{
    for (int note : {48, 52, 55})
        play (note, 90);
    EXPECT_EQ (wheel.getRoot(), 0);

    play (20, 90);  // below 28
    play (100, 90); // above 75
    EXPECT_TRUE (wheel.isNoteSounding (20));
    EXPECT_TRUE (wheel.isNoteSounding (100));
    EXPECT_EQ (wheel.getNoteMask(), (NoteSet{48, 52, 55}));
    EXPECT_EQ (wheel.getRoot(), 0);

    // A note that stops leaves the root to the rest: E and G alone read as E.
    play (48, 0);
    EXPECT_FALSE (wheel.isNoteSounding (48));
    EXPECT_EQ (wheel.getRoot(), 4);
    play (200, 90); // never a MIDI note
    play (-1, 90);
}

TEST_F (ChordWheelTest, GeometryAtTheAdvancedPageSize)
{
    const auto m = ChordWheelGeometry::forBox (0, 5, 315, 280);
    EXPECT_EQ (m.size, 280);
    EXPECT_EQ (juce::Point<int> (m.cx, m.cy), juce::Point<int> (157, 145));
    EXPECT_FLOAT_EQ (m.discRadius, 123.2f);
    EXPECT_EQ (m.outerRadius, 121);
    EXPECT_EQ ((int) std::lround ((float) m.outerRadius * m.outerHole), 46);
    EXPECT_EQ (m.innerRadius, 56);
    EXPECT_FLOAT_EQ ((float) m.innerRadius * m.innerHole, 28.0f);
    EXPECT_NEAR (m.centreRadius, 27.45f, 0.01f);
    EXPECT_EQ (m.ringRadius, 70);
    EXPECT_FLOAT_EQ ((float) m.ringRadius * m.ringHole, 49.0f);
    EXPECT_EQ (m.nameRadius, 105);
    EXPECT_EQ (m.nameHeight, 20);
    // The outer words stay inside the view (their box reaches qualityRadius from the centre) and clear
    // of the disc.
    EXPECT_EQ (m.qualityRadius, 139);
    EXPECT_LE (m.qualityRadius, m.size / 2);
    EXPECT_EQ (m.qualityHeight, 14);
    EXPECT_EQ (m.numeralRadius, 70);
    EXPECT_EQ (m.numeralHeight, 10);
    EXPECT_EQ (m.keyNameHeight, 17);
    EXPECT_EQ (m.keyTypeHeight, 20);
}

/** A software renderer that notes every typeface and height the painting sets. */
struct FontRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void setFont (const juce::Font& font) override
    {
        used.insert ({font.getTypefaceName(), (int) font.getHeight()});
        juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
    }

    std::set<std::pair<juce::String, int>> used;
};

TEST_F (ChordWheelTest, OnlyTheModeAndQualityWordsAreInBebas)
{
    // At 280: key name 17, mode word 20, note names 20, quality words 14, numerals 10.
    juce::Image image (juce::Image::ARGB, 315, 280, true);
    FontRecorder recorder (image);
    juce::Graphics g (recorder);
    wheel.paint (g);

    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const std::set<std::pair<juce::String, int>> expected = {
        {sans, 17}, {"bebas", 20}, {sans, 20}, {"bebas", 14}, {sans, 10}};
    EXPECT_EQ (recorder.used, expected);
}

TEST_F (ChordWheelTest, HeldNotesLightTheirInnerWedgesAndTheRootItsOuterWedge)
{
    // E sits at wheel position 4 (hue 0), in the key of C; B (position 5) is held too, D (2) is not.
    auto image = snapshot (wheel);
    const auto medium = juce::Colour::fromHSV (0.0f, 0.5f, 0.5f, 1.0f);
    const auto bright = juce::Colour::fromHSV (0.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_TRUE (isNear (pixelOfPosition (image, 4, 42.0f), medium));
    EXPECT_TRUE (isNear (pixelOfPosition (image, 4, 80.0f), medium));

    for (int note : {40, 47, 52, 56, 59, 64})
        play (note, 90);
    ASSERT_EQ (wheel.getRoot(), 4);
    image = snapshot (wheel);
    EXPECT_TRUE (isNear (pixelOfPosition (image, 4, 42.0f), bright));
    EXPECT_TRUE (isNear (pixelOfPosition (image, 4, 80.0f), bright)) << "the root's outer wedge";
    EXPECT_TRUE (isNear (pixelOfPosition (image, 5, 42.0f), juce::Colour::fromHSV (11.0f / 12.0f, 0.5f, 1.0f, 1.0f)));
    EXPECT_TRUE (isNear (pixelOfPosition (image, 5, 80.0f), juce::Colour::fromHSV (11.0f / 12.0f, 0.5f, 0.5f, 1.0f)));
    // Positions 6 to 10 are out of the key of C: darkened.
    EXPECT_TRUE (isNear (pixelOfPosition (image, 8, 80.0f), juce::Colour::fromHSV (8.0f / 12.0f, 0.3f, 0.25f, 1.0f)));
}

TEST_F (ChordWheelTest, RecordedNotesLightOnlyInsideTheMidiRange)
{
    TrackFrame frame;
    frame.tuning.openNote[0] = 120;
    TrackNote high (0, 20, 100); // 140: beyond MIDI, would wrap to another note in 8 bits
    TrackNote outOfStrings (9, 0, 100);
    TrackNote low (1, 2, 100); // A string, fret 2: 47
    wheel.frameNoteReached (high, frame, 0, 0);
    wheel.frameNoteReached (outOfStrings, frame, 0, 1);
    wheel.frameNoteReached (low, frame, 0, 2);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (wheel.isNoteSounding (n), n == 47) << n;
    low.velocity = 0;
    wheel.frameNoteReached (low, frame, 1, 0);
    EXPECT_FALSE (wheel.isNoteSounding (47));
}

TEST_F (ChordWheelTest, AVideoOfARecordingWalksItsTrackAndANewTrackStartsAfresh)
{
    struct Source : VideoRenderSource
    {
        Track::Ptr track{new Track()};
        Track::Ptr getRecordedTrack() const override { return track; }
    } source;
    // An open E major chord at 100 ms: E, B, E, G#, B, E.
    korvane::test::addFrame (*source.track, {{0, 0}, {1, 2}, {2, 2}, {3, 1}, {4, 0}, {5, 0}}, 0, 0, 100);

    keyTypeList().setSelectedId (2, true);
    wheel.prepareToRender (source, 300, 300);
    EXPECT_EQ (wheel.getBounds(), juce::Rectangle<int> (0, 0, 300, 300));
    EXPECT_TRUE (wheel.isMinor()) << "preparing keeps the key";

    juce::Image frame (juce::Image::ARGB, 1820, 780, true);
    juce::Graphics g (frame);
    wheel.renderFrame (g, 0, 50);
    EXPECT_EQ (wheel.getRoot(), -1) << "the chord is not reached yet";
    wheel.renderFrame (g, 0, 120);
    EXPECT_EQ (wheel.getRoot(), 4);
    EXPECT_EQ (frame.getPixelAt (1820 - 150, 780 - 150 + 60).getAlpha(), 255) << "drawn at the bottom right";
    EXPECT_EQ (frame.getPixelAt (100, 100).getAlpha(), 0);

    wheel.setTrack (source.track);
    EXPECT_EQ (wheel.getRoot(), -1);
    EXPECT_FALSE (wheel.isNoteSounding (40));
    EXPECT_FALSE (wheel.isMinor());
}

TEST_F (ChordWheelTest, TicksOnlyWhileVisibleWithATrackAndNotesAllocateNothing)
{
    EXPECT_FALSE (wheel.isTimerRunning());
    wheel.setVisible (true);
    EXPECT_FALSE (wheel.isTimerRunning()) << "no track: nothing to walk";
    Track::Ptr track (new Track());
    wheel.setTrack (track);
    EXPECT_TRUE (wheel.isTimerRunning());
    wheel.timerCallback();
    wheel.setVisible (false);
    EXPECT_FALSE (wheel.isTimerRunning());
    wheel.setVisible (true);
    wheel.setTrack (nullptr);
    EXPECT_FALSE (wheel.isTimerRunning());

    auto start = korvane::test::makeAnalysisFrame ({});
    for (int k = 0; k < 6; ++k)
        start.notes.notes.push_back (korvane::test::makeFrameNote (korvane::test::eMajorChord[k], k, 1, 0.0f));
    EXPECT_EQ (korvane::test::allocationsOfFrames (wheel, start, 50), 0u);
    EXPECT_EQ (wheel.getRoot(), 4);
}
} // namespace
