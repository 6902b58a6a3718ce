// The Basic MIDI Transforms, MIDI Velocity and Recognition sections, and the velocity graph with a chord
// being played.

#include "engine/player/CadenzorPlayer.h"
#include "pages/sections/MIDIPitchComponent.h"
#include "pages/sections/MIDIVelocityComponent.h"
#include "pages/sections/RecognitionComponent2.h"
#include "tools/screenshots/ShotController.h"

namespace
{
/** An open E major chord as the tracker reports it, strummed harder on the low strings. */
AnalysisFrame makeChordFrame()
{
    AnalysisFrame frame;
    const int pitches[] = {40, 47, 52, 56, 59, 64};
    const float loudness[] = {120.0f, 110.0f, 100.0f, 85.0f, 70.0f, 60.0f};
    for (int i = 0; i < 6; ++i)
    {
        FrameNote note;
        note.pitch = pitches[i];
        note.string = i;
        note.frames = 1;
        note.pushLoudness (loudness[i]);
        frame.notes.notes.push_back (note);
    }
    return frame;
}

void shootSections (ScreenshotContext& context)
{
    withShotController (context,
                        [&context] (KorvaneInterface& controller)
                        {
                            MIDIPitchComponent pitch (nullptr, controller);
                            pitch.setSize (315, 160);
                            context.write ("section_midi_pitch", pitch);

                            MIDIVelocityComponent velocity (nullptr, controller);
                            velocity.setSize (315, 160);
                            context.write ("section_midi_velocity", velocity);

                            // Full gain with a bright tone: the ceiling falls towards the low notes; the
                            // "Very Hard" curve shows its warning beside the list.
                            controller.setVelocityGain (0.9f);
                            controller.setVelocityTone (0.8f);
                            controller.setVelocityCurve (2);
                            controller.getParameters().notifyReloaded(); // as a patch load shows it
                            juce::MidiBuffer notes, extra;
                            requireControl<VelocityGraph> (velocity, "velocityGraph")
                                .frameAnalysed (controller.getPlayer(), makeChordFrame(), notes, extra);
                            context.write ("section_midi_velocity_chord", velocity);

                            controller.setNoiseGate (0.6f);
                            RecognitionComponent2 recognition (nullptr, controller);
                            recognition.setSize (315, 110);
                            context.write ("section_recognition", recognition);
                        });
}

const ScreenshotRegistration midiAndRecognition ("midisections", shootSections);
} // namespace
