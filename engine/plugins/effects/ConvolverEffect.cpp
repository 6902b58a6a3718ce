/*
 * Turns a cabinet or reverb impulse into an effect by handing the convolution to a
 * ConvolverProcessor that exists only while the effect is prepared. The constructors settle which
 * impulse file is used, and one of them may have to generate it. Preparation then builds the
 * processor on that file and copies its error text, and rendering forwards blocks to it under a
 * lock. The description is derived from kind, seed and file, with the seed deciding which form it
 * takes.
 */
#include "engine/plugins/effects/ConvolverEffect.h"

#include "engine/plugins/PluginFormats.h"
#include "engine/plugins/effects/BuiltInImpulse.h"

ConvolverEffect::ConvolverEffect (int impulseKind, const juce::File& file)
    : Effect ("convolver", "convolver", Placeholders::numbered)
    , kind (impulseKind)
    , seed (0)
    , impulseFile (file)
    , name (file.getFileNameWithoutExtension())
{
}

ConvolverEffect::ConvolverEffect (const juce::String& effectName, int impulseKind, juce::int64 impulseSeed,
                                  const juce::File& folder)
    : Effect ("convolver", "convolver", Placeholders::numbered)
    , kind (impulseKind)
    , seed (impulseSeed)
    , name (effectName)
{
    // Generating is control-side work, done once here so that preparing only reads the file.
    generationError = BuiltInImpulse::findOrCreateImpulseFile (kind, seed, folder, impulseFile);
}

ConvolverEffect::~ConvolverEffect() = default;

//==============================================================================
juce::String ConvolverEffect::getCategoryForKind (int impulseKind)
{
    if (impulseKind == BuiltInImpulse::cabinetKind)
        return PluginFormats::cabinet.name;

    if (impulseKind == BuiltInImpulse::reverbKind)
        return PluginFormats::reverb.name;

    return "Unknown";
}

juce::String ConvolverEffect::createImpulseFile (int impulseKind, juce::int64 impulseSeed, int channels, double rate,
                                                 double preDelay, double attack, double hold, double release,
                                                 double holdDecay, const juce::File& file)
{
    return BuiltInImpulse::createImpulseFile (impulseKind, impulseSeed, channels, rate, preDelay, attack, hold, release,
                                              holdDecay, file);
}

juce::String ConvolverEffect::getLoadError() const
{
    // Generation is tried once, so its error stays for the effect's lifetime, while loadError is
    // replaced by each preparation.
    return generationError.isNotEmpty() ? generationError : loadError;
}

//==============================================================================
void ConvolverEffect::fillInPluginDescription (juce::PluginDescription& d) const
{
    // The base goes first because the assignments below replace fields it may have filled in.
    Effect::fillInPluginDescription (d);

    // A zero seed marks a user's file, so the format and identifier below both depend on this
    // test.
    const bool isBuiltInImpulse = seed != 0;
    d.descriptiveName = name;
    d.category = getCategoryForKind (kind);
    d.pluginFormatName = isBuiltInImpulse ? juce::String (PluginFormats::builtIn.name) : d.category;
    d.fileOrIdentifier = isBuiltInImpulse ? BuiltInImpulse::getIdentifier (kind, seed) : impulseFile.getFullPathName();
    // A cabinet gets 2 and every other kind gets 1, so kind 100 is described with 1 in both id
    // fields.
    d.uniqueId = kind == BuiltInImpulse::cabinetKind ? 2 : 1;
    d.deprecatedUid = d.uniqueId;
}

const juce::String ConvolverEffect::getName() const
{
    return name;
}

void ConvolverEffect::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (processor == nullptr)
        processor = std::make_unique<ConvolverProcessor> (impulseFile);

    // Must precede the processor's prepareToPlay, which ignores its rate argument and reads the
    // rate set here.
    processor->setPlayConfigDetails (2, 2, sampleRate, maximumExpectedSamplesPerBlock);
    processor->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    setPlayConfigDetails (2, 2, sampleRate, maximumExpectedSamplesPerBlock);
    // Copied so that the text outlives the processor, which releaseResources() deletes.
    loadError = processor->getLoadError();
}

void ConvolverEffect::releaseResources()
{
    if (processor != nullptr)
    {
        processor->releaseResources();
        // The null pointer is what makes renderBlock() silent and the next preparation build a new
        // processor.
        processor.reset();
    }
}

void ConvolverEffect::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int) noexcept
{
    const juce::ScopedLock sl (lock);

    // Preparing here would load the impulse on the audio thread; an unprepared effect stays silent.
    if (processor == nullptr)
    {
        // Rendering is in place, so returning without clearing would let the unprocessed input
        // through.
        buffer.clear();
        return;
    }

    processor->processBlock (buffer, midi);
}
