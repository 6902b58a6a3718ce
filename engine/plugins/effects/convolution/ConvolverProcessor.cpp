/*
 * Convolves stereo audio with an impulse read from a file, using one Convolver per side.
 * Preparation sizes the work buffers, then reads, resamples, normalises, fades and delays the
 * impulse before handing it to the convolvers. Rendering cuts each block into chunks that fit
 * those buffers, collects the result in scratch and copies it back at the end. How the input feeds
 * the convolvers depends on whether the file gave one channel or two. A load that stops early
 * leaves convolvers missing, and their sides stay silent.
 */
#include "engine/plugins/effects/convolution/ConvolverProcessor.h"

#include "engine/plugins/effects/convolution/ImpulseResponseLoading.h"

namespace
{

constexpr int longBlockSize = 8192;
constexpr double minimumDeviceRate = 5000.0;

/** True when any of the n samples is not zero. */
bool hasSignal (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (samples[i] != 0.0f)
            return true;

    return false;
}

} // namespace

ConvolverProcessor::ConvolverProcessor (const juce::File& file)
    : impulseFile (file)
{
}

ConvolverProcessor::~ConvolverProcessor() = default;

//==============================================================================
void ConvolverProcessor::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    releaseResources();

    const int blockSize = std::max (0, maximumExpectedSamplesPerBlock);

    {
        const juce::ScopedLock sl (lock);
        // The head block is derived from the device's block size, while the tail block is fixed.
        headBlockSize = (int) Convolve::nextPowerOfTwo ((std::size_t) blockSize);
        tailBlockSize = longBlockSize;
    }

    // All working memory is sized here, because processChunk() writes up to blockSize samples into
    // each of these without checking.
    scratch.setSize (2, blockSize);
    work.assign ((std::size_t) blockSize, 0.0f);
    mix.assign ((std::size_t) blockSize, 0.0f);

    loadImpulseResponse();
}

void ConvolverProcessor::releaseResources()
{
    // Zero samples is the state processBlock() recognises as unprepared. The last argument, false,
    // makes JUCE really free the memory. The convolvers are kept until the next load or the
    // destructor.
    scratch.setSize (1, 0, false, true, false);
    work.clear();
    work.shrink_to_fit();
    mix.clear();
    mix.shrink_to_fit();
}

juce::String ConvolverProcessor::getLoadError() const
{
    return loadError;
}

const juce::String ConvolverProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex);
}

const juce::String ConvolverProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex);
}

//==============================================================================
void ConvolverProcessor::loadImpulseResponse()
{
    // Emptied before anything can fail, so each early return below ends in silence rather than in
    // the previous impulse.
    convolvers.clear();
    loadError.clear();
    impulseLength = 0;

    const double rate = getSampleRate();

    // Also catches a rate of 0, which would otherwise reach the division by rate further down.
    if (rate < minimumDeviceRate)
        return;

    impulseChannels = 2;
    std::vector<FloatBuffer::Ptr> slots (2);
    double sourceRates[2] = {0.0, 0.0};

    if (impulseFile != juce::File())
    {
        for (int c = 0; c < 2; ++c)
        {
            double fileRate = 0.0;
            juce::String error;
            auto b = ImpulseResponseLoading::readImpulseChannel (impulseFile, c, fileRate, error);

            // No buffer and no error text means the file lacks this channel, whereas a real read
            // error skips the retry and is reported below.
            if (b == nullptr && error.isEmpty())
            {
                // A mono file serves both sides.
                b = ImpulseResponseLoading::readImpulseChannel (impulseFile, 0, fileRate, error);
                impulseChannels = 1;
            }

            if (b == nullptr || fileRate < 0.0001)
            {
                impulseChannels = 0;
                loadError = error.isNotEmpty()
                                ? error
                                : "Impulse response file cannot be read: " + impulseFile.getFullPathName();
                return;
            }

            slots[(size_t) c] = b;
            sourceRates[c] = fileRate;
        }
    }

    double targetRate = 0.0;
    double fadeIn = 0.0, fadeInPower = 0.0, fadeOut = 0.0, preDelay = 0.0;
    int head = 0, tail = 0;

    {
        // The settings are copied together under the lock, so the slow resampling below works on
        // one consistent set without holding it.
        const juce::ScopedLock sl (lock);
        targetRate = rateFactor * rate;
        fadeIn = fadeInFraction;
        fadeInPower = fadeInExponent;
        fadeOut = fadeOutShape;
        preDelay = preDelayMs;
        head = headBlockSize;
        tail = tailBlockSize;
    }

    for (size_t c = 0; c < slots.size(); ++c)
    {
        if (slots[c] != nullptr && sourceRates[c] > 0.00001)
        {
            slots[c] = ImpulseResponseLoading::resampleImpulse (slots[c], sourceRates[c], targetRate);

            if (slots[c] == nullptr)
                return;
        }
    }

    ImpulseResponseLoading::padImpulsesToLongest (slots);
    // One gain is computed for both sides, which keeps their level balance, and it is taken before
    // the envelope, so the fades do not influence it.
    const float normalisation = ImpulseResponseLoading::impulseNormalisationGain (slots);

    for (auto& b : slots)
        if (b != nullptr)
            ImpulseResponseLoading::applyImpulseEnvelope (b->samples.data(), b->getLength(), fadeIn, fadeInPower,
                                                          fadeOut);

    // Counted at the device rate and rounded down: 10 ms at 48000 Hz gives 480 samples. The delay
    // is added after the envelope, so the fades are shaped on the impulse alone.
    const int delaySamples = (int) (rate / 1000.0 * preDelay);

    if (delaySamples > 0)
    {
        for (auto& b : slots)
        {
            if (b != nullptr)
            {
                FloatBuffer::Ptr delayed = new FloatBuffer ((size_t) delaySamples + b->samples.size());
                std::copy (b->samples.begin(), b->samples.end(), delayed->samples.begin() + delaySamples);
                b = delayed;
            }
        }
    }

    // The rate factor is 1 at 44100 Hz and 0.5 at 88200 Hz. The gain is applied to the convolver
    // output in processChunk(), not to the impulse.
    gain = (44100.0 / rate) * (double) normalisation;

    for (auto& b : slots)
        if (b != nullptr)
            impulseLength = std::max (impulseLength, b->getLength());

    // A convolver fed silence for this long holds nothing but zeros (whole impulse, plus every stage's
    // blocks in flight), so from then on skipping it equals feeding it silence.
    rightHistoryLength = (juce::int64) impulseLength + 4 * ((juce::int64) head + tail + 16);
    // New convolvers hold no signal, so the right one may be skipped from the very first block.
    samplesSinceChannelsDiffered = rightHistoryLength;
    dualMono = false;

    for (auto& b : slots)
    {
        auto convolver = std::make_unique<Convolver>();

        // The channels' convolvers get different staggers, so their long transforms fall in different blocks.
        const auto stagger = 2 * convolvers.size();

        if (b != nullptr && b->getLength() > 0 &&
            ! convolver->init ((size_t) head, (size_t) tail, b->samples.data(), b->samples.size(), stagger))
            return;

        // Added even when its slot has no impulse, so that the index in convolvers remains the
        // side.
        convolvers.push_back (std::move (convolver));
    }
}

//==============================================================================
void ConvolverProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (lock);

    const int numSamples = buffer.getNumSamples();
    const int capacity = scratch.getNumSamples();

    if (capacity == 0 || scratch.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    // A block longer than announced is convolved in parts, so nothing grows on the audio thread.
    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, start, std::min (capacity, numSamples - start));
}

void ConvolverProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    // With a single source both pointers read channel 0, so the channel difference below is zero.
    const bool oneSource = numChannels == 1 || numInputs == 1;
    const float* left = buffer.getReadPointer (0, start);
    const float* right = buffer.getReadPointer (oneSource ? 0 : 1, start);
    const float g = (float) gain;

    // A side needs its convolver, an input and an output; the size test covers a load that stopped
    // before both convolvers were made.
    auto canProduce = [&] (int k) { return (int) convolvers.size() > k && numInputs > k && numOutputs > k; };
    auto convolveInto = [&] (int k, const float* source)
    {
        convolvers[(size_t) k]->process (source, work.data(), (size_t) n);
        scratch.addFrom (k, 0, work.data(), n, g);
    };

    scratch.clear();
    dualMono = false;

    if (impulseChannels == 2)
    {
        // A two-channel impulse is fed the average of both inputs, so 0.4 and 0.2 become 0.3, and
        // the stereo image comes from the impulse alone.
        for (int i = 0; i < n; ++i)
            mix[(size_t) i] = 0.5f * (left[i] + right[i]);

        for (int k = 0; k < 2; ++k)
            if (canProduce (k))
                convolveInto (k, mix.data());
    }
    else if (impulseChannels == 1)
    {
        if (canProduce (0))
            convolveInto (0, left);

        if (canProduce (1))
        {
            // Both convolvers hold the same impulse, so the right output is the left one plus the
            // convolution of the channel difference. The right convolver is skipped while the channels
            // are identical and it holds nothing but silence; switching back and forth stays seamless.
            for (int i = 0; i < n; ++i)
                mix[(size_t) i] = right[i] - left[i];

            // The comparison with zero is exact, since even a tiny difference has to pass through
            // the right convolver.
            const bool channelsDiffer = hasSignal (mix.data(), n);
            dualMono = ! channelsDiffer && samplesSinceChannelsDiffered >= rightHistoryLength;

            // The copied left result already includes the gain, so only the difference is scaled
            // when it is added on top.
            scratch.copyFrom (1, 0, scratch, 0, 0, n);

            if (! dualMono)
                convolveInto (1, mix.data());

            // The cap stops the count from growing without end. With a history of 43856 and blocks
            // of 256, the 172 equal blocks after a difference are still convolved, and the 173rd
            // is the first one skipped.
            samplesSinceChannelsDiffered =
                channelsDiffer ? 0 : std::min (rightHistoryLength, samplesSinceChannelsDiffered + n);
        }
    }

    // The buffer is overwritten only now because left and right point into it and are read until
    // this point.
    if (numOutputs > 0)
        buffer.copyFrom (0, start, scratch, 0, 0, n);

    if (numOutputs > 1 && numChannels > 1)
        buffer.copyFrom (1, start, scratch, 1, 0, n);

    // Further output channels have no convolver, and clearing them keeps their input from passing
    // through.
    for (int channel = 2; channel < std::min (numOutputs, numChannels); ++channel)
        buffer.clear (channel, start, n);
}
