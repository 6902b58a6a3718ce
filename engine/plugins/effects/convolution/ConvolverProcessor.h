#pragma once

#include "engine/plugins/effects/convolution/Convolver.h"
#include "engine/plugins/effects/convolution/FloatBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** A stereo convolution effect on one impulse-response file, 100 % wet.

    prepareToPlay reads the file, resamples it to the device rate, lengthens its channels to one
    length, derives a loudness-normalising gain and builds one Convolver per output channel; it runs
    on the control side (file reading, resampling and thread start-up never belong on the audio
    thread). processBlock then convolves every block in place and allocates nothing. The owner sets
    two inputs and two outputs (setPlayConfigDetails) before every prepareToPlay, and never prepares
    or releases while a block is being processed.

    A stereo impulse convolves the mono sum of the input with each of its channels. A mono impulse
    convolves each input channel on its own; while both input channels carry the same signal, only the
    left one is convolved and its result copied to the right.
*/
class ConvolverProcessor : public juce::AudioProcessor
{
public:
    /** A processor on the given impulse-response file; nothing is loaded until prepareToPlay. */
    explicit ConvolverProcessor (const juce::File& impulseFile);
    ~ConvolverProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Convolver"; }

    /** Loads the impulse for this rate and block size (the rate set by setPlayConfigDetails). */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Replaces the block with its convolution; MIDI is ignored. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    //==============================================================================
    /** Why the last preparation loaded nothing (missing, unreadable or oversized file), or empty. */
    juce::String getLoadError() const;

    /** 2 for a stereo impulse, 1 for a mono one, 0 when nothing is loaded. */
    int getImpulseChannels() const noexcept { return impulseChannels; }

    /** The output gain of the convolvers: the normalising gain scaled by 44100 / device rate. */
    double getGain() const noexcept { return gain; }

    /** The number of convolvers made by the last preparation (0 to 2). */
    int getNumConvolvers() const noexcept { return (int) convolvers.size(); }

    /** The length in samples of the impulse the convolvers were built from (after resampling). */
    int getImpulseLength() const noexcept { return impulseLength; }

    /** True when the last processed block took the identical-channels shortcut. */
    bool isDualMono() const noexcept { return dualMono; }

    //==============================================================================
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumParameters() override { return 0; }
    float getParameter (int) override { return 0.0f; }
    void setParameter (int, float) override {}
    const juce::String getParameterName (int) override { return {}; }
    const juce::String getParameterText (int index) override { return ConvolverProcessor::getParameterName (index); }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    /** Reads, resamples and normalises the impulse and builds the convolvers. */
    void loadImpulseResponse();

    /** Convolves one part of a block of at most the prepared length, starting at sample start. */
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    juce::File impulseFile;
    juce::AudioBuffer<float> scratch{1, 0};
    std::vector<float> work;
    std::vector<float> mix; // the stereo impulse's mono sum, or the mono impulse's channel difference
    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<Convolver>> convolvers;
    int headBlockSize = 0;
    int tailBlockSize = 0;
    bool dualMono = false;
    double gain = 1.0;
    int impulseChannels = 0;
    double rateFactor = 1.0;
    double preDelayMs = 0.0;
    double fadeInFraction = 0.0;
    double fadeInExponent = 0.0;
    double fadeOutShape = 0.0;

    juce::String loadError;
    int impulseLength = 0;
    juce::int64 rightHistoryLength = 0;
    juce::int64 samplesSinceChannelsDiffered = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverProcessor)
};
