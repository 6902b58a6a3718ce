// The MIDI output section and the audio and MIDI device section, over the program's JUCE audio system
// on the test device type and an in-process MIDI backend, so the pictures need no sound card.

#include "engine/audio/JuceAudioSystem.h"
#include "pages/devices/AudioDeviceSettingsComponent.h"
#include "pages/sections/MIDIOutputComponent.h"
#include "tests/support/engine/AudioSystemTestSupport.h"
#include "tests/support/engine/FakeMidiBackend.h"
#include "tests/support/pages/FakeAudioDeviceType.h"
#include "tools/screenshots/ShotController.h"

namespace
{
using korvane::test::FakeMidiBackend;

/** Runs shoot with a controller whose audio system is the JUCE one over a fake MIDI backend, on the
    offline device: a sound card or JACK server of the machine never shows in the pictures. */
template <typename Shoot>
void withAudioSystem (ScreenshotContext& context, Shoot&& shoot)
{
    withShotController (context,
                        [&] (KorvaneInterface& controller)
                        {
                            auto midi = std::make_shared<FakeMidiBackend>();
                            midi->addOutput ("Hardware Synth", "synth-1");
                            midi->addOutput ("Drum Machine", "drums-1");
                            midi->inputs.add ({"Foot Controller", "foot-1"});
                            JuceAudioSystem::Options options;
                            options.midiBackend = midi;
                            options.startMidiFinder = false;
                            const auto offline = korvane::test::offlineDeviceState();
                            JuceAudioSystem audio ("Korvane", nullptr, offline.get(), options);
                            audio.getMidiOutputRouting()->rescanNow();
                            controller.setAudioSystem (&audio);
                            shoot (controller, audio);
                            controller.setAudioSystem (nullptr);
                        });
}

void shootDevices (ScreenshotContext& context, const juce::String& name, double sampleRate, int bufferSize)
{
    withAudioSystem (context,
                     [&] (KorvaneInterface& controller, JuceAudioSystem& audio)
                     {
                         // Rate 0: the offline device, which the program falls back to without a sound card.
                         if (sampleRate > 0.0)
                             korvane::test::openFakeDevice (audio.getDeviceManager(), sampleRate, bufferSize);
                         audio.openMidiInput (0);
                         AudioDeviceSettingsComponent section (nullptr, &context.resources, controller);
                         section.setSize (315, 263);
                         context.write (name, section);
                     });
}

const ScreenshotRegistration midiOutput ("midioutput",
                                         [] (ScreenshotContext& context)
                                         {
                                             withAudioSystem (context,
                                                              [&] (KorvaneInterface& controller, JuceAudioSystem&)
                                                              {
                                                                  MIDIOutputComponent section (nullptr, controller);
                                                                  section.setSize (315, 78);
                                                                  context.write ("midi_output_section", section);
                                                                  auto& list =
                                                                      requireControl<KVList> (section, "outputRoute");
                                                                  list.comboBox->setSelectedId (
                                                                      4, juce::sendNotificationSync);
                                                                  context.write ("midi_output_section_device", section);
                                                              });
                                         });

const ScreenshotRegistration devices ("devices",
                                      [] (ScreenshotContext& context)
                                      {
                                          shootDevices (context, "device_section", 44100.0, 256);
                                          shootDevices (context, "device_section_warnings", 96000.0, 1024);
                                          shootDevices (context, "device_section_offline", 0.0, 0);
                                      });
} // namespace
