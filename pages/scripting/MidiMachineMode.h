#pragma once

#include "pages/scripting/LuaEditorAbstractMode.h"

/** The MIDI Machine script editor page: the script editor over the "MidiMachine" folder, whose open
    script is compiled into the player's first MIDI Machine slot at every apply (so it is heard at
    once) and removed from it when the page closes; the console shows the running machine's printed
    lines and errors, and "Panic" ends every sounding note.

    @code
    main.showExternalPage (std::make_unique<MidiMachineMode> (main, controller));
    @endcode
    Message thread only. */
class MidiMachineMode : public LuaEditorAbstractMode
{
public:
    MidiMachineMode (MainComponent* mainComponent, KorvaneInterface& controller);
    ~MidiMachineMode() override;

    /** The text a new MIDI Machine starts from (22 lines). */
    static juce::String getTemplateText();
    /** The name a new script is given before a free number is added. */
    static constexpr const char* templateName = "My MIDI Machine";

    /** The listed script of that name directly in the folder, or juce::File(). */
    juce::File findScriptFile (const juce::String& fileName) const;

    //==============================================================================
    void showHelp() override;
    bool hasHelp() const override { return true; }
    bool nextPrintLine (juce::String& line) override;
    void buttonClicked (juce::Button* button) override;
    void applyScript (const juce::File& file, const juce::String& name, const juce::String& description,
                      const juce::String& link) override;
    juce::File newScriptTemplate() override;
    /** Rescans the machine lists at once, so the pages built after this one offer the scripts as they are. */
    void scriptFilesChanged() override;

    void parentHierarchyChanged() override;

private:
    /** Saves the open script, empties the first machine and rescans the machine lists; once. */
    void leave();

    std::unique_ptr<juce::TextButton> panicButton;
    bool shown = false, hasLeft = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMachineMode)
};
