#pragma once

#include "engine/plugins/effects/Effect.h"
#include "engine/plugins/effects/convolution/ConvolverProcessor.h"

#include <memory>

/** A built-in cabinet (kind 1) or reverb (kind 100): the signal convolved with an impulse response.

    The impulse is either a user's file from the "Cabinets" or "Reverbs" folder, or a built-in
    impulse made from a kind and a seed and cached as a WAV file in the folder it is given (see
    BuiltInImpulse); the cache file is found or generated in the constructor, on the constructing
    thread. The plug-in description carries the file's path (format "Cabinet" or "Reverb") or, for a
    built-in impulse, the identifier kind_seed (format "Built-in"), from which the same effect is
    made again.

    prepareToPlay() creates a ConvolverProcessor, which reads, resamples and normalises the impulse
    and starts its two convolver threads: call it through prepareForDevice() on the control side.
    Until then (and after releaseResources()) renderBlock() outputs silence. An impulse that cannot be
    used also gives silence; getLoadError() says why. Where it names no channel, program or parameter
    it answers with BuiltInPluginInstance's numbered placeholders ("0", "defaultprogram").

    @code
    ConvolverEffect cabinet ("Cabinet 4", BuiltInImpulse::cabinetKind, 842, cabinetsFolder);
    cabinet.prepareForDevice (44100.0, 256);   // message thread: loads folder/1_842.wav
    cabinet.renderBlock (buffer, midi, 0);      // audio thread
    @endcode
*/
class ConvolverEffect : public Effect
{
public:
    /** An effect on a user's impulse file, named after the file (without folder and extension). */
    ConvolverEffect (int kind, const juce::File& impulseFile);

    /** An effect on the built-in impulse of kind and seed, cached in folder as kind_seed.wav; the
        file is generated now when it is missing or unusable. */
    ConvolverEffect (const juce::String& name, int kind, juce::int64 seed, const juce::File& folder);

    ~ConvolverEffect() override;

    //==============================================================================
    /** The category of a kind's effects, also the format of its file-based descriptions: "Cabinet"
        for 1, "Reverb" for 100, "Unknown" for anything else. */
    static juce::String getCategoryForKind (int kind);

    /** Generates the built-in impulse of a kind and seed with the given generation parameters and writes
        it to file as a 16-bit WAV (BuiltInImpulse::createImpulseFile does the work); returns an error
        text, or an empty string on success. The built-in constructor does this when its cache file is
        missing.
    */
    static juce::String createImpulseFile (int kind, juce::int64 seed, int channels, double rate, double preDelay,
                                           double attack, double hold, double release, double holdDecay,
                                           const juce::File& file);

    /** 1 for a cabinet, 100 for a reverb (anything else is described as "Unknown"). */
    int getKind() const noexcept { return kind; }

    /** The seed of a built-in impulse; 0 for a user's file. */
    juce::int64 getSeed() const noexcept { return seed; }

    /** The impulse-response file: the user's file or the built-in impulse's cache file. */
    const juce::File& getImpulseFile() const noexcept { return impulseFile; }

    /** True between prepareToPlay and releaseResources (a processor with its impulse exists). */
    bool isPrepared() const noexcept { return processor != nullptr; }

    /** The failure to generate a built-in impulse, else the last preparation's failure to load the
        impulse; empty when the effect is (or can be) convolving. */
    juce::String getLoadError() const override;

    //==============================================================================
    /** Describes the effect: format "Built-in" with identifier kind_seed for a built-in impulse,
        otherwise the category as format and the file's full path as identifier. */
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    /** The name shown for this effect. */
    const juce::String getName() const override;

    /** Loads the impulse for this rate and block size (a new processor when there is none, else the
        same one again) and sets two inputs and two outputs. Control side only. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Deletes the processor, stopping its convolver threads. */
    void releaseResources() override;

    /** Convolves the block in place under the effect's lock; silence while unprepared. */
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int reserved) noexcept override;

private:
    const int kind;
    const juce::int64 seed;
    juce::File impulseFile;
    const juce::String name;
    std::unique_ptr<ConvolverProcessor> processor;
    juce::CriticalSection lock;

    juce::String generationError;
    juce::String loadError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverEffect)
};
