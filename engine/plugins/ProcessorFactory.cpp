#include "engine/plugins/ProcessorFactory.h"

#include "engine/core/CadenzorEngine.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/files/UserFolderPlace.h"
#include "engine/plugins/HostedStateCheck.h"
#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "engine/plugins/scripting/MidiMachinePluginInstance.h"

namespace
{
template <typename SynthType>
std::unique_ptr<juce::AudioPluginInstance> makeSynth()
{
    return std::make_unique<SynthType>();
}

/** The built-in instruments by the identifier their descriptions carry. */
struct BuiltInInstrument
{
    const char* identifier;
    std::unique_ptr<juce::AudioPluginInstance> (*create)();
};

constexpr BuiltInInstrument builtInInstruments[] = {
    {"mda Piano", &makeSynth<PianoSynth>},
    {"mda ePiano", &makeSynth<EPianoSynth>},
    {"mda JX10", &makeSynth<JX10Synth>},
    {"mda DX10", &makeSynth<DX10Synth>},
};

std::unique_ptr<juce::AudioPluginInstance> createBuiltInInstrument (const juce::String& identifier)
{
    for (const auto& instrument : builtInInstruments)
        if (identifier == instrument.identifier)
            return instrument.create();
    return nullptr;
}

bool isMidiMachine (const juce::PluginDescription& description)
{
    return description.pluginFormatName == MidiMachinePluginInstance::formatName;
}
} // namespace

//==============================================================================
juce::PluginDescription placeInUserFolder (CadenzorEngine& engine, const juce::PluginDescription& description)
{
    auto placed = description;
    if (const auto* child = PluginFormats::folderOf (description.pluginFormatName))
        placed.fileOrIdentifier =
            UserFolderPlace::relocate (description.fileOrIdentifier, engine.getSubFolder (child->name));
    return placed;
}

juce::String checkPluginDescription (CadenzorEngine& engine, const juce::PluginDescription& givenDescription)
{
    const auto description = placeInUserFolder (engine, givenDescription);

    if (auto unavailable = VSTHostProcessor::getUnavailableFormatText (description); unavailable.isNotEmpty())
        return unavailable;

    const auto userFolder = [&engine] (const juce::String& name) { return engine.getSubFolder (name); };
    if (auto refused = engine.getKnownPluginLocations().check (description, userFolder); refused.isNotEmpty())
        return refused;

    if (isMidiMachine (description) && ! juce::File (description.fileOrIdentifier).hasFileExtension ("lua"))
        return "MIDI Machine script is not a .lua file: " + description.fileOrIdentifier;

    return {};
}

VSTHostProcessor::Ptr CadenzorEngine::createProcessor (const juce::PluginDescription& givenDescription,
                                                       juce::String& error)
{
    const auto description = placeInUserFolder (*this, givenDescription);

    if (auto problem = checkPluginDescription (*this, description); problem.isNotEmpty())
    {
        error = problem;
        return nullptr;
    }

    if (isMidiMachine (description))
    {
        // A text of its own: what the caller's text held on entry says nothing about this script.
        juce::String scriptError;
        auto machine = LuaMidiProcessor::create (juce::File (description.fileOrIdentifier),
                                                 getSubFolder (UserFolderChildren::midiMachine.name), scriptError);
        if (machine == nullptr || scriptError.isNotEmpty())
        {
            error = scriptError.isNotEmpty() ? scriptError : "Could not create plugin processor";
            return nullptr;
        }
        machine->setChosenFiles (chosenControlFiles);
        machine->prepare (sampleRate, blockSize);
        return VSTHostProcessor::Ptr (machine.get());
    }

    const auto subFolder = [this] (const juce::String& name) { return getSubFolder (name); };
    if (auto effect = BuiltInEffects::createFromDescription (description, subFolder))
    {
        // Prepared here on the control side when a device runs, so that the impulse is never loaded on
        // the audio thread; before that, the player prepares it when the device starts.
        auto processor = VSTHostProcessor::create (std::move (effect), VSTHostProcessor::builtInEffectKind);
        processor->prepare (sampleRate, blockSize);
        return processor;
    }

    if (description.pluginFormatName == PluginFormats::builtIn.name)
        if (auto instrument = createBuiltInInstrument (description.fileOrIdentifier))
            return VSTHostProcessor::create (std::move (instrument), VSTHostProcessor::builtInInstrumentKind);

    // Made for the rate and block size it will run at, also before a device runs: plug-ins made for 0 Hz
    // or blocks of 0 samples abort or refuse to be made.
    return VSTHostProcessor::createHostedPlugin (pluginFormats, description, (double) getCreationSampleRate(),
                                                 getCreationBlockSize(), error);
}

VSTHostProcessor::Ptr createProcessor (CadenzorEngine& engine, const juce::PluginDescription& description,
                                       juce::String& error)
{
    return engine.createProcessor (description, error);
}

//==============================================================================
juce::String loadPluginIntoSlot (PluginManager& slot, CadenzorEngine& engine,
                                 const juce::PluginDescription& description, const juce::String& stateText,
                                 int pitchBendRange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Cleared first, whatever follows, so the slot and a page that shows "None" after a failure agree.
    clearPluginSlot (slot);

    juce::String error;
    auto processor = createProcessor (engine, description, error);
    if (error.isNotEmpty())
        return error;
    if (processor == nullptr)
        return "Could not create plugin processor";

    // A saved state that cannot be read, or that a hosted plug-in did not survive in a child copy of the
    // program, restores nothing: the processor comes in with its defaults and the reason is reported.
    const auto problem = restoreCheckedState (*processor, description, stateText);
    slot.setProcessor (processor, pitchBendRange);
    return problem;
}

void clearPluginSlot (PluginManager& slot)
{
    if (slot.getProcessor() != nullptr)
        slot.clearProcessor();
}

bool showPluginSlotEditor (PluginManager& slot)
{
    return slot.getProcessor() != nullptr && slot.showEditor();
}
