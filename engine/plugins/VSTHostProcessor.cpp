#include "engine/plugins/VSTHostProcessor.h"
#include "engine/plugins/LadspaDefaults.h"
#include "engine/plugins/PluginFormats.h"

#include "engine/files/ContentChecksum.h"
#include "engine/plugins/Lv2PluginClasses.h"
#include "engine/plugins/PluginDisplayName.h"
#include "juceglue/Lv2InstanceGuard.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The alphabet of juce::MemoryBlock::toBase64Encoding, which is not the usual base-64 one.
constexpr const char* base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

struct FormatAvailability
{
    const char* formatName;
    bool available;
};

// Formats that descriptions may name but that only exist on other systems.
#if JUCE_PLUGINHOST_AU && (JUCE_MAC || JUCE_IOS)
constexpr bool audioUnitsHosted = true;
#else
constexpr bool audioUnitsHosted = false;
#endif

constexpr FormatAvailability platformFormats[] = {
    {PluginFormats::audioUnit.name, audioUnitsHosted},
    {PluginFormats::vst.name, JUCE_PLUGINHOST_VST != 0},
};

enum class StateTextProblem
{
    none,
    notBase64,
    lengthMismatch
};

// fromBase64Encoding trusts the text: a negative or huge declared size, or fewer characters than the
// size needs, would give a wrong or enormous block, so the text is checked first.
StateTextProblem checkStateText (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');
    const auto sizeText = text.substring (0, juce::jmax (0, dot));
    if (dot <= 0 || dot > 10 || ! sizeText.containsOnly ("0123456789"))
        return StateTextProblem::notBase64;

    const auto payload = text.substring (dot + 1);
    if (! payload.containsOnly (base64Alphabet))
        return StateTextProblem::notBase64;

    const auto declaredSize = sizeText.getLargeIntValue();
    if (declaredSize > std::numeric_limits<int>::max() || payload.length() != (declaredSize * 8 + 5) / 6)
        return StateTextProblem::lengthMismatch;
    return StateTextProblem::none;
}

// What a hosted plug-in's state starts with when it carries the program it was on: JUCE's LV2 host keeps
// the program apart from the state, so without it a plug-in came back on its first program.
constexpr char programStateMark[8] = {'K', 'V', 'P', 'R', 'O', 'G', '1', '\0'};

// What separates a state text from its checksum: a character the base-64 alphabet lacks, so that a reader
// that knows no checksums decodes the text as it did (JUCE's decoder skips it and drops the bits after
// the declared size).
constexpr juce::juce_wchar checksumSeparator = '|';

// A hosted LADSPA plug-in takes its state as one float per parameter and reads that many whatever the
// size, so a shorter state, or one with values that are not numbers, is refused before it reaches it.
juce::String checkLadspaState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    if (instance.getPluginDescription().pluginFormatName != PluginFormats::ladspa.name)
        return {};

    const auto numParameters = instance.getParameters().size();
    if (data.getSize() != (size_t) numParameters * sizeof (float))
        return "has " + juce::String ((juce::int64) data.getSize()) + " bytes where its " +
               juce::String (numParameters) + " parameters need " + juce::String (numParameters * (int) sizeof (float));

    for (int i = 0; i < numParameters; ++i)
    {
        float value;
        std::memcpy (&value, static_cast<const char*> (data.getData()) + (size_t) i * sizeof (float), sizeof (float));
        if (! std::isfinite (value))
            return "holds a value for parameter " + juce::String (i + 1) + " that is not a finite number";
    }
    return {};
}

// JUCE's LV2 host runs a port it has no channel for with no buffer, and CV ports always so; a plug-in
// that needs such a port to run is refused with the reason instead of ending the program.
juce::String getUnconnectablePortsText (const juce::PluginDescription& description,
                                        const juce::AudioPluginInstance& instance)
{
    if (description.pluginFormatName != "LV2")
        return {};
    const auto required = Lv2InstanceGuard::getRequiredPorts (description.fileOrIdentifier.toStdString());
    const int channels = instance.getTotalNumInputChannels() + instance.getTotalNumOutputChannels();
    const auto cannot = "\"" + description.name + "\" cannot be loaded: ";
    if (required.cv > 0)
        return cannot + "it has CV ports, which the LV2 host cannot connect";
    if (required.audio > channels)
        return cannot + juce::String (required.audio - channels) +
               " of its audio ports would have no channel (the LV2 host gives it " + juce::String (channels) +
               " channels for " + juce::String (required.audio) + " ports)";
    return {};
}

} // namespace

VSTHostProcessor::Ptr VSTHostProcessor::create (std::unique_ptr<juce::AudioPluginInstance> newInstance, int kind)
{
    if (newInstance == nullptr)
        return nullptr;
    return new VSTHostProcessor (std::move (newInstance), kind);
}

VSTHostProcessor::Ptr VSTHostProcessor::createHostedPlugin (juce::AudioPluginFormatManager& formats,
                                                            const juce::PluginDescription& description,
                                                            double sampleRate, int blockSize, juce::String& error)
{
    if (auto unavailable = getUnavailableFormatText (description); unavailable.isNotEmpty())
    {
        error = unavailable;
        return nullptr;
    }

    juce::String loadError;
    auto newInstance = formats.createPluginInstance (description, sampleRate, blockSize, loadError);
    if (loadError.isNotEmpty())
    {
        error = loadError;
        return nullptr;
    }
    if (newInstance == nullptr)
    {
        error = "Could not create plugin instance";
        return nullptr;
    }

    if (auto unconnectable = getUnconnectablePortsText (description, *newInstance); unconnectable.isNotEmpty())
    {
        error = unconnectable;
        return nullptr;
    }

    LadspaDefaults::apply (*newInstance);
    auto processor = create (std::move (newInstance), hostedPluginKind);
    if (processor == nullptr)
    {
        error = "Could not create plugin processor";
        return nullptr;
    }
    // Some formats name an instance otherwise than the scan named the plug-in (LADSPA gives the label, not
    // the name): the slot must show, save and compare the name the lists know it by.
    processor->loadedDescription = std::make_unique<juce::PluginDescription> (description);
    processor->prepare ((int) sampleRate, blockSize);
    return processor;
}

juce::String VSTHostProcessor::getUnavailableFormatText (const juce::PluginDescription& description)
{
    for (const auto& format : platformFormats)
        if (description.pluginFormatName == format.formatName && ! format.available)
            return "\"" + description.name + "\" cannot be loaded: " + format.formatName +
                   " is not available on this system";
    return {};
}

VSTHostProcessor::VSTHostProcessor (std::unique_ptr<juce::AudioPluginInstance> newInstance, int kind)
    : synth (dynamic_cast<Synth*> (newInstance.get()))
    , effect (dynamic_cast<Effect*> (newInstance.get()))
    , instance (std::move (newInstance))
    , instanceKind (kind)
{
}

VSTHostProcessor::~VSTHostProcessor()
{
    instance->releaseResources();
    instance.reset();
    scratch.reset();
}

//==============================================================================
juce::String VSTHostProcessor::restoreState (const juce::String& savedText)
{
    if (savedText.isEmpty())
        return {};

    // A state text is printable ASCII; anything else (bytes that are not valid UTF-8 among them, which
    // would make juce::String read past its end) is refused before any character is looked at.
    for (const auto* p = savedText.toRawUTF8(); *p != 0; ++p)
        if ((unsigned char) *p < 0x21 || (unsigned char) *p > 0x7e)
            return "The saved state of " + getName() + " is not valid base-64 text";

    auto stateText = savedText;
    if (const int separator = savedText.lastIndexOfChar (checksumSeparator); separator >= 0)
    {
        stateText = savedText.substring (0, separator);
        juce::uint64 saved = 0;
        if (! ContentChecksum::fromText (savedText.substring (separator + 1), saved) ||
            saved != ContentChecksum::of (stateText))
            return "The saved state of " + getName() +
                   " is damaged (its checksum does not match); the plug-in keeps its settings";
    }

    switch (checkStateText (stateText))
    {
    case StateTextProblem::notBase64:
        return "The saved state of " + getName() + " is not valid base-64 text";
    case StateTextProblem::lengthMismatch:
        return "The saved state of " + getName() + " does not hold the number of bytes it declares";
    case StateTextProblem::none:
        break;
    }

    juce::MemoryBlock data;
    data.fromBase64Encoding (stateText);
    if (const auto problem = checkLadspaState (*instance, data); problem.isNotEmpty())
        return "The saved state of " + getName() + " " + problem;

    setState (data.getData(), (int) data.getSize());
    return getStateError();
}

juce::String VSTHostProcessor::getStateText()
{
    juce::MemoryBlock data;
    getState (data);
    return stateTextOf (data);
}

juce::String VSTHostProcessor::stateTextOf (const juce::MemoryBlock& state)
{
    const auto text = state.toBase64Encoding();
    return text + juce::String::charToString (checksumSeparator) + ContentChecksum::toText (ContentChecksum::of (text));
}

juce::String VSTHostProcessor::getStateError() const
{
    return synth != nullptr ? synth->getStateError() : juce::String();
}

juce::String VSTHostProcessor::getProgramName (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return {};
    // A plug-in's unnamed program (an LV2 preset without a label) would leave the program box empty.
    const auto name = instance->getProgramName (index);
    if (name.isEmpty() && instanceKind == hostedPluginKind)
        return "Program " + juce::String (index + 1);
    return name;
}

//==============================================================================
juce::String VSTHostProcessor::getName()
{
    return instance->getName();
}

int VSTHostProcessor::getEditorKind() const
{
    switch (instanceKind)
    {
    case builtInInstrumentKind:
        return 1;
    case hostedPluginKind:
        // A window that would stay empty is no editor; the parameters can still be edited generically.
        if (instance->hasEditor() && getOwnEditorProblem().isEmpty())
            return 2;
        return instance->getParameters().isEmpty() ? 0 : 1;
    default:
        return 0;
    }
}

juce::String VSTHostProcessor::getOwnEditorProblem() const
{
    if (instanceKind != hostedPluginKind)
        return {};
    if (ownEditorFailure.isNotEmpty())
        return ownEditorFailure;

    // JUCE's LV2 host passes the plug-in URI to the editor through juce::URL, which keeps no fragment: an
    // editor that checks its URI refuses to open, and the host then drives the editor it did not get.
    const auto description = getPluginDescription();
    if (description.pluginFormatName == PluginFormats::lv2.name &&
        juce::URL (description.fileOrIdentifier).toString (false) != description.fileOrIdentifier)
        return "\"" + description.name + "\" cannot show its own editor here (JUCE's LV2 host cannot pass it the URI " +
               description.fileOrIdentifier + "); its parameters are shown instead";
    // LADSPA has no windows; a plug-in of the other formats whose window JUCE's host cannot embed (an
    // LV2 window made with a toolkit of its own) gets no editor from it.
    if (! instance->hasEditor() && description.pluginFormatName != PluginFormats::ladspa.name)
        return "\"" + description.name + "\" has no editor that JUCE's " + description.pluginFormatName +
               " host can show (its window, if it has one, is of a kind the host cannot embed); its parameters are "
               "shown instead";
    return {};
}

juce::String VSTHostProcessor::getParameterCardReason() const
{
    if (instanceKind != hostedPluginKind || getEditorKind() != 1)
        return {};
    const auto description = getPluginDescription();
    if (description.pluginFormatName == PluginFormats::ladspa.name)
        return "\"" + description.name + "\" has no window of its own; its parameters are shown instead";
    return "\"" + description.name + "\" cannot show its own window here; its parameters are shown instead";
}

void VSTHostProcessor::setOwnEditorFailed (const juce::String& reason)
{
    ownEditorFailure = reason;
}

juce::PluginDescription VSTHostProcessor::getPluginDescription() const
{
    if (loadedDescription != nullptr)
        return *loadedDescription;
    juce::PluginDescription description;
    instance->fillInPluginDescription (description);
    return description;
}

juce::String VSTHostProcessor::getDisplayName()
{
    return pluginDisplayName (getPluginDescription());
}

juce::String VSTHostProcessor::getDescription()
{
    if (synth != nullptr)
        return synth->getDescription();
    if (effect != nullptr)
        return effect->getDescription();
    return {};
}

int VSTHostProcessor::getNumPrograms()
{
    return instance->getNumPrograms();
}

void VSTHostProcessor::getProgramNames (juce::StringArray& out)
{
    const int count = getNumPrograms();
    for (int i = 0; i < count; ++i)
        out.add (getProgramName (i));
}

int VSTHostProcessor::getCurrentProgram()
{
    return instance->getCurrentProgram();
}

void VSTHostProcessor::setCurrentProgram (int index)
{
    instance->setCurrentProgram (index);
}

//==============================================================================
template <typename Result, typename Ask>
Result VSTHostProcessor::askParameter (int index, Ask&& ask) const
{
    if (auto* parameter = instance->getParameters()[index])
        return ask (*parameter);
    return Result();
}

int VSTHostProcessor::getNumInstanceParameters() const
{
    return instance->getParameters().size();
}

bool VSTHostProcessor::getParameterGroup (int groupIndex, std::vector<int>& out)
{
    if (synth != nullptr)
        return synth->getParameterGroup (groupIndex, out);
    if (effect != nullptr)
        return effect->getParameterGroup (groupIndex, out);
    if (! juce::isPositiveAndBelow (groupIndex, getNumInstanceParameters()))
        return false;
    out.push_back (groupIndex);
    return true;
}

void VSTHostProcessor::getParameterNames (juce::StringArray& out)
{
    const int count = getNumInstanceParameters();
    for (int i = 0; i < count; ++i)
    {
        const auto name = getParameterName (i);
        out.add (name.isEmpty() ? juce::String ("Unnamed parameter") : name);
    }
}

juce::String VSTHostProcessor::getParameterName (int index)
{
    return askParameter<juce::String> (index, [] (auto& p) { return p.getName (1024); });
}

double VSTHostProcessor::getParameterValue (int index)
{
    return askParameter<float> (index, [] (auto& p) { return p.getValue(); });
}

void VSTHostProcessor::getParameterRange (int, double& min, double& max, double& step)
{
    min = 0.0;
    max = 1.0;
    step = 0.05;
}

juce::String VSTHostProcessor::getParameterText (int index)
{
    return askParameter<juce::String> (index, [] (auto& p) { return p.getCurrentValueAsText(); });
}

int VSTHostProcessor::getParameterType (int index)
{
    if (instanceKind != hostedPluginKind)
        return numericParameter;
    return askParameter<bool> (index, [] (auto& p) { return p.isBoolean(); }) ? switchParameter : numericParameter;
}

juce::String VSTHostProcessor::getParameterLabel (int index)
{
    const auto label = askParameter<juce::String> (index, [] (auto& p) { return p.getLabel(); });
    if (label.isNotEmpty() || instanceKind != hostedPluginKind)
        return label;

    const auto description = getPluginDescription();
    if (description.pluginFormatName != PluginFormats::lv2.name)
        return {};
    if (lv2Units == nullptr)
    {
        juce::StringArray ids;
        for (auto* parameter : instance->getParameters())
        {
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            ids.add (hosted != nullptr ? hosted->getParameterID() : juce::String());
        }
        lv2Units = std::make_unique<juce::StringArray> (
            Lv2PluginClasses::findParameterUnits (description.fileOrIdentifier, ids));
    }
    return (*lv2Units)[index];
}

void VSTHostProcessor::setParameterValue (int index, double value)
{
    const auto v = (float) value;
    askParameter<void> (index, [v] (auto& p) { p.setValueNotifyingHost (v); });
}

//==============================================================================
void VSTHostProcessor::prepare (int sampleRate, int blockSize)
{
    if (sampleRate <= 0 || blockSize <= 0)
        return;
    if (prepared.load() && preparedSampleRate == sampleRate && preparedBlockSize == blockSize)
        return;

    release();
    const int ins = instance->getTotalNumInputChannels();
    const int outs = instance->getTotalNumOutputChannels();
    instance->setPlayConfigDetails (ins, outs, (double) sampleRate, blockSize);
    instance->prepareToPlay ((double) sampleRate, blockSize);

    // Only an instance with more channels than the caller's buffer renders in the scratch buffer, and
    // every buffer has at least one channel.
    const int needed = juce::jmax (ins, outs);
    if (needed >= 2)
        scratch = std::make_unique<juce::AudioSampleBuffer> (needed, blockSize);
    else
        scratch.reset();
    MidiBlock::prepare (midiCopy);

    preparedSampleRate = sampleRate;
    preparedBlockSize = blockSize;
    prepared.store (true);
}

void VSTHostProcessor::release()
{
    if (prepared.exchange (false))
        instance->releaseResources();
}

void VSTHostProcessor::copyInputChannels (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& dest,
                                          int numChannels, int numSamples) const noexcept
{
    const int inChannels = in.getNumChannels();
    for (int i = 0; i < numChannels; ++i)
    {
        if (inChannels == 0)
        {
            dest.clear (i, 0, numSamples);
            continue;
        }
        const int source = i < inChannels ? i : 0;
        if (in.getReadPointer (source) != dest.getReadPointer (i))
            dest.copyFrom (i, 0, in, source, 0, numSamples);
    }
}

void VSTHostProcessor::renderInstance (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, bool inPlace)
{
    // Built-in synthesizers play the caller's buffer itself; everything else gets a copy, so what it
    // does to the MIDI stays inside it.
    if (synth != nullptr)
    {
        synth->renderBlock (buffer, midi);
        return;
    }

    MidiBlock::copy (midi, midiCopy);
    if (effect != nullptr && inPlace)
        effect->renderBlock (buffer, midiCopy, 0); // the built-in effects take no analysed frame
    else
        instance->processBlock (buffer, midiCopy);
}

bool VSTHostProcessor::processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int, int,
                                     juce::MidiBuffer& midi, juce::MidiBuffer*, const AnalysisFrame*)
{
    const int n = in.getNumSamples();
    if (out.getNumSamples() != n || ! prepared.load())
        return false;

    const int instanceIns = instance->getTotalNumInputChannels();
    const int instanceOuts = instance->getTotalNumOutputChannels();
    const int needed = juce::jmax (instanceIns, instanceOuts);
    const int outChannels = out.getNumChannels();

    if (needed > outChannels)
    {
        // The instance cannot work in the caller's buffer. The scratch buffer was sized when the
        // processor was prepared; only a block longer than that grows it here.
        if (scratch == nullptr)
            scratch = std::make_unique<juce::AudioSampleBuffer>();
        scratch->setSize (needed, n, false, false, true);
        scratch->clear();
        copyInputChannels (in, *scratch, juce::jmin (instanceIns, needed), n);
        renderInstance (*scratch, midi, false);

        for (int i = 0; i < outChannels; ++i)
            out.copyFrom (i, 0, *scratch, i < instanceOuts ? i : 0, 0, n);
    }
    else
    {
        copyInputChannels (in, out, outChannels, n);
        renderInstance (out, midi, true);

        // A mono instance feeds both sides of a stereo output.
        for (int i = juce::jmax (1, instanceOuts); i < outChannels; ++i)
            out.copyFrom (i, 0, out, 0, 0, n);
    }

    float level = 0.0f;
    for (int i = 0; i < outChannels; ++i)
        level = juce::jmax (level, out.getRMSLevel (i, 0, n));
    outputLevel.store (level, std::memory_order_relaxed);
    return true;
}

//==============================================================================
void VSTHostProcessor::getState (juce::MemoryBlock& out)
{
    // Only LV2 needs it; the other formats' states are kept as their hosts give them.
    if (instanceKind != hostedPluginKind || getNumPrograms() <= 1 ||
        getPluginDescription().pluginFormatName != PluginFormats::lv2.name)
    {
        instance->getStateInformation (out);
        return;
    }

    juce::MemoryBlock pluginState;
    instance->getStateInformation (pluginState);
    const int program = getCurrentProgram();
    const auto name = getProgramName (program);
    out.reset();
    juce::MemoryOutputStream stream (out, false);
    stream.write (programStateMark, sizeof (programStateMark));
    stream.writeInt (program);
    stream.writeInt ((int) name.getNumBytesAsUTF8());
    stream.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
    stream.write (pluginState.getData(), pluginState.getSize());
}

void VSTHostProcessor::setState (const void* data, int size)
{
    const auto* bytes = static_cast<const char*> (data);
    constexpr int header = (int) sizeof (programStateMark) + 8;
    if (data == nullptr || size < header || std::memcmp (bytes, programStateMark, sizeof (programStateMark)) != 0)
    {
        instance->setStateInformation (data, size);
        return;
    }

    juce::MemoryInputStream stream (data, (size_t) size, false);
    stream.skipNextBytes (sizeof (programStateMark));
    const int program = stream.readInt();
    const int nameBytes = stream.readInt();
    if (nameBytes < 0 || nameBytes > size - header)
    {
        instance->setStateInformation (data, size); // not ours after all: the plug-in judges it
        return;
    }
    const auto name = juce::String::fromUTF8 (bytes + header, nameBytes);

    // The program by its name, where programs were added or moved since; else by its place. It goes first,
    // so that the saved state then overrides whatever the program sets.
    const int count = getNumPrograms();
    int chosen = juce::isPositiveAndBelow (program, count) ? program : -1;
    if (chosen < 0 || getProgramName (chosen) != name)
        for (int i = 0; i < count; ++i)
            if (getProgramName (i) == name)
            {
                chosen = i;
                break;
            }
    if (chosen >= 0)
        instance->setCurrentProgram (chosen);
    instance->setStateInformation (bytes + header + nameBytes, size - header - nameBytes);
}

float VSTHostProcessor::getOutputGain()
{
    return effect != nullptr ? (float) effect->getOutputGain() : 0.0f;
}
