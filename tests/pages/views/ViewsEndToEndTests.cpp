// The recogniser's frames of a synthetic E major chord, played through the controller's engine, reach
// every view through the engine's update and show the chord.
#include "pages/views/ChordWheelVisualization.h"
#include "pages/views/PolyTuneVisualization.h"
#include "pages/views/WaveformVisualization.h"
#include "support/pages/EngineChordPlayer.h"
#include "support/pages/ViewFixture.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using korvane::test::eMajorChord;
using korvane::test::EngineChordPlayer;
using korvane::test::ViewTest;

TEST_F (ViewTest, AnEMajorChordThroughTheEngineShowsInEveryView)
{
    PolyTuneVisualization tuner (controller->getEngine());
    tuner.setSize (315, 280);
    tuner.setVisible (true);
    ChordWheelVisualization wheel (*controller);
    wheel.setSize (315, 280);
    WaveformVisualization waveform (*controller);
    waveform.setSize (315, 280);

    std::set<int> strip; // the buttons the notes strip lit at some poll while the chord sounded
    const std::vector<int> chord (std::begin (eMajorChord), std::end (eMajorChord));
    auto& notesStrip = requireControl<KVNotesComponent> (waveform, "notesStrip");
    EngineChordPlayer player (*controller);
    player.play (chord, 1.2,
                 [&]
                 {
                     tuner.updatePitches();
                     notesStrip.timerCallback();
                     for (int i = 0; i < 12; ++i)
                         if (notesStrip.isLit (i))
                             strip.insert (i);
                 });

    // Every string shows its open note, in tune (the chord's tones are exact).
    for (int s = 0; s < PolyTuneVisualization::numStrings; ++s)
    {
        const float shown = tuner.getShownPitch (s);
        EXPECT_NEAR (shown, (float) eMajorChord[s], 0.05f) << "string " << s;
    }

    EXPECT_EQ (wheel.getRoot(), 4) << "E";
    for (int note : eMajorChord)
        EXPECT_TRUE (wheel.isNoteSounding (note)) << note;

    // E, G# and B are buttons 0, 4 and 7 from the lowest string's E.
    EXPECT_EQ (strip, (std::set<int>{0, 4, 7}));

    const auto& display = requireControl<WaveDisplay> (waveform, "display");
    EXPECT_GT (display.getLevel (0), 0.0f);
    EXPECT_GT (display.getBrightness (0), 0.0f);
}
} // namespace
