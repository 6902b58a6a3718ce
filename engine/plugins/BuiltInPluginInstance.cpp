/*
 * Answers the JUCE plug-in interface for instances built into the program, from constructor data
 * and one parameter table. The table pointer starts at a shared placeholder and is never null, so
 * index-based calls work before setParameterTable replaces it. After that, the parameter objects
 * and the index-based calls reach the same entries through the same conversions in
 * BuiltInParameter. The placeholder kind also picks the channel names, the program name and the
 * answer about silence.
 */
#include "engine/plugins/BuiltInPluginInstance.h"

#include "engine/plugins/BuiltInParameter.h"

namespace
{
// The tables of instances without parameters, one per set of placeholders. They hold nothing, so one
// of each serves every instance on every thread.
struct UnnamedParameters : Parameterized
{
};

struct NumberedParameters : Parameterized
{
    juce::String getParameterName (int index) override { return juce::String (index); }
    juce::String getParameterText (int) override { return "0"; }
};

// The statics are made on first use and keep their addresses for the whole run. setParameterTable
// relies on that: it compares addresses to learn whether a real table was set.
Parameterized& placeholderTable (BuiltInPluginInstance::Placeholders placeholders)
{
    static UnnamedParameters unnamed;
    static NumberedParameters numbered;
    if (placeholders == BuiltInPluginInstance::Placeholders::numbered)
        return numbered;
    return unnamed;
}
} // namespace

BuiltInPluginInstance::BuiltInPluginInstance (const BusesProperties& buses, const juce::String& instanceName,
                                              const juce::String& descriptionText, const Description& descriptionKind,
                                              Placeholders placeholderAnswers)
    : juce::AudioPluginInstance (buses)
    , name (instanceName)
    , description (descriptionText)
    , kind (descriptionKind)
    , placeholders (placeholderAnswers)
    , parameterTable (&placeholderTable (placeholderAnswers))
{
}

BuiltInPluginInstance::~BuiltInPluginInstance() = default;

//==============================================================================
void BuiltInPluginInstance::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.pluginFormatName = kind.formatName;
    d.category = kind.category;
    d.manufacturerName = "Brevanta";
    d.version = "1.0";
    // The processor factory finds a built-in again by its format and this identifier.
    d.fileOrIdentifier = getIdentifier();
    // 1 February 2015, 01:01:00.000 local time (JUCE counts months from 0).
    d.lastFileModTime = juce::Time (2015, 1, 1, 1, 1, 0, 0, true);
    // The id comes from the kind and not from the name, so it does not tell apart two instances
    // made with the same kind; the identifier does that.
    d.uniqueId = kind.uniqueId;
    d.deprecatedUid = kind.uniqueId;
    d.isInstrument = kind.isInstrument;
    // Both counts are read from the bus layout at the time of the call, so a description taken
    // before a layout change can differ from one taken after it.
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    d.hasSharedContainer = false;
}

const juce::String BuiltInPluginInstance::getName() const
{
    return name;
}

void* BuiltInPluginInstance::getPlatformSpecificData()
{
    // The whole object, not this base: the reference-counted base of an effect or instrument comes first.
    return dynamic_cast<void*> (this);
}

int BuiltInPluginInstance::reservedQuery2()
{
    return 0;
}

// fillInPluginDescription calls this virtually, so an override changes what the description is
// found by while the displayed name stays the same.
juce::String BuiltInPluginInstance::getIdentifier() const
{
    return name;
}

//==============================================================================
void BuiltInPluginInstance::setParameterTable (Parameterized& table, int numParameters)
{
    // JUCE hosts keep the parameter list they saw first, so it never changes once made.
    if (! getParameters().isEmpty() || parameterTable != &placeholderTable (placeholders))
    {
        // Both halves of the test count: a first call with numParameters 0 makes no objects and
        // shows only in the changed table pointer. Debug builds stop here; release builds keep the
        // first table.
        jassertfalse;
        return;
    }

    // Each object made below refers to the table directly and reads its default from it at once,
    // so the table must be filled with its starting values before this call.
    parameterTable = &table;
    for (int i = 0; i < numParameters; ++i)
        addHostedParameter (std::make_unique<BuiltInParameter> (table, i));
}

bool BuiltInPluginInstance::getParameterGroup (int group, std::vector<int>& indices)
{
    // Callers can count groups up from 0 until this fails: with 3 parameters, groups 0 to 2 each
    // append their own index and group 3 appends nothing. Without parameters, group 0 already
    // fails.
    if (! juce::isPositiveAndBelow (group, getNumParameters()))
        return false;

    indices.push_back (group);
    return true;
}

int BuiltInPluginInstance::getNumParameters()
{
    // Counts the objects made, which can be fewer than the table's entries if setParameterTable
    // was given a smaller number.
    return getParameters().size();
}

const juce::String BuiltInPluginInstance::getParameterName (int index)
{
    // The index is not checked here, so the table must cope with one outside its entries.
    return parameterTable->getParameterName (index);
}

float BuiltInPluginInstance::getParameter (int index)
{
    return BuiltInParameter::readValue (*parameterTable, index);
}

const juce::String BuiltInPluginInstance::getParameterText (int index)
{
    return parameterTable->getParameterText (index);
}

void BuiltInPluginInstance::setParameter (int index, float value)
{
    // Writes straight to the table; this call itself notifies no JUCE parameter listener.
    BuiltInParameter::writeValue (*parameterTable, index, value);
}

juce::String BuiltInPluginInstance::getParameterLabel (int index) const
{
    return parameterTable->getParameterLabel (index);
}

//==============================================================================
const juce::String BuiltInPluginInstance::getInputChannelName (int channelIndex) const
{
    return (placeholders == Placeholders::named ? "InChannel" : "") + juce::String (channelIndex);
}

const juce::String BuiltInPluginInstance::getOutputChannelName (int channelIndex) const
{
    return (placeholders == Placeholders::named ? "OutChannel" : "") + juce::String (channelIndex);
}

bool BuiltInPluginInstance::isInputChannelStereoPair (int) const
{
    return false;
}

bool BuiltInPluginInstance::isOutputChannelStereoPair (int) const
{
    return false;
}

bool BuiltInPluginInstance::silenceInProducesSilenceOut() const
{
    // A host may skip processing on silent input when this is true, which would mute an instrument
    // that makes its sound from MIDI alone.
    return placeholders == Placeholders::numbered;
}

double BuiltInPluginInstance::getTailLengthSeconds() const
{
    return 0.0;
}

void BuiltInPluginInstance::reset() {}

juce::AudioProcessorEditor* BuiltInPluginInstance::createEditor()
{
    // Must agree with hasEditor: a derived class that offers an editor has to override both.
    return nullptr;
}

bool BuiltInPluginInstance::hasEditor() const
{
    return false;
}

//==============================================================================
int BuiltInPluginInstance::getNumPrograms()
{
    // With one program, the index 0 from getCurrentProgram is always valid.
    return 1;
}

int BuiltInPluginInstance::getCurrentProgram()
{
    return 0;
}

void BuiltInPluginInstance::setCurrentProgram (int) {}

const juce::String BuiltInPluginInstance::getProgramName (int)
{
    return placeholders == Placeholders::named ? "-" : "defaultprogram";
}

void BuiltInPluginInstance::changeProgramName (int, const juce::String&) {}

// The block is left untouched, so values in the parameter table are not saved this way.
void BuiltInPluginInstance::getStateInformation (juce::MemoryBlock&) {}

void BuiltInPluginInstance::setStateInformation (const void*, int) {}
