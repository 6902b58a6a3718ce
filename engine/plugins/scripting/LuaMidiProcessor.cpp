#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include "engine/files/UnicodeText.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"
#include "engine/processors/PassedOnWheel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// What a MIDI Machine's notes leave with: the gain is 1, the tone weight 1 and the curve linear, so a
// note leaves with the velocity of its note-on.
const TuningRecord machineTuning;
constexpr VelocitySettings machineVelocity{1.0f, 0.5f, 0};

bool isControllerOrPitchWheel (const juce::uint8* data, int numBytes) noexcept
{
    const int status = data[0] & 0xf0;
    return numBytes == 3 && (status == 0xb0 || status == 0xe0);
}

/** Reads one zero-terminated UTF-8 text; false when the data ends before its zero byte or the bytes are
    not UTF-8. Never reads past the end. */
bool readText (juce::MemoryInputStream& stream, juce::String& out)
{
    const auto* start = static_cast<const char*> (stream.getData()) + stream.getPosition();
    const auto remaining = (std::size_t) stream.getNumBytesRemaining();
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, remaining));
    if (zero == nullptr)
        return false;

    const auto length = (int) (zero - start);
    if (! juce::CharPointer_UTF8::isValidString (start, length))
        return false;

    out = UnicodeText::fromUtf8 (start, (std::size_t) length);
    stream.skipNextBytes (length + 1);
    return true;
}
} // namespace

//==============================================================================
LuaMidiProcessor::Widget::Widget (const std::string& widgetName, int widgetGroup)
    : name (widgetName)
    , group (widgetGroup)
{
}

LuaMidiProcessor::Widget::~Widget() = default;

void LuaMidiProcessor::Widget::getRange (double& minimum, double& maximum, double& interval) const
{
    minimum = maximum = interval = 0.0;
}

LuaMidiProcessor::Knob::Knob (const std::string& knobName, int knobGroup, double minimum, double maximum,
                              double interval)
    : Widget (knobName, knobGroup)
    , min (minimum)
    , max (maximum)
    , step (interval)
{
}

int LuaMidiProcessor::Knob::getType() const
{
    return Parameterized::numericParameter;
}

void LuaMidiProcessor::Knob::getRange (double& minimum, double& maximum, double& interval) const
{
    minimum = min;
    maximum = max;
    interval = step;
}

LuaMidiProcessor::List::List (const std::string& listName, int listGroup, const std::vector<std::string>& listItems)
    : Widget (listName, listGroup)
    , items (listItems)
{
}

int LuaMidiProcessor::List::getType() const
{
    return Parameterized::numericParameter;
}

void LuaMidiProcessor::List::getRange (double& minimum, double& maximum, double& interval) const
{
    minimum = 1.0;
    maximum = (double) items.size();
    interval = 1.0;
}

LuaMidiProcessor::TextWidget::TextWidget (const std::string& text, int textGroup)
    : Widget (text, textGroup)
{
}

int LuaMidiProcessor::TextWidget::getType() const
{
    return Parameterized::textParameter;
}

LuaMidiProcessor::FileWidget::FileWidget (const std::string& fileName, int fileGroup)
    : Widget (fileName, fileGroup)
{
}

int LuaMidiProcessor::FileWidget::getType() const
{
    return Parameterized::fileParameter;
}

//==============================================================================
LuaMidiProcessor::Ptr LuaMidiProcessor::create (const juce::File& script, const juce::File& folder, juce::String& error)
{
    // Not a script: no processor and no text; the factory refuses such a description with its own text
    // before it gets here.
    if (! script.hasFileExtension ("lua"))
        return nullptr;

    juce::String loadError;
    Ptr processor (new LuaMidiProcessor (script, folder, loadError));

    // The binding runs a missing file as an empty script; a machine that silently does nothing would
    // hide a script that was moved or deleted since the patch was saved.
    if (loadError.isEmpty() && ! script.existsAsFile())
        loadError = "The MIDI Machine script " + script.getFullPathName() + " does not exist";
    if (loadError.isNotEmpty())
        error = loadError;

    // The controls are fixed from here on: both threads read the widget list without a lock.
    processor->declaringWidgets = true;
    processor->api->callOnStart (processor->elapsedMs, processor->description, processor->link);
    processor->declaringWidgets = false;

    // Before anyone sees the instance: its parameter list is fixed from here on, like the widgets.
    auto& instance = static_cast<MidiMachinePluginInstance&> (processor->getInstance());
    instance.setParameterTable (*processor, processor->widgets.size());
    return processor;
}

LuaMidiProcessor::LuaMidiProcessor (const juce::File& script, const juce::File& folderIn, juce::String& error)
    : VSTHostProcessor (std::make_unique<MidiMachinePluginInstance> (script), builtInInstrumentKind)
    , scriptFile (script)
    , folder (folderIn)
    , relativeName (script.getRelativePathFrom (folderIn).dropLastCharacters (4))
{
    MidiBlock::prepare (scriptOutput);
    frameOutput.ensureSize (LuaAPI::outputBufferBytes);
    fileFolders.add (folder.getParentDirectory());

    api = std::make_unique<LuaAPI> (scriptFile, folder, error);
    api->addListener (this);
}

LuaMidiProcessor::~LuaMidiProcessor()
{
    api->callOnEnd (elapsedMs);
}

//==============================================================================
bool LuaMidiProcessor::popPrintLine (juce::String& out)
{
    return api->popPrintLine (out);
}

juce::String LuaMidiProcessor::getRelativeName()
{
    return relativeName;
}

void LuaMidiProcessor::setFileFolders (const juce::Array<juce::File>& folders)
{
    fileFolders = folders;
}

juce::String LuaMidiProcessor::getName()
{
    return scriptFile.getFileNameWithoutExtension();
}

juce::String LuaMidiProcessor::getDescription()
{
    return description;
}

//==============================================================================
juce::String LuaMidiProcessor::nameOf (int index) const
{
    if (const auto* widget = widgets[index])
        return UnicodeText::fromUtf8 (widget->name.data(), widget->name.size());
    return {};
}

bool LuaMidiProcessor::getParameterGroup (int groupIndex, std::vector<int>& out)
{
    bool found = false;
    for (int i = 0; i < widgets.size(); ++i)
    {
        if (widgets.getUnchecked (i)->group == groupIndex)
        {
            out.push_back (i);
            found = true;
        }
    }
    return found;
}

void LuaMidiProcessor::getParameterNames (juce::StringArray& out)
{
    for (int i = 0; i < widgets.size(); ++i)
        out.add (nameOf (i));
}

juce::String LuaMidiProcessor::getParameterName (int index)
{
    return nameOf (index);
}

double LuaMidiProcessor::getParameterValue (int index)
{
    return api->getGlobalNumber (nameOf (index));
}

int LuaMidiProcessor::getParameterType (int index)
{
    if (const auto* widget = widgets[index])
        return widget->getType();
    return numericParameter;
}

void LuaMidiProcessor::getParameterRange (int index, double& min, double& max, double& step)
{
    if (const auto* widget = widgets[index])
        widget->getRange (min, max, step);
    else
        min = max = step = 0.0;
}

juce::String LuaMidiProcessor::getParameterText (int index)
{
    const auto* widget = widgets[index];
    if (widget == nullptr)
        return {};

    switch (widget->getType())
    {
    case fileParameter:
        return api->getGlobalText (nameOf (index));
    case textParameter:
        return nameOf (index);
    default:
        break;
    }

    const double value = getParameterValue (index);
    if (const auto* list = dynamic_cast<const List*> (widget))
    {
        const double item = std::floor (value + 0.5);
        if (item >= 1.0 && item <= (double) list->items.size())
        {
            const auto& text = list->items[(std::size_t) item - 1];
            return UnicodeText::fromUtf8 (text.data(), text.size());
        }
    }
    return juce::String (value);
}

juce::String LuaMidiProcessor::getParameterLabel (int)
{
    return {};
}

void LuaMidiProcessor::setParameterValue (int index, double value)
{
    api->setGlobalNumber (nameOf (index), value);
}

void LuaMidiProcessor::setParameterText (int index, const juce::String& text)
{
    setFileText (index, text, false);
}

void LuaMidiProcessor::setParameterTextByUser (int index, const juce::String& text)
{
    setFileText (index, text, true);
}

void LuaMidiProcessor::setFileText (int index, const juce::String& text, bool pickedByUser)
{
    const auto name = nameOf (index);

    if (juce::File::isAbsolutePath (text) && juce::File (text).existsAsFile())
    {
        const juce::File file (text);
        // A path from a saved state may come from anyone's patch: it is read only inside the user's
        // folders, or when the user once picked that very file. What the user picks now is their choice.
        const bool chosen = pickedByUser || (chosenFiles != nullptr && chosenFiles->contains (file));
        const auto folders = chosen ? juce::Array<juce::File>{juce::File ("/")} : fileFolders;
        juce::StringArray lines;
        juce::String error;
        if (LuaAPI::readControlFile (file, folders, lines, error))
        {
            if (pickedByUser && chosenFiles != nullptr)
                chosenFiles->add (file);
            api->callOnFileLoaded (name, lines);
        }
        else
            api->addPrintLine (("The file was not read: " + error).toRawUTF8());
    }

    api->setGlobalText (name, text);
}

//==============================================================================
void LuaMidiProcessor::getState (juce::MemoryBlock& out)
{
    const auto path = scriptFile.getFullPathName();
    if (path.isEmpty())
        return;

    juce::MemoryOutputStream stream (out, false);
    stream.writeString ("filename");
    stream.writeString (path);

    // A reader ends at an empty name, so a control without a name (a text without text) is left out
    // rather than ending the list early and losing the controls after it.
    const auto named = [this] (int i) { return ! widgets.getUnchecked (i)->name.empty(); };
    bool wroteHeader = false;

    for (int i = 0; i < widgets.size(); ++i)
    {
        if (! named (i))
            continue;

        if (! wroteHeader)
        {
            stream.writeString ("parameters");
            wroteHeader = true;
        }

        if (widgets.getUnchecked (i)->getType() == fileParameter)
        {
            stream.writeString ("#" + nameOf (i));
            stream.writeString (getParameterText (i));
        }
        else
        {
            stream.writeString (nameOf (i));
            stream.writeDouble (getParameterValue (i));
        }
    }
}

void LuaMidiProcessor::setState (const void* data, int size)
{
    stateError.clear();
    if (data == nullptr || size <= 0)
        return;

    juce::MemoryInputStream stream (data, (std::size_t) size, false);
    const auto notAState = [this]
    { reportStateError ("The saved state of " + getName() + " is not a MIDI Machine state"); };
    const auto cutShort = [this]
    {
        reportStateError ("The saved state of " + getName() +
                          " is cut short or damaged; the controls after that point keep their values");
    };

    juce::String text;
    // The path is read over: the processor keeps the script it was made for.
    if (! readText (stream, text) || text != "filename" || ! readText (stream, text))
        return notAState();

    if (stream.isExhausted())
        return; // a machine without controls

    if (! readText (stream, text) || text != "parameters")
        return notAState();

    juce::StringArray names;
    getParameterNames (names);

    while (! stream.isExhausted())
    {
        juce::String name;
        if (! readText (stream, name))
            return cutShort();
        if (name.isEmpty())
            break;

        if (name.startsWithChar ('#'))
        {
            juce::String value;
            if (! readText (stream, value))
                return cutShort();
            if (const int i = names.indexOf (name.substring (1)); i >= 0)
                setParameterText (i, value);
        }
        else
        {
            if (stream.getNumBytesRemaining() < (juce::int64) sizeof (double))
                return cutShort();
            const double value = stream.readDouble();
            if (const int i = names.indexOf (name); i >= 0)
                setParameterValue (i, value);
        }
    }
}

void LuaMidiProcessor::reportStateError (const juce::String& text)
{
    stateError = text;
    api->addPrintLine (text.toRawUTF8());
}

//==============================================================================
void LuaMidiProcessor::followNotes (const juce::MidiBuffer& midi) noexcept
{
    // What NoteTracker::applyMidi does, message by message, so that the channel of every note it ends is
    // known (a note-off ends only a note of its own channel), and with repeats restarted here (below).
    for (const auto event : midi)
        tracker.applyBend (event.data, event.numBytes);

    for (const auto event : midi)
    {
        const int channel = (event.data[0] & 0x0f) + 1;
        const auto numEnded = tracker.endedPitches.size();

        // A note-on for a note that sounds on its channel starts it again, and the new start is
        // announced: the tracker's own restart keeps the note's age, so neither a note-on sent twice in
        // a block nor a delayed one that repeats a sounding note would ever leave. A note announced in
        // an earlier block ends first; one that started in this block has not left yet.
        if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
        {
            const int pitch = event.data[1];
            const auto* sounding = tracker.findNote (pitch);
            if (sounding != nullptr && sounding->channel == channel)
            {
                const bool announced = sounding->frames > 0;
                tracker.endNote (channel, pitch);
                if (announced)
                    tracker.endedPitches.push_back (pitch);
            }
        }

        tracker.applyNoteMessage (event.data, event.numBytes, false);
        if (tracker.endedPitches.size() > numEnded)
            endedChannels[numEnded] = channel;
    }
}

void LuaMidiProcessor::processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs)
{
    elapsedMs += blockMs;
    // Every callback of this block draws on the machine's share of it.
    api->beginBlock (blockMs);
    stoppedBeforeBlock = api->isStopped();
    numPassedSinceStop = 0;

    scriptOutput.clear();
    // The handlers write through MidiBlock, which drops and counts what a full block cannot take; every
    // handler still runs, so the script sees the whole block (its note-offs above all).
    const auto droppedBefore = MidiBlock::getNumDropped (MidiBlock::DropPlace::block);
    for (const auto event : in)
    {
        // A long message (the note-data message) would make a juce::MidiMessage allocate: it is copied as
        // bytes, as the default walk passes on every message that is not a note, bend or controller.
        if (event.numBytes > 3)
        {
            MidiBlock::append (scriptOutput, event.data, event.numBytes, 0);
            continue;
        }
        // The default bend handler keeps the wheel's mark: a wheel no script made stays unmade by one.
        incomingWheelPosition = event.samplePosition;
        handleMidiMessage (juce::MidiMessage (event.data, event.numBytes), scriptOutput);
        incomingWheelPosition = 0;
    }

    if (MidiBlock::getNumDropped (MidiBlock::DropPlace::block) != droppedBefore)
        api->addPrintLine ("The MIDI Machine got more MIDI in one block than it can hold; the rest of the "
                           "block was dropped.");

    // The handlers appended wheels passed on at their mark, the rest at 0: in time order once.
    sorter.sort (scriptOutput);

    tracker.endedPitches.clear();
    std::fill (std::begin (tracker.channelBend), std::end (tracker.channelBend), 0.0f);
    followNotes (scriptOutput);

    frameOutput.clear();
    api->callOnFrame (elapsedMs, blockMs, tracker, frameOutput);
    followNotes (frameOutput);
    if (! stoppedBeforeBlock && api->isStopped())
        endNotesOfStoppedScript();
    tracker.advanceFrame (blockMs);

    frameToMidiOnNoteChannels (tracker, endedChannels, out, machineTuning, machineVelocity);

    // Controllers and bends go on after the notes, so the next machine and the instrument get them too;
    // a wheel passed on by the default handler keeps its mark.
    for (const auto* produced : {&scriptOutput, &frameOutput})
        for (const auto event : *produced)
            if (isControllerOrPitchWheel (event.data, event.numBytes))
                MidiBlock::append (out, event.data, event.numBytes,
                                   PassedOnWheel::isPassedOn (event) ? PassedOnWheel::passedOnWheelPosition : 0);
    sorter.sort (out);
}

void LuaMidiProcessor::endNotesOfStoppedScript() noexcept
{
    // Only the notes passed on unchanged since the stop are the player's; every other note sounding was
    // the script's, and nothing would end it now. One announced in an earlier block leaves with a
    // note-off; one started in this block was never announced and just goes.
    const auto wasPassedOn = [this] (const FrameNote& n)
    {
        return std::any_of (passedSinceStop.begin(), passedSinceStop.begin() + numPassedSinceStop,
                            [&n] (const auto& p) { return p.first == n.channel && p.second == n.pitch; });
    };

    for (std::size_t i = tracker.notes.size(); i-- > 0;)
    {
        const auto note = tracker.notes[i];
        if (wasPassedOn (note))
            continue;
        if (note.frames > 0 && tracker.endedPitches.size() < (std::size_t) NoteTracker::maxEndedPitches)
        {
            endedChannels[tracker.endedPitches.size()] = note.channel;
            tracker.endedPitches.push_back (note.pitch);
        }
        tracker.endNote (note.channel, note.pitch);
    }
}

void LuaMidiProcessor::handleNote (int channel, int note, juce::uint8 velocity, juce::MidiBuffer& out)
{
    if (api->callOnNote (elapsedMs, channel, note, velocity, out))
        return;

    VSTHostProcessor::handleNote (channel, note, velocity, out);
    if (! stoppedBeforeBlock && api->isStopped() && velocity > 0 && numPassedSinceStop < (int) passedSinceStop.size())
        passedSinceStop[(std::size_t) numPassedSinceStop++] = {channel, note};
}

void LuaMidiProcessor::handlePitchBend (int channel, double semitones, juce::MidiBuffer& out)
{
    if (! api->callOnBend (elapsedMs, channel, semitones, out))
        MidiBlock::append (out, juce::MidiMessage::pitchWheel (channel, pitchWheelValueForSemitones (semitones)),
                           incomingWheelPosition == PassedOnWheel::passedOnWheelPosition ? incomingWheelPosition : 0);
}

void LuaMidiProcessor::handleController (int channel, int controller, int value, juce::MidiBuffer& out)
{
    if (! api->callOnControl (elapsedMs, channel, controller, value, out))
        VSTHostProcessor::handleController (channel, controller, value, out);
}

//==============================================================================
void LuaMidiProcessor::addKnob (const std::string& name, double min, double max, double step, int group)
{
    if (declaringWidgets)
        widgets.add (new Knob (name, group, min, max, step));
}

void LuaMidiProcessor::addList (const std::string& name, int group, const std::vector<std::string>& items)
{
    if (declaringWidgets)
        widgets.add (new List (name, group, items));
}

void LuaMidiProcessor::addTextWidget (const std::string& text, int group)
{
    if (declaringWidgets)
        widgets.add (new TextWidget (text, group));
}

void LuaMidiProcessor::addFileWidget (const std::string& name, int group)
{
    if (declaringWidgets)
        widgets.add (new FileWidget (name, group));
}
