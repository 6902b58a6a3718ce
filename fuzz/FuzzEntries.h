// The entry functions of the fuzz targets: each takes one input of bytes from outside and must neither
// crash, hang nor read out of bounds, whatever the bytes. The libFuzzer programs under fuzz/ call them, and
// an ordinary test feeds them every saved input of tests/fixtures/fuzz/<target>/, so a fault the fuzzer
// once found stays covered by CI.
#pragma once

#include "engine/audio/WavFileOpener.h"
#include "engine/files/StructuredText.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/plugins/HostedStateCheck.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "engine/plugins/effects/ConvolverEffect.h"
#include "engine/plugins/effects/DirectEffect.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/scripting/LuaAPI.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

namespace korvane::fuzz
{

constexpr int blockSize = 64;
constexpr double sampleRate = 44100.0;

/** A folder of the fuzzing run's own in the temporary directory, removed when the program ends. */
inline const juce::File& scratchFolder()
{
    struct Folder
    {
        Folder()
        {
            file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("korvane-fuzz-" + juce::Uuid().toString());
            file.createDirectory();
        }
        ~Folder() { file.deleteRecursively(); }
        juce::File file;
    };
    static const Folder folder;
    return folder.file;
}

/** Renders one block through a processor, so that whatever a state put into it is also played. */
inline void renderBlock (VSTHostProcessor& processor)
{
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    in.clear();
    in.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (in, out, 0, (int) sampleRate, midi, nullptr, nullptr);
}

/** The instances whose saved states are restored: the four instruments and the built-in effects. The
    first input byte chooses one. */
inline std::unique_ptr<juce::AudioPluginInstance> makeInstance (std::uint8_t choice, int& kind)
{
    kind = VSTHostProcessor::builtInInstrumentKind;
    switch (choice % 6)
    {
    case 0:
        return std::make_unique<DX10Synth>();
    case 1:
        return std::make_unique<JX10Synth>();
    case 2:
        return std::make_unique<PianoSynth>();
    case 3:
        return std::make_unique<EPianoSynth>();
    case 4:
        kind = VSTHostProcessor::builtInEffectKind;
        return std::make_unique<DirectEffect>();
    default:
        kind = VSTHostProcessor::builtInEffectKind;
        return std::make_unique<ConvolverEffect> ("Cabinet", 1, 842,
                                                  scratchFolder().getChildFile (UserFolderChildren::cabinets.name));
    }
}

/** A hosted plug-in whose states are fuzzed, by the choosing byte's value past the built-ins. */
struct HostedChoice
{
    const char* format;
    const char* location;
    /** Restored only through the installed state check: a state may crash the plug-in. */
    bool needsStateCheck;
};

#ifdef KORVANE_FIXTURE_VST3
constexpr const char* fixtureVst3 = KORVANE_FIXTURE_VST3;
#else
constexpr const char* fixtureVst3 = "";
#endif

/** Debian's LADSPA amplifier, whose host once read past a short state; Debian's LV2 eg-amp and our VST3
    fixture, which crafted states crash inside lilv or overflow the heap of. */
constexpr HostedChoice hostedChoices[] = {
    {"LADSPA", "/usr/lib/ladspa/amp.so", false},
    {"LV2", "http://lv2plug.in/plugins/eg-amp", true},
    {"VST3", fixtureVst3, true},
};

inline juce::AudioPluginFormatManager& hostedFormats()
{
    static juce::AudioPluginFormatManager formats;
    if (formats.getNumFormats() == 0)
        formats.addDefaultFormats();
    return formats;
}

/** The choice's plug-in, looked up once; null where it is not installed. */
inline const juce::PluginDescription* findHostedPlugin (const HostedChoice& choice)
{
    static std::map<const HostedChoice*, std::unique_ptr<juce::PluginDescription>> found;
    if (const auto known = found.find (&choice); known != found.end())
        return known->second.get();

    auto& description = found[&choice];
    for (auto* format : hostedFormats().getFormats())
    {
        juce::OwnedArray<juce::PluginDescription> types;
        if (format->getName() == choice.format && juce::String (choice.location).isNotEmpty())
            format->findAllTypesForFile (types, choice.location);
        if (! types.isEmpty())
        {
            description = std::make_unique<juce::PluginDescription> (*types[0]);
            break;
        }
    }
    return description.get();
}

/** A built-in instance chosen by a byte; with withHosted, choices 6 to 8 pick the hosted plug-ins, whose
    description goes to hosted. Null for a hosted plug-in that is not installed, or that needs the state
    check when none is installed. */
inline VSTHostProcessor::Ptr makeProcessor (std::uint8_t choice, bool withHosted,
                                            const juce::PluginDescription** hosted = nullptr)
{
    constexpr int numBuiltIn = 6;
    constexpr int numHosted = (int) std::size (hostedChoices);
    if (withHosted && choice % (numBuiltIn + numHosted) >= numBuiltIn)
    {
        const auto& hostedChoice = hostedChoices[choice % (numBuiltIn + numHosted) - numBuiltIn];
        const auto* description = findHostedPlugin (hostedChoice);
        if (description == nullptr || (hostedChoice.needsStateCheck && HostedStateCheck::getInstalled() == nullptr))
            return nullptr;
        if (hosted != nullptr)
            *hosted = description;
        juce::String error;
        return VSTHostProcessor::createHostedPlugin (hostedFormats(), *description, sampleRate, blockSize, error);
    }

    int kind = 0;
    auto processor = VSTHostProcessor::create (makeInstance (choice, kind), kind);
    processor->prepare ((int) sampleRate, blockSize);
    return processor;
}

//==============================================================================
/** A WAV file: opened through the checked reader and read whole, a bounded number of frames at most. */
inline int wavOpener (const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    auto reader = WavFileOpener::open (std::make_unique<juce::MemoryInputStream> (data, size, false), error);
    if (reader == nullptr)
        return 0;

    const int frames = (int) juce::jmin<juce::int64> (reader->lengthInSamples, 4096);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, juce::jmax (1, frames));
    reader->read (&buffer, 0, frames, 0, true, true);
    reader->read (&buffer, 0, 1, reader->lengthInSamples - 1, true, true); // the last frame
    return 0;
}

/** The saved state of a built-in instrument or effect, as raw bytes after the choosing byte. */
inline int builtInState (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Raw bytes reach only the built-in instances: hosted ones get theirs through restoreState's checks.
    auto processor = makeProcessor (data[0], false);
    processor->setState (data + 1, (int) (size - 1));
    renderBlock (*processor);
    juce::MemoryBlock saved;
    processor->getState (saved);
    return 0;
}

/** A slot's state text as a patch file keeps it, restored as the program restores one into a built-in
    instrument or effect or a hosted plug-in, chosen by the first byte: the checksum, the base-64 form,
    for a hosted plug-in the installed state check (a child copy of the program), and then the
    instance's own restore. Without a check installed (the engine's own replay of the saved inputs) the
    LV2 and VST3 plug-ins are left out, since a state that crashes them would end the run. */
inline int hostedStateText (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const juce::PluginDescription* hosted = nullptr;
    auto processor = makeProcessor (data[0], true, &hosted);
    if (processor == nullptr)
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) (size - 1));
    if (hosted != nullptr)
        restoreCheckedState (*processor, *hosted, text);
    else
        processor->restoreState (text);
    renderBlock (*processor);
    return 0;
}

/** A MIDI Machine's saved state, restored into a machine with a knob, a list and a file control. */
inline int midiMachineState (const std::uint8_t* data, std::size_t size)
{
    static const auto script = []
    {
        auto file = scratchFolder().getChildFile (UserFolderChildren::midiMachine.name).getChildFile ("Fuzz.lua");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("level = 0.5\nmode = 1\nscala = ''\n"
                              "function OnStart () Knob ('level', 0, 1, 0.1) List ('mode', 0, 'a', 'b') "
                              "File ('scala') end\n"
                              "function OnFileLoaded (name, lines) count = #lines end\n");
        return file;
    }();

    juce::String error;
    auto machine = LuaMidiProcessor::create (script, script.getParentDirectory(), error);
    if (machine == nullptr)
        return 0;
    machine->setFileFolders ({scratchFolder()});
    machine->setState (data, (int) size);
    juce::MemoryBlock saved;
    machine->getState (saved);
    return 0;
}

/** A script text, loaded in the sandbox of a fresh binding and started. */
inline int scriptText (const std::uint8_t* data, std::size_t size)
{
    static const auto empty = []
    {
        auto file = scratchFolder().getChildFile ("Scripts").getChildFile ("Empty.lua");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("");
        return file;
    }();

    juce::String error;
    LuaAPI api (empty, empty.getParentDirectory(), error);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    if (! api.runScript (text, error))
        return 0;
    juce::String description, link;
    api.callOnStart (0.0, description, link);
    api.callOnEnd (0.0);
    return 0;
}

/** Text read as one of the kinds of structured text, chosen by the first byte: XML kinds are read into
    what the program makes of them (a patch tree, a plug-in list) and written back, which must pass the
    check again, since the program reads what it saved; update information is JSON. */
inline int structuredText (const std::uint8_t* data, std::size_t size)
{
    using StructuredText::Kind;
    if (size < 1)
        return 0;
    constexpr Kind kinds[] = {Kind::patch, Kind::settings, Kind::pluginList, Kind::scanResult, Kind::updateInformation};
    const auto kind = kinds[data[0] % 5];
    juce::String error;
    if (kind == Kind::updateInformation)
    {
        juce::var document;
        if (StructuredText::parseJson (data + 1, size - 1, kind, document, error))
            juce::JSON::toString (document);
        return 0;
    }

    const auto xml = StructuredText::parseXml (data + 1, size - 1, kind, error);
    if (xml == nullptr)
        return 0;
    if (kind == Kind::pluginList || kind == Kind::scanResult)
    {
        juce::KnownPluginList list;
        list.recreateFromXml (*xml);
        if (auto saved = list.createXml())
            saved->toString();
    }
    const auto tree = juce::ValueTree::fromXml (*xml);
    const auto written = tree.isValid() ? tree.toXmlString() : xml->toString();
    // Written out, a value may need more entities than it was read with (quotes, say); a long one of
    // them costs JUCE's parser more than the bound on its work lets through, which is no fault here.
    if (const auto why = StructuredText::checkXml (written);
        why.isNotEmpty() && ! why.startsWith ("it would take too long"))
        std::abort();
    return 0;
}

//==============================================================================
struct Target
{
    const char* name;
    int (*run) (const std::uint8_t*, std::size_t);
};

/** Every target by the name of its program and its folder of saved inputs. */
inline const std::array<Target, 6>& targets()
{
    static const std::array<Target, 6> all{{
        {"wav_opener", wavOpener},
        {"builtin_state", builtInState},
        {"hosted_state_text", hostedStateText},
        {"midi_machine_state", midiMachineState},
        {"script_text", scriptText},
        {"structured_text", structuredText},
    }};
    return all;
}

} // namespace korvane::fuzz
