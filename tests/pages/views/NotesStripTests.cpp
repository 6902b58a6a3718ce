#include "pages/views/KVNotesComponent.h"
#include "support/pages/EngineChordPlayer.h"
#include "support/pages/MouseEvents.h"
#include "support/pages/ViewFixture.h"
#include "support/ui/ComponentTesting.h"
#include "ui/resources/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::mouseEventAt;
using korvane::test::ViewTest;

/** A note message the strip sent, as it comes out of the engine's next block. */
struct SentNote
{
    int note;
    bool on;
    bool operator== (const SentNote& other) const { return note == other.note && on == other.on; }
};

std::ostream& operator<< (std::ostream& os, const SentNote& s)
{
    return os << (s.on ? "on " : "off ") << s.note;
}

class NotesStripTest : public ViewTest
{
protected:
    void SetUp() override
    {
        controller->getEngine()->prepare (44100, 256);
        strip.setSize (305, 22);
        strip.setVisible (true);
    }

    /** Runs one silent engine block and returns the note messages on its MIDI output. */
    std::vector<SentNote> sentNotes()
    {
        std::vector<SentNote> notes;
        for (const auto& m : korvane::test::runSilentBlocks (*controller->getEngine(), 1))
            if (m.isNoteOnOrOff())
                notes.push_back ({m.getNoteNumber(), m.isNoteOn()});
        return notes;
    }

    juce::Point<int> centreOf (int button) const { return strip.getButtonBounds (button).getCentre(); }

    KVNotesComponent strip{*controller, 0, 48, 12};
};

TEST_F (NotesStripTest, ButtonsAreSquaresCentredInTheirCellsFromTheLowestString)
{
    // 305 / 12 = 25 px cells; (25 - 22) / 2 = 1.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (strip.getButtonBounds (i), juce::Rectangle<int> (1 + 25 * i, 0, 22, 22)) << i;
    EXPECT_EQ (strip.getBaseNote(), 40);
    EXPECT_EQ (strip.getButtonNote (11), 51);

    controller->setTuning (38); // drop D: the row starts on D
    EXPECT_EQ (strip.getBaseNote(), 38);
    EXPECT_EQ (strip.getButtonNote (0), 38);
}

TEST_F (NotesStripTest, APitchClassLightsInFourOctavesOnChannelOneOnly)
{
    juce::MidiKeyboardState state;
    state.noteOn (1, 40, 0.5f); // E: button 0
    state.noteOn (1, 76, 0.5f); // three octaves up: button 0 again
    state.noteOn (1, 88, 0.5f); // four octaves up: outside the 48 watched notes
    state.noteOn (1, 45, 0.5f); // A: button 5
    state.noteOn (2, 47, 0.5f); // channel 2 is not watched
    state.noteOn (1, 39, 0.5f); // below the lowest string
    EXPECT_EQ (strip.findLitButtons (state), (std::uint64_t) 0b100001);

    // The poll lights what the player's keyboard of recognised notes holds.
    auto* played = controller->getKeyboardState (false);
    ASSERT_NE (played, nullptr);
    played->noteOn (1, 59, 0.5f); // B: button 7
    strip.timerCallback();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (strip.isLit (i), i == 7) << i;

    ThemeColours::themeColour = juce::Colour (0xff2060a0);
    const auto image = snapshot (strip);
    EXPECT_EQ (image.getPixelAt (centreOf (7).x, 2), ThemeColours::themeColour);
    EXPECT_EQ (image.getPixelAt (centreOf (6).x, 2), juce::Colour (0xff555555));
    ThemeColours::themeColour = {};

    played->noteOff (1, 59, 0.0f);
    strip.timerCallback();
    EXPECT_FALSE (strip.isLit (7));
}

TEST_F (NotesStripTest, EachMouseSourceHoldsItsOwnButtons)
{
    EXPECT_TRUE (strip.pressAt (centreOf (2), 0));
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{42, true}}));
    EXPECT_EQ (strip.getHolder (2), 0);

    // Another source can neither take the button nor end the first source's note.
    EXPECT_FALSE (strip.pressAt (centreOf (2), 1));
    EXPECT_FALSE (strip.releaseAll (1));
    EXPECT_TRUE (strip.pressAt (centreOf (5), 1));
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{45, true}}));

    // Moving off the button ends its note; moving back starts it again.
    EXPECT_FALSE (strip.releaseOutside (centreOf (2), 0));
    EXPECT_TRUE (strip.releaseOutside ({centreOf (2).x, 40}, 0));
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{42, false}}));
    EXPECT_TRUE (strip.pressAt (centreOf (2), 0));
    EXPECT_TRUE (strip.releaseAll (0));
    EXPECT_EQ (strip.getHolder (5), 1);
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{42, true}, {42, false}}));
}

TEST_F (NotesStripTest, DraggingAcrossButtonsEndsOneNoteBeforeTheNextStarts)
{
    strip.mouseDown (mouseEventAt (strip, centreOf (0).toFloat()));
    strip.mouseDrag (mouseEventAt (strip, centreOf (1).toFloat()));
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{40, true}, {40, false}}));
    strip.mouseDrag (mouseEventAt (strip, centreOf (1).toFloat()));
    strip.mouseUp (mouseEventAt (strip, centreOf (1).toFloat()));
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{41, true}, {41, false}}));
}

TEST_F (NotesStripTest, AHeldNoteEndsAsSentAfterATuningChangeAndNothingAbove127IsPlayed)
{
    strip.pressAt (centreOf (2), 0);
    controller->setTuning (38);
    strip.releaseAll (0);
    EXPECT_EQ (sentNotes(), (std::vector<SentNote>{{42, true}, {42, false}}));

    KVNotesComponent high (*controller, 84, 48, 12); // the row starts at 122: buttons 6 to 11 lie beyond 127
    high.setSize (305, 22);
    EXPECT_EQ (high.getButtonNote (5), 127);
    EXPECT_EQ (high.getButtonNote (6), -1);
    EXPECT_FALSE (high.pressAt (high.getButtonBounds (8).getCentre(), 0));
    EXPECT_TRUE (high.pressAt (high.getButtonBounds (5).getCentre(), 0));
    high.notesReset();
    EXPECT_EQ (sentNotes(),
               (std::vector<SentNote>{
                   {127, true}, {122, false}, {123, false}, {124, false}, {125, false}, {126, false}, {127, false}}));
}

TEST_F (NotesStripTest, NotesResetEndsEveryButtonsNoteEvenWhenNoneIsHeld)
{
    strip.pressAt (centreOf (3), 0);
    sentNotes();
    strip.notesReset();
    const auto sent = sentNotes();
    ASSERT_EQ (sent.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (sent[(size_t) i], (SentNote{40 + i, false}));
    EXPECT_EQ (strip.getHolder (3), -1);
}

TEST_F (NotesStripTest, PollsOnlyWhileVisibleAndStaysOnTheTickThatTookIt)
{
    EXPECT_TRUE (strip.isTicking());
    strip.setVisible (false);
    EXPECT_FALSE (strip.isTicking());
    EXPECT_FALSE (strip.isTimerRunning());

    // Taken by the screen's tick, then hidden and shown again: the tick polls it, no timer of its own
    // wakes JUCE's timer thread out of step.
    strip.setVisible (true);
    UiTick::Tick tick;
    tick.take (strip);
    strip.setVisible (false);
    EXPECT_EQ (tick.getNumClients(), 0);
    strip.setVisible (true);
    EXPECT_TRUE (strip.isTicking());
    EXPECT_FALSE (strip.isTimerRunning());
    EXPECT_EQ (tick.getNumClients(), 1);
}
} // namespace
