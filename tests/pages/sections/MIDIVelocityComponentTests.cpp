/*
 * Tests for a page section that edits velocity settings and for the graph it contains, which draws
 * one bar per note over a ceiling. The central rule is that the graph shows what is sent: the same
 * frame goes to the graph and through frameToMidi with the player's own settings, and the two
 * results must be equal. Other tests check the layout, the mapping between list index and curve
 * number, and the painted pixels. Gain, tone and curve have to be set on the controller before a
 * frame is analysed, since the bars are computed from them at that moment.
 */
#include "engine/midi/FrameToMidi.h"
#include "engine/player/CadenzorPlayer.h"
#include "pages/sections/MIDIVelocityComponent.h"
#include "support/pages/SectionFixture.h"
#include "support/ui/ComponentTesting.h"
#include "ui/help/HelpRegistry.h"
#include "ui/resources/ThemeColours.h"
#include "ui/widgets/KVSlider.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using korvane::test::SectionTest;

class MIDIVelocityComponentTest : public SectionTest
{
protected:
    std::unique_ptr<MIDIVelocityComponent> makeSection (MainComponent* host = nullptr)
    {
        return SectionTest::makeSection<MIDIVelocityComponent> (320, 160, host);
    }

    // Builds a note with one loudness value pushed to its ring. With the default of one frame it
    // counts as just started, so frameToMidi sends a note-on for it.
    static FrameNote makeNote (int pitch, float loudness, int frames = 1)
    {
        FrameNote note;
        note.pitch = pitch;
        note.frames = frames;
        note.pushLoudness (loudness);
        return note;
    }

    /** The note-on velocities the player would send for frame, by pitch. */
    std::map<int, int> sentVelocities (const AnalysisFrame& frame)
    {
        auto* player = controller->getPlayer();
        juce::MidiBuffer out;
        // Uses the tuning and velocity settings of the real player instead of copies made here, so
        // a change made through the controller reaches this result as well as the graph.
        frameToMidi (frame, out, player->getTuning(), player->getVelocitySettings(), 1);
        std::map<int, int> velocities;
        for (const auto metadata : out)
        {
            const auto message = metadata.getMessage();
            // JUCE does not count a note-on of velocity 0 as a note-on, so a note that ended up at
            // 0 would be absent from the map.
            if (message.isNoteOn())
                velocities[message.getNoteNumber()] = message.getVelocity();
        }
        return velocities;
    }

    void analyse (VelocityGraph& graph, const AnalysisFrame& frame)
    {
        // The graph's callback takes MIDI buffers along with the frame. They stay empty here
        // because the bars are to come from the frame alone.
        juce::MidiBuffer notes, extra;
        graph.frameAnalysed (controller->getPlayer(), frame, notes, extra);
    }
};

// The graph takes the full width and ends at 26 + 42 = 68, 10 px above the first slider row. The
// warning icon ends at 143, just left of the curve list at 145.
TEST_F (MIDIVelocityComponentTest, GraphSpansThePanelAboveTheThreeRows)
{
    auto section = makeSection();
    EXPECT_EQ (requireControl<VelocityGraph> (*section, "velocityGraph").getBounds(),
               juce::Rectangle<int> (0, 26, 320, 42));
    EXPECT_EQ (requireControl<KVSlider> (*section, "velocityGain").getBounds(),
               juce::Rectangle<int> (145, 78, 165, 21));
    EXPECT_EQ (requireControl<KVSlider> (*section, "velocityTone").getBounds(),
               juce::Rectangle<int> (145, 104, 165, 21));
    EXPECT_EQ (requireControl<KVList> (*section, "velocityCurve").getBounds(),
               juce::Rectangle<int> (145, 130, 165, 21));
    EXPECT_EQ (requireControl<juce::ImageComponent> (*section, "curveWarning").getBounds(),
               juce::Rectangle<int> (123, 130, 20, 20));
    // An opaque component promises JUCE that it fills its whole area; what lies behind it is then
    // not painted, so a gap in the graph's own painting would show stale pixels.
    EXPECT_TRUE (requireControl<VelocityGraph> (*section, "velocityGraph").isOpaque());

    const auto* help = HelpRegistry::getInstance().find (pitchVelocityHelp);
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->target.getComponent(), &requireControl<VelocityGraph> (*section, "velocityGraph"));
}

// The list index is the curve plus 2: index 0 is curve -2, index 2 is curve 0 and index 4 is curve
// 2, the one that shows the warning.
TEST_F (MIDIVelocityComponentTest, CurveChoicesStoreTheCurveAndOnlyTheHardestWarns)
{
    auto section = makeSection();
    for (int index = 0; index < 5; ++index)
    {
        requireControl<KVList> (*section, "velocityCurve").setSelectedIndex (index, true);
        EXPECT_EQ (controller->getVelocityCurve(), index - 2) << index;
        EXPECT_EQ (requireControl<juce::ImageComponent> (*section, "curveWarning").isVisible(), index == 4) << index;
    }

    // Stored curves outside -2..2 show the nearest entry in both faces.
    for (int curve : {5, -9})
    {
        controller->setVelocityCurve (curve);
        controller->getParameters().notifyReloaded();
        // Curve 5 would be index 7 and stops at 4; curve -9 would be index -7 and stops at 0.
        const int expected = curve > 0 ? 4 : 0;
        EXPECT_EQ (requireControl<KVList> (*section, "velocityCurve").comboBox->getSelectedItemIndex(), expected)
            << curve;
        EXPECT_EQ (requireControl<KVList> (*section, "velocityCurve").selector->getSelectedIndex(), expected) << curve;
    }
}

TEST_F (MIDIVelocityComponentTest, LearnedValuesMoveTheControlsThatStoreThem)
{
    auto section = makeSection();
    struct Case
    {
        int key;
        float x;
        float stored;
    };
    // The curve list has five entries: 0.625 gives 2.5, which goes to the even index 2 (curve 0).
    const Case cases[] = {
        {velocityGainKey, 0.37f, 0.37f}, {velocityGainKey, 1.0f, 1.0f},   {velocityToneKey, 0.8f, 0.8f},
        {velocityToneKey, 0.0f, 0.0f},   {velocityCurveKey, 0.0f, -2.0f}, {velocityCurveKey, 0.625f, 0.0f},
        {velocityCurveKey, 0.75f, 1.0f}, {velocityCurveKey, 1.0f, 2.0f},  {velocityCurveKey, 1.4f, 2.0f},
    };
    for (const auto& c : cases)
    {
        section->getAttachments()->controlValueApplied (c.key, c.x);
        runPendingMessages(); // the sliders store what they show asynchronously
        // The curve is an integer parameter and is read through its own getter; the cast lets one
        // table hold the expected values of both kinds.
        const float stored =
            c.key == velocityCurveKey ? (float) controller->getVelocityCurve() : controller->getParameterFloat (c.key);
        EXPECT_FLOAT_EQ (stored, c.stored) << c.key << " " << c.x;
    }
    // The last case asked for 1.4 and stopped at curve 2, so the warning must have followed a
    // learned value just as it follows a choice in the list.
    EXPECT_TRUE (requireControl<juce::ImageComponent> (*section, "curveWarning").isVisible());
}

// Compares the graph with the MIDI output for five curves and three gains, 15 settings in all, so
// the two computations cannot drift apart unnoticed.
TEST_F (MIDIVelocityComponentTest, GraphBarsAreTheVelocitiesSent)
{
    auto section = makeSection();
    auto& graph = requireControl<VelocityGraph> (*section, "velocityGraph");
    AnalysisFrame frame;
    frame.notes.notes.push_back (makeNote (40, 127.0f));
    frame.notes.notes.push_back (makeNote (52, 60.0f));
    frame.notes.notes.push_back (makeNote (90, 100.0f)); // computed, but has no bar
    auto odd = makeNote (47, 80.0f);
    // In C++ the remainder of a negative number is negative or zero, so a plain % would index
    // before the ring. The index -21 has to land on slot 19, which is filled to match.
    odd.loudnessIndex = -21; // read through the ring's non-negative modulo
    odd.loudnessRing[19] = 80.0f;
    frame.notes.notes.push_back (odd);

    // Every curve, with a tone that weighs the pitches differently, and a gain the loudness clips at.
    for (int curve = -2; curve <= 2; ++curve)
        for (float gain : {0.3f, 0.9f, 1.6f})
        {
            controller->setVelocityCurve (curve);
            controller->setVelocityGain (gain);
            controller->setVelocityTone (0.8f);
            // The graph and the sender get the same frame with no change of settings in between; a
            // setter placed between these two calls would make them differ.
            analyse (graph, frame);
            const auto sent = sentVelocities (frame);
            // The loop below compares only what was sent, so without this check a missing note
            // would go unnoticed.
            ASSERT_EQ (sent.size(), 4u);
            for (const auto& [pitch, velocity] : sent)
                EXPECT_EQ (graph.getNoteVelocity (pitch), (float) velocity)
                    << "pitch " << pitch << " curve " << curve << " gain " << gain;
        }

    // A frame without notes clears the bars; pitches outside MIDI's range are dropped, not written.
    frame.notes.notes.clear();
    // The notes lie just below, just above and far above 0..127. The bars still hold values from
    // the loop above, so the zeros below also show that the old ones were cleared.
    frame.notes.notes.push_back (makeNote (-3, 90.0f));
    frame.notes.notes.push_back (makeNote (128, 90.0f));
    frame.notes.notes.push_back (makeNote (100000, 90.0f));
    analyse (graph, frame);
    for (int pitch = 0; pitch < 128; ++pitch)
        EXPECT_EQ (graph.getNoteVelocity (pitch), 0.0f) << pitch;
}

TEST_F (MIDIVelocityComponentTest, GraphPaintsTheCeilingAndTheNoteBars)
{
    // The theme colour is static and so shared with other tests; it is set here to a blue that
    // differs from both greys.
    const auto savedTheme = ThemeColours::themeColour;
    ThemeColours::themeColour = juce::Colour (0xff2a6fb0);
    const juce::Colour grey (200, 200, 200), ceilingGrey (170, 170, 170);

    auto section = makeSection();
    auto& graph = requireControl<VelocityGraph> (*section, "velocityGraph");
    controller->setVelocityGain (0.6f);
    controller->setVelocityTone (0.5f); // weight 1 at every pitch
    controller->setVelocityCurve (0);

    AnalysisFrame frame;
    frame.notes.notes.push_back (makeNote (40, 127.0f)); // 0.6 x 127 -> 76, as high as the ceiling
    frame.notes.notes.push_back (makeNote (52, 60.0f));  // 60 x 0.6 / 127 x 127 -> 36
    frame.notes.notes.push_back (makeNote (85, 127.0f)); // above the note bars' range
    analyse (graph, frame);
    // Checks the velocities first, so that a mismatch in the pixels below points to the painting
    // and not to the computation.
    ASSERT_EQ (graph.getNoteVelocity (40), 76.0f);
    ASSERT_EQ (graph.getNoteVelocity (52), 36.0f);

    const auto image = snapshot (graph);
    ASSERT_EQ (image.getHeight(), 42);
    // One probe per kind of column: 36 has no note, 40 reaches the ceiling, 52 stays below it, 85
    // has a note but lies above the range of the note bars, and 87 is the last column with a
    // ceiling.
    struct Column
    {
        int pitch;
        int top;          ///< first row of the bar
        juce::Colour bar; ///< its colour
    };
    // Ceiling: floor ((1 - 0.6) x 42 + 0.5) = 17. Notes: floor ((127 - v) x 42 / 127 + 0.5): 76 -> 17, 36 -> 30.
    const Column columns[] = {
        {36, 17, ceilingGrey},
        {40, 17, ThemeColours::themeColour},
        {52, 30, ThemeColours::themeColour},
        {85, 17, ceilingGrey},
        {87, 17, ceilingGrey},
    };
    for (const auto& c : columns)
    {
        const int x = VelocityGraph::barX (c.pitch);
        // From its top row down to the bottom the bar has one colour. An empty string means that
        // no pixel differs.
        EXPECT_EQ (describeMismatches (image, {x, c.top, 5, 42 - c.top}, c.bar), "") << c.pitch;
        if (c.pitch == 52)
        {
            // The ceiling stays visible above a lower note: rows 17 to 29, which are 13 rows,
            // before the note's bar starts at 30.
            EXPECT_EQ (describeMismatches (image, {x, 17, 5, 13}, ceilingGrey), "") << "ceiling above the note";
        }
        EXPECT_EQ (describeMismatches (image, {x, 0, 5, 17}, grey), "") << c.pitch;
        // Bars are 5 px wide with 1 px of background after each, over the full height.
        EXPECT_EQ (describeMismatches (image, {x + 5, 0, 1, 42}, grey), "") << "gap after " << c.pitch;
    }
    EXPECT_EQ (describeMismatches (image, {0, 0, 1, 42}, grey), "") << "left margin";
    EXPECT_EQ (describeMismatches (image, {VelocityGraph::barX (88), 0, 320 - VelocityGraph::barX (88), 42}, grey), "")
        << "nothing right of the last ceiling bar";

    ThemeColours::themeColour = savedTheme;
}
} // namespace
