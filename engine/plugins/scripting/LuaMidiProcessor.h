#pragma once

#include "engine/plugins/VSTHostProcessor.h"
#include "engine/plugins/scripting/ChosenControlFiles.h"
#include "engine/plugins/scripting/LuaAPI.h"
#include "recognition/tracking/NoteTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** A MIDI Machine: a processor that runs one Lua script on a player's MIDI stream.

    Each block (processMidi) offers every incoming note, pitch-bend and controller message to the
    script's OnNote, OnBend and OnControl, or to the default handling where the script lacks one; the
    resulting notes are followed by the machine's own note tracker, which the script's OnFrame sees once
    per block; then the tracked notes leave the machine as note-offs, note-ons and the note-data message
    (frameToMidi), each note on its own channel, followed by the controller and pitch-wheel messages that
    the script and the default handling produced. A note-on for a note already sounding on its channel
    (a note sent twice, or sent again with a delay) starts it again: a note-off, when the note had
    already left, and a new note-on. Everything leaves at sample position 0, except a
    pitch-wheel message that the default handling passed on while it was marked as made by no script
    (PassedOnWheel): it keeps that mark, so the player removes it after the machines.

    The controls the script declares in OnStart (Knob, List, Text, File) are the processor's parameters,
    in the order declared; each reads and writes the script global of its name. The processor's state
    holds the script's path and every control's value or text.

    Make one with create() on the message thread, and hand the audio thread an output buffer with room
    for outputBufferBytes, so that a block allocates nothing outside Lua:

    @code
    juce::String error;
    if (auto machine = LuaMidiProcessor::create (scriptFile, midiMachineFolder, error))
        slot.setProcessor (machine, pitchBendRange);
    @endcode
*/
class LuaMidiProcessor : public VSTHostProcessor, public LuaAPI::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LuaMidiProcessor>;

    //==============================================================================
    /** A control declared by the script; its name is the name of the script global it controls. */
    class Widget
    {
    public:
        Widget (const std::string& name, int group);
        virtual ~Widget();

        /** One of Parameterized::ParameterType: 0 numeric, 1 text, 2 file. */
        virtual int getType() const = 0;
        /** The range of the control's number; 0, 0, 0 for the controls that hold no number. */
        virtual void getRange (double& min, double& max, double& step) const;

        const std::string name;
        const std::int32_t group;

    private:
        JUCE_DECLARE_NON_COPYABLE (Widget)
    };

    /** A number between min and max in steps of step (Knob). */
    class Knob : public Widget
    {
    public:
        Knob (const std::string& name, int group, double min, double max, double step);
        int getType() const override;
        void getRange (double& min, double& max, double& step) const override;

        const double min, max, step;
    };

    /** A choice of items, its global counting them from 1 (List). */
    class List : public Widget
    {
    public:
        List (const std::string& name, int group, const std::vector<std::string>& items);
        int getType() const override;
        /** 1 to the number of items, in steps of 1. */
        void getRange (double& min, double& max, double& step) const override;

        const std::vector<std::string> items;
    };

    /** A text shown to the user (Text); its name is the text, and it controls nothing. */
    class TextWidget : public Widget
    {
    public:
        TextWidget (const std::string& text, int group);
        int getType() const override;
    };

    /** A file chosen by the user (File); its global holds the file's path. */
    class FileWidget : public Widget
    {
    public:
        FileWidget (const std::string& name, int group);
        int getType() const override;
    };

    //==============================================================================
    /** The most bytes one processMidi adds to its output buffer: what a block holds (MidiBlock drops and
        counts the rest). */
    static constexpr std::size_t outputBufferBytes = (std::size_t) MidiBlock::roomBytes;

    /** Loads a script file (ending in ".lua") from a MIDI Machine folder and delivers its OnStart, where
        it declares its controls. Null, with error left as it was, for a file whose name does not end in
        ".lua". A script that fails to load, or a file that does not exist, still gives a processor,
        whose callbacks never run (its notes pass through), with the Lua message or the missing path in
        error. Message thread. */
    static Ptr create (const juce::File& script, const juce::File& folder, juce::String& error);

    /** Delivers OnEnd, then releases the script. */
    ~LuaMidiProcessor() override;

    //==============================================================================
    /** Takes the oldest waiting line that the script printed (or an error) into out; false when none
        waits. Message thread. */
    bool popPrintLine (juce::String& out);

    /** The script's path inside its folder without ".lua", e.g. "Helpers/Chords". */
    virtual juce::String getRelativeName();

    /** The folders from which a file control may read files; at first the user folder that holds the
        MIDI Machine folder. Message thread. */
    void setFileFolders (const juce::Array<juce::File>& folders);
    const juce::Array<juce::File>& getFileFolders() const noexcept { return fileFolders; }
    /** The files the user picked for file controls, which a saved state may name wherever they lie; the
        user's picks are added to it. Null: none. Message thread. */
    void setChosenFiles (std::shared_ptr<ChosenControlFiles> files) { chosenFiles = std::move (files); }

    /** Why the last setState restored nothing or only part of its data; empty when it was read whole. */
    juce::String getStateError() const override { return stateError; }

    const juce::File& getScriptFile() const noexcept { return scriptFile; }
    /** What OnStart put into info.link; empty otherwise. */
    const juce::String& getLink() const noexcept { return link; }
    int getNumWidgets() const noexcept { return widgets.size(); }
    /** The widget behind parameter index, or null past the last. */
    const Widget* getWidget (int index) const noexcept { return widgets[index]; }
    /** The script's binding, for tests and the script editor. */
    LuaAPI& getScript() noexcept { return *api; }

    //==============================================================================
    /** The script's file name without extension. */
    juce::String getName() override;
    /** What OnStart put into info.description; empty otherwise. */
    juce::String getDescription() override;

    /** Appends every widget of group groupIndex; false when there is none. */
    bool getParameterGroup (int groupIndex, std::vector<int>& out) override;
    void getParameterNames (juce::StringArray& out) override;
    /** The widget's name; empty past the last widget. */
    juce::String getParameterName (int index) override;
    /** The number the widget's global holds (0 when it holds none). */
    double getParameterValue (int index) override;
    int getParameterType (int index) override;
    void getParameterRange (int index, double& min, double& max, double& step) override;
    /** A file's path, a text widget's text, a list's selected item, a knob's number as text. */
    juce::String getParameterText (int index) override;
    juce::String getParameterLabel (int index) override;
    void setParameterValue (int index, double value) override;
    /** Sets the widget's global to the text; when the text is the absolute path of a file inside the file
        folders, or of one of the chosen files, the script's OnFileLoaded gets its lines first (while the
        global still holds its old value). Any other file, or one too large, is not read, and a line in
        the print queue says why. */
    void setParameterText (int index, const juce::String& text) override;
    /** As setParameterText, but a file the user picked is read wherever it lies (within the size cap),
        and remembered in the chosen files. */
    void setParameterTextByUser (int index, const juce::String& text) override;

    /** "filename", the script's path, and, when it has controls, "parameters" followed by each control's
        name and value ("#" and its name, then its text, for a file control). */
    void getState (juce::MemoryBlock& out) override;
    /** Restores what getState wrote into the controls of the same names; a malformed or truncated state
        restores what comes before the fault and leaves the reason in getStateError and the print queue. */
    void setState (const void* data, int size) override;

    //==============================================================================
    /** One block of the MIDI Machine, on the audio thread; blockMs is the block's length, of which the
        script's callbacks together may run LuaAPI::shareOfBlock of it. out needs room for outputBufferBytes. */
    void processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs) override;
    void handleNote (int channel, int note, juce::uint8 velocity, juce::MidiBuffer& out) override;
    void handlePitchBend (int channel, double semitones, juce::MidiBuffer& out) override;
    void handleController (int channel, int controller, int value, juce::MidiBuffer& out) override;

    //==============================================================================
    void addKnob (const std::string& name, double min, double max, double step, int group) override;
    void addList (const std::string& name, int group, const std::vector<std::string>& items) override;
    void addTextWidget (const std::string& text, int group) override;
    void addFileWidget (const std::string& name, int group) override;

private:
    LuaMidiProcessor (const juce::File& script, const juce::File& folder, juce::String& error);

    juce::String nameOf (int index) const;
    void setFileText (int index, const juce::String& text, bool pickedByUser);
    void followNotes (const juce::MidiBuffer& midi) noexcept;
    /** Ends every note the script left sounding when it was stopped in this block. */
    void endNotesOfStoppedScript() noexcept;
    void reportStateError (const juce::String& text);

    juce::File scriptFile;
    juce::File folder;
    juce::String relativeName;
    NoteTracker tracker;
    double elapsedMs = 0.0;
    std::unique_ptr<LuaAPI> api;
    juce::String description;
    juce::String link;
    juce::OwnedArray<Widget> widgets;

    // The channel of each pitch in the tracker's endedPitches, so its note-off leaves on its own channel.
    std::int32_t endedChannels[NoteTracker::maxEndedPitches] = {};
    // Sized on the message thread, so a block allocates nothing.
    juce::MidiBuffer scriptOutput; // what the handlers make of the block's input; a whole block's room
    MidiBlock::Sorter sorter;      // for scriptOutput and the output
    juce::MidiBuffer frameOutput;  // what OnFrame sends, with the delayed messages that fell due
    juce::Array<juce::File> fileFolders;
    std::shared_ptr<ChosenControlFiles> chosenFiles;
    juce::String stateError;
    bool declaringWidgets = false; // only while create delivers OnStart
    int incomingWheelPosition = 0; // the position of the message processMidi is handling
    // Whether the script was stopped before the block under way, and the notes (channel, pitch) the
    // block passed on unchanged once it was stopped in it.
    bool stoppedBeforeBlock = false;
    std::array<std::pair<int, int>, 128> passedSinceStop{};
    int numPassedSinceStop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaMidiProcessor)
};
