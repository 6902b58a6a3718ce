/*
 * Runs the script open in the editor as a live machine in the first MIDI Machine slot. The base
 * page calls applyScript, which compiles the file, puts the result into the slot and hands its
 * description and link back to the base for display. nextPrintLine then takes printed lines from
 * that same compiled machine. Closing goes through leave, reached from parentHierarchyChanged or
 * the destructor, whichever comes first.
 */
#include "pages/scripting/MidiMachineMode.h"

#include "app/controller/KnownPluginLists.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ServerAddress.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginManager.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "ui/help/HelpRegistry.h"

namespace
{
/** The first MIDI Machine of the chain, where the script being edited runs. */
constexpr int editedSlot = MIDI_MACHINE_1;
} // namespace

// The first script is opened in this constructor because the base declares newScriptTemplate pure
// virtual, so it could not be called from the base's own constructor.
MidiMachineMode::MidiMachineMode (MainComponent* mainComponentToUse, KorvaneInterface& controllerToUse)
    : LuaEditorAbstractMode (mainComponentToUse, controllerToUse, UserFolderChildren::midiMachine, true)
{
    panicButton.reset (addTextButton (this, "Panic", "Send note off events for all notes", "panic"));
    // extraButtons gets a plain pointer; panicButton stays the owner.
    extraButtons.push_back (panicButton.get());
    setName ("Midi Machine");

    // Reopens "My MIDI Machine.lua" when the folder already lists it, so a new numbered copy is
    // not made each time the page opens.
    auto file = findScriptFile (juce::String (templateName) + ".lua");
    if (file == juce::File())
        file = newScriptTemplate();
    else
        scriptFileSelected (file, juce::File());

    const std::pair<int, juce::Component*> help[] = {
        {55, interfaceButton.get()}, {56, scriptButton.get()}, {57, applyButton.get()},  {58, panicButton.get()},
        {59, newButton.get()},       {60, renameButton.get()}, {61, deleteButton.get()}, {63, filesTable.get()},
        {62, editor.get()},          {64, console.get()},      {65, keyboard.get()},
    };
    for (const auto& [page, target] : help)
        registerHelp (page, target, {}, this);
}

MidiMachineMode::~MidiMachineMode()
{
    // Does nothing when parentHierarchyChanged has already left. It must run here, while this
    // class's overrides are still in force; from the base destructor they would no longer be
    // called.
    leave();
}

void MidiMachineMode::parentHierarchyChanged()
{
    LuaEditorAbstractMode::parentHierarchyChanged();
    // Taken off the main window: the page shown next is built before this one is deleted, so it must
    // find the machine already out of its slot and the lists already rescanned.
    if (getParentComponent() != nullptr)
        shown = true;
    else if (shown)
        leave();
}

void MidiMachineMode::leave()
{
    if (hasLeft)
        return;
    // Set before the work starts, so a nested call during the save or the rescan returns at once.
    hasLeft = true;

    if (selectedFile != juce::File())
        saveCurrentScript (selectedFile);
    // Cleared only after the save, which needs the path. The call below passes no previous file
    // either, as its text has just been dealt with.
    selectedFile = juce::File();
    scriptFileSelected (juce::File(), juce::File());
    // Scripts added or renamed here are offered by the machine lists from now on.
    controller->getPluginLists().rescanMidiMachines();
}

juce::String MidiMachineMode::getTemplateText()
{
    // The link is pasted between Lua double quotes as it is, so the address must hold no quote or
    // backslash. Knob and List repeat the names of the two variables set at the top; renaming one
    // means changing both places.
    const juce::String link = juce::String (ServerAddress::defaultAddress) + "/midimachines";
    return juce::String ("\r\n"
                         "my_parameter_1 = 50\r\n"
                         "my_parameter_2 = 1\r\n"
                         "\n"
                         "function OnNote(channel, pitch, velocity)\n"
                         "\t-- for any note played, send out the exact same note\n"
                         "\tNote(channel, pitch, velocity)\n"
                         "end\r\n"
                         "\n"
                         "function OnFrame(notes)\n"
                         "end\n"
                         "\n"
                         "function OnStart(info)\n"
                         "\t-- assign a description to be displayed in the header\n"
                         "\tinfo.description = \"Midi Machine can do *anything you want* as long as it's in the midi "
                         "domain\"\n"
                         "\tinfo.link = \"") +
           link +
           "\"\n"
           "\n"
           "\t-- create widgets in the user interface\n"
           "\tKnob(\"my_parameter_1\", 0, 0,100,1)\n"
           "\tList(\"my_parameter_2\",1,\"option 1\",\"option 2\",\"option 3\")\n"
           "end\n"
           "\n";
}

juce::File MidiMachineMode::findScriptFile (const juce::String& fileName) const
{
    // Looks only directly in the folder: "Helpers/My MIDI Machine.lua" does not match "My MIDI
    // Machine.lua". The answer comes from the last scan, not from the disk.
    const auto file = getFolder().getChildFile (fileName);
    return indexOfFile (file) >= 0 ? file : juce::File();
}

juce::File MidiMachineMode::newScriptTemplate()
{
    return createScriptFile (templateName, getTemplateText(), true);
}

void MidiMachineMode::scriptFilesChanged()
{
    // Not only when the page goes: the page shown after this one is built before this one is deleted.
    controller->getPluginLists().rescanMidiMachines();
}

void MidiMachineMode::applyScript (const juce::File& file, const juce::String& name, const juce::String&,
                                   const juce::String&)
{
    juce::String error;
    const auto machine = LuaMidiProcessor::create (file, getFolder(), error);
    // Assigned even when null, so a script that fails to compile also drops the one before it.
    compiled = machine.get();
    // Done before the slot receives the machine, so it already has its chosen files when it goes
    // in.
    if (machine != nullptr && controller->getEngine() != nullptr)
        machine->setChosenFiles (controller->getEngine()->getChosenControlFiles());

    if (auto* slot = controller->getPluginSlot (editedSlot))
    {
        // A failed compile empties the slot instead of leaving the previous script playing.
        if (machine != nullptr)
            slot->setProcessor (machine.get(), 0);
        else
            slot->clearProcessor();
    }

    LuaEditorAbstractMode::applyScript (file, name, machine != nullptr ? machine->getDescription() : juce::String(),
                                        machine != nullptr ? machine->getLink() : juce::String());

    replaceConsoleWith (error);
}

bool MidiMachineMode::nextPrintLine (juce::String& line)
{
    // The cast gives null when nothing is compiled, which ends in false.
    auto* machine = dynamic_cast<LuaMidiProcessor*> (compiled.get());
    return machine != nullptr && machine->popPrintLine (line);
}

void MidiMachineMode::buttonClicked (juce::Button* button)
{
    LuaEditorAbstractMode::buttonClicked (button);
    if (button == panicButton.get())
        controller->panic();
}

void MidiMachineMode::showHelp()
{
    // The synchronous notification lets the switch to the Script view finish before the help pages
    // open, since the editor and console they point at belong to that view.
    scriptButton->setToggleState (true, juce::sendNotificationSync);
    showHelpPages ("MIDI Machine, Interactive Help Pages", {55, 56, 57, 58, 59, 60, 61, 63, 62, 64, 65});
}
