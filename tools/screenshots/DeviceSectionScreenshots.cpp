// The MIDI output section and the audio and MIDI device section, over the program's JUCE audio system
// on the test device type and an in-process MIDI backend, so the pictures need no sound card.

#include "engine/audio/JuceAudioSystem.h"
#include "pages/devices/AudioDeviceSettingsComponent.h"
#include "pages/sections/MIDIOutputComponent.h"
#include "tests/support/pages/FakeAudioDeviceType.h"
#include "tools/screenshots/ShotController.h"

namespace
{
// Each picture is taken inside a callback that withShotAudioSystem calls with a controller and an
// audio system. For the device section the callback brings the device into the wanted state first,
// then builds the section at a fixed size and passes it to context.write under the picture's name.
// The sections are locals of the callback, so they are destroyed before it returns, while the
// controller they were given is still in use. The registrations at the end tie this code to the
// names midioutput and devices.
void shootDevices (ScreenshotContext& context, const juce::String& name, double sampleRate, int bufferSize)
{
    withShotAudioSystem (context,
                         [&] (KorvaneInterface& controller, JuceAudioSystem& audio)
                         {
                             // Rate 0: the offline device, which the program falls back to without a sound card.
                             if (sampleRate > 0.0)
                                 korvane::test::openFakeDevice (audio.getDeviceManager(), sampleRate, bufferSize);
                             // Done for the offline picture too, since it stands outside the check
                             // on the rate.
                             audio.openMidiInput (0);
                             AudioDeviceSettingsComponent section (nullptr, &context.resources, controller);
                             section.setSize (315, 263);
                             context.write (name, section);
                         });
}

/** The section as the input device is set to none (its channel rows fold away) and back, through the
    device list as the user sets it. */
void shootInputGoingAndComing (ScreenshotContext& context)
{
    withShotAudioSystem (context,
                         [&] (KorvaneInterface& controller, JuceAudioSystem& audio)
                         {
                             korvane::test::openFakeDevice (audio.getDeviceManager(), 44100.0, 256);
                             AudioDeviceSettingsComponent section (nullptr, &context.resources, controller);
                             section.setSize (315, 263);
                             // Picks an input device by its visible text, because the ids belong
                             // to the list and are not known here. A text that matches no item
                             // leaves the selection as it was, and the picture is still written.
                             const auto choose = [&] (const juce::String& text)
                             {
                                 // Looked up afresh on each call, so no pointer to a box is kept
                                 // across a device change that may have replaced it.
                                 auto& selector = requireControl<BVSelectorComponent> (section, "selector");
                                 if (auto* inputs = selector.getSelectorParts().inputDeviceBox)
                                     for (int i = 0; i < inputs->getNumItems(); ++i)
                                         if (inputs->getItemText (i) == text)
                                             inputs->setSelectedId (inputs->getItemId (i), juce::sendNotificationSync);
                                 // JUCE's device manager posts its change messages instead of
                                 // delivering them at once. Without this wait the next picture
                                 // could show the section before it has reacted.
                                 juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                             };
                             // Compared as a whole string, so it must equal the list's entry for
                             // no device to the character.
                             choose ("<< none >>");
                             context.write ("device_section_noinput", section);
                             choose (korvane::test::FakeAudioDeviceType::deviceName);
                             context.write ("device_section_inputback", section);
                         });
}

const ScreenshotRegistration midiOutput ("midioutput",
                                         [] (ScreenshotContext& context)
                                         {
                                             withShotAudioSystem (
                                                 context,
                                                 [&] (KorvaneInterface& controller, JuceAudioSystem&)
                                                 {
                                                     MIDIOutputComponent section (nullptr, controller);
                                                     section.setSize (315, 78);
                                                     context.write ("midi_output_section", section);
                                                     auto& list = requireControl<KVList> (section, "outputRoute");
                                                     // The synchronous notification runs the box's
                                                     // listeners before the call returns, so the second
                                                     // picture shows the same section after it has
                                                     // handled the choice.
                                                     list.comboBox->setSelectedId (4, juce::sendNotificationSync);
                                                     context.write ("midi_output_section_device", section);
                                                 });
                                         });

const ScreenshotRegistration devices ("devices",
                                      [] (ScreenshotContext& context)
                                      {
                                          shootDevices (context, "device_section", 44100.0, 256);
                                          shootDevices (context, "device_section_warnings", 96000.0, 1024);
                                          // The buffer size 0 is not used: a rate of 0 skips the
                                          // call that would open a device with it.
                                          shootDevices (context, "device_section_offline", 0.0, 0);
                                          shootInputGoingAndComing (context);
                                      });
} // namespace
