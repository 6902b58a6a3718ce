// The Visualisations section with each of its views while an E major chord, recognised by the engine
// from a synthetic signal, sounds; and the bass edition's tuner on a single note.

#include "pages/views/MonoTunerVisualization.h"
#include "pages/views/OutputVisualisationComponent.h"
#include "pages/views/PolyTuneVisualization.h"
#include "pages/views/WaveformVisualization.h"
#include "support/pages/EngineChordPlayer.h"
#include "support/pages/ViewFrames.h"
#include "tools/screenshots/ShotController.h"

namespace
{
using korvane::test::EngineChordPlayer;

/** What each refresh of the views does in the program on its timers. */
void refreshViews (juce::Component* view)
{
    if (auto* tuner = dynamic_cast<PolyTuneVisualization*> (view))
        tuner->updatePitches();
    if (auto* waveform = dynamic_cast<WaveformVisualization*> (view))
        requireControl<KVNotesComponent> (*waveform, "notesStrip").timerCallback();
}

void shootViews (ScreenshotContext& context)
{
    withShotController (
        context,
        [&context] (KorvaneInterface& controller)
        {
            const std::vector<int> chord (std::begin (korvane::test::eMajorChord),
                                          std::end (korvane::test::eMajorChord));
            OutputVisualisationComponent section (controller);
            section.setSize (315, 332);
            EngineChordPlayer player (controller);

            const struct
            {
                OutputVisualisationComponent::Choice choice;
                const char* name;
            } shots[] = {{OutputVisualisationComponent::waveformChoice, "views_waveform"},
                         {OutputVisualisationComponent::wheelChoice, "views_chordwheel"},
                         {OutputVisualisationComponent::tunerChoice, "views_polytuner"},
                         {OutputVisualisationComponent::noneChoice, "views_none"}};
            for (const auto& shot : shots)
            {
                section.getButton (shot.choice).setToggleState (true, juce::sendNotificationSync);
                player.play (chord, 0.8, [&section] { refreshViews (section.getView()); });
                context.write (shot.name, section);
            }

            // The bass edition's tuner, on an A a little sharp.
            MonoTunerVisualization mono (controller);
            mono.setSize (315, 280);
            for (int k = 0; k < 30; ++k)
                korvane::test::deliverFrame (
                    mono, korvane::test::makeAnalysisFrame ({korvane::test::makeFrameNote (45, 1, 30 + k, 45.15f)}));
            context.write ("views_monotuner", mono);
        });
}

const ScreenshotRegistration views ("views", shootViews);
} // namespace
