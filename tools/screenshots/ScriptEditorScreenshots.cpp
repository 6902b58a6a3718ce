// The MIDI Machine script editor page at the main window's page size: with the new-script template
// open, with a script's printed lines in the console, with a syntax error, and in the Interface view.

#include "pages/scripting/MidiMachineMode.h"
#include "tools/screenshots/ShotController.h"

namespace
{
/** Writes text as the script that is open and applies it, then lets the console take its lines. */
void applyText (MidiMachineMode& page, const juce::String& text)
{
    requireControl<juce::CodeEditorComponent> (page, "editor").getDocument().replaceAllContent (text);
    page.buttonClicked (&requireControl<juce::TextButton> (page, "apply"));
    page.timerCallback();
    // The code editor re-reads its document on the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

const ScreenshotRegistration scriptEditor (
    "scripteditor",
    [] (ScreenshotContext& context)
    {
        withShotController (
            context,
            [&context] (KorvaneInterface& controller)
            {
                MidiMachineMode page (nullptr, controller);
                page.setSize (960, 600);
                page.timerCallback();
                context.write ("page_midi_machine_template", page);

                applyText (page, "function OnStart(info)\n"
                                 "\tinfo.description = \"Prints what it is given\"\n"
                                 "\tPrint(\"started\")\n"
                                 "end\n"
                                 "\n"
                                 "function OnNote(channel, pitch, velocity)\n"
                                 "\tPrint(\"note \" .. pitch .. \" velocity \" .. velocity)\n"
                                 "\tNote(channel, pitch, velocity)\n"
                                 "end\n");
                for (const auto* line : {"note 60 velocity 63", "note 64 velocity 63", "note 67 velocity 63"})
                    page.addConsoleLine (line);
                page.timerCallback();
                context.write ("page_midi_machine_console", page);

                applyText (page, "function OnNote(channel, pitch, velocity)\n"
                                 "\tNote(channel, pitch + 12 velocity)\n"
                                 "end\n");
                context.write ("page_midi_machine_syntax_error", page);

                applyText (page, MidiMachineMode::getTemplateText());
                requireControl<juce::TextButton> (page, "interface").setToggleState (true, juce::sendNotificationSync);
                context.write ("page_midi_machine_interface", page);
            });
    });
} // namespace
