// The plug-in slot sections (instrument, guitar and reverb outputs, MIDI Machines) and the generic
// editor page of each built-in synthesizer, of a MIDI Machine with a text, a file and a knob, and of a
// hosted LADSPA plug-in with an LV2 twin, which has no window of its own.

#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/ProcessorFactory.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "pages/sections/OutputSections.h"
#include "support/engine/TestPluginInstances.h"
#include "tools/screenshots/ShotController.h"

namespace
{
/** Loads the first entry of the kind's list named name into the slot; false when there is none. */
bool loadIntoSlot (KorvaneInterface& controller, int kind, int slot, const juce::String& name)
{
    for (const auto& description : controller.getPluginList (kind).getTypes())
        if (description.name == name)
            return loadPluginIntoSlot (*controller.getPluginSlot (slot), *controller.getEngine(), description, {}, 0)
                .isEmpty();
    return false;
}

/** The section at the Advanced page's column width (315), as tall as its rows need. */
void writeSection (ScreenshotContext& context, const juce::String& name, juce::Component& section, int height)
{
    section.setSize (315, height);
    context.write (name, section);
}

/** page painted on the card grey. */
void writePage (ScreenshotContext& context, const juce::String& shotName, AudioProcessorEditorMode2& page)
{
    page.resized();
    if (context.inspect)
        context.inspect (shotName, page);
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (200, 200, 200));
        page.paintEntireComponent (g, true);
    }
    context.write (shotName, image);
}

/** The editor page of the first processor of the kind's list named name, on the card grey. */
void writeEditor (ScreenshotContext& context, KorvaneInterface& controller, int kind, const juce::String& name,
                  int width, const juce::String& shotName)
{
    for (const auto& description : controller.getPluginList (kind).getTypes())
    {
        if (description.name != name)
            continue;
        juce::String error;
        const auto processor = createProcessor (*controller.getEngine(), description, error);
        if (processor == nullptr)
        {
            ++context.numFailed;
            return;
        }
        AudioProcessorEditorMode2 page (nullptr, controller, processor, width);
        writePage (context, shotName, page);
        return;
    }
    ++context.numFailed;
}

const ScreenshotRegistration
    outputSections ("outputsections",
                    [] (ScreenshotContext& context)
                    {
                        withShotController (context,
                                            [&context] (KorvaneInterface& controller)
                                            {
                                                loadIntoSlot (controller, KorvaneInterface::instrumentPlugins,
                                                              INSTRUMENT, "mda JX10");
                                                controller.setInstrumentGain (0.6f);
                                                InstrumentOutputComponent instrument (nullptr, controller);
                                                requireControl<KVMeterSlider> (instrument, "meter").setLevel (0.45f);
                                                writeSection (context, "section_instrument_output", instrument, 105);

                                                EffectOutputComponent guitar (nullptr, controller);
                                                writeSection (context, "section_guitar_output", guitar, 131);

                                                MasterOutputComponent reverb (nullptr, controller);
                                                writeSection (context, "section_reverb", reverb, 79);
                                            });
                    });

const ScreenshotRegistration midiMachines ("midimachines",
                                           [] (ScreenshotContext& context)
                                           {
                                               withShotController (
                                                   context,
                                                   [&context] (KorvaneInterface& controller)
                                                   {
                                                       controller.getPluginLists().rescanMidiMachines();
                                                       loadIntoSlot (controller, KorvaneInterface::midiMachinePlugins,
                                                                     MIDI_MACHINE_2, "Arpeggiator");
                                                       MIDIMachineComponent section (nullptr, controller);
                                                       writeSection (context, "section_midi_machines", section, 131);
                                                   });
                                           });

const ScreenshotRegistration genericEditor (
    "genericeditor",
    [] (ScreenshotContext& context)
    {
        withShotController (
            context,
            [&context] (KorvaneInterface& controller)
            {
                for (const auto& description :
                     controller.getPluginList (KorvaneInterface::instrumentPlugins).getTypes())
                    writeEditor (context, controller, KorvaneInterface::instrumentPlugins, description.name, 900,
                                 "editor_" + description.name.replaceCharacter (' ', '_'));

                controller.getPluginLists().rescanMidiMachines();
                writeEditor (context, controller, KorvaneInterface::midiMachinePlugins, "Microtonal", 500,
                             "editor_midi_machine_microtonal");

                // The card a hosted plug-in without a window of its own gets, as its slot
                // opens it: titled with the name its list shows.
                auto allpass = VSTHostProcessor::create (std::make_unique<korvane::test::CodeNamedLadspaInstance>(),
                                                         VSTHostProcessor::hostedPluginKind);
                auto twin = allpass->getPluginDescription();
                twin.pluginFormatName = "LV2";
                twin.fileOrIdentifier = "http://example.org/plugins/allpass_c";
                auto& effects = controller.getPluginList (KorvaneInterface::effectPlugins);
                effects.add (allpass->getPluginDescription());
                effects.add (twin);
                controller.getPluginSlot (EFFECT)->setProcessor (allpass, 12);
                AudioProcessorEditorMode2 page (nullptr, controller, allpass, 900, 0,
                                                controller.getListedSlotName (EFFECT));
                writePage (context, "editor_hosted_ladspa", page);
                controller.getPluginSlot (EFFECT)->setProcessor (nullptr, 12);
            });
    });
} // namespace
