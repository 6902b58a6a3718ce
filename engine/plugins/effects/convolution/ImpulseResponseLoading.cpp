/*
 * Turns one channel of an audio file into samples ready for convolution, through separate steps
 * for reading, resampling, padding to a common length, measuring a gain and shaping with fades.
 * Reading rejects material that would upset the convolution, so the later steps do not check for
 * it again. The gain is only returned, not applied, while the envelope changes the samples in
 * place. Buffers are shared by reference, and resampling and padding write to new ones.
 */
#include "engine/plugins/effects/convolution/ImpulseResponseLoading.h"

#include "engine/audio/WavFileOpener.h"
#include "engine/plugins/effects/convolution/FloatBufferSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{

// Samples handled per step, both when reading the file and when resampling.
constexpr int loadBlockSize = 8192;

} // namespace

FloatBuffer::Ptr ImpulseResponseLoading::readImpulseChannel (const juce::File& file, int channel, double& sampleRate,
                                                             juce::String& error)
{
    // Stays 0 on each failing path; the real rate is stored only once the samples have passed all
    // checks.
    sampleRate = 0.0;

    // An unset file returns null without touching error, unlike a path that does not exist.
    if (file == juce::File())
        return nullptr;

    if (! file.existsAsFile())
    {
        error = "Impulse response file not found: " + file.getFullPathName();
        return nullptr;
    }

    juce::String problem;
    const auto reader = WavFileOpener::openAudioFile (file, problem);

    if (reader == nullptr)
    {
        error = "Impulse response file cannot be read: " + file.getFullPathName() + " (" + problem + ")";
        return nullptr;
    }

    // A channel the file lacks also gives null without an error, so asking a mono file for channel
    // 1 is not reported as a failure.
    if (channel < 0 || channel >= (int) reader->numChannels)
        return nullptr;

    const double rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    // Written as a negated comparison so that a NaN rate is refused too; rate < 0.0001 would let
    // it through.
    if (! (rate >= 0.0001) || ! std::isfinite (rate))
    {
        error = "Impulse response file has an invalid sample rate: " + file.getFullPathName();
        return nullptr;
    }

    // The second limit does not depend on the rate, so a file declaring a huge rate still cannot
    // demand a huge buffer. A length of 0 passes and gives an empty buffer.
    if (length < 0 || (double) length > maximumSeconds * rate || (double) length > maximumSecondsAtHighestRate)
    {
        error = "Impulse response file is longer than 10 seconds: " + file.getFullPathName();
        return nullptr;
    }

    FloatBuffer::Ptr buffer = new FloatBuffer ((std::size_t) length);

    // Only the wanted channel gets a destination; the reader skips the others.
    float* destinations[2] = {nullptr, nullptr};

    // A file of 20000 samples is read as 8192, 8192 and 3616.
    for (juce::int64 start = 0; start < length; start += loadBlockSize)
    {
        const int n = (int) std::min<juce::int64> (loadBlockSize, length - start);
        destinations[channel] = buffer->samples.data() + start;

        // The count is channel + 1 so that the wanted destination is the last one in the list.
        if (! reader->read (destinations, channel + 1, start, n))
        {
            error = "Impulse response file cannot be read: " + file.getFullPathName();
            return nullptr;
        }
    }

    // A single NaN or infinity would spread through the convolution and leave the output NaN or silent;
    // finite samples so large that their sum overflows do the same once convolved (the gain that tames
    // them comes after the convolution).
    double absoluteSum = 0.0;
    for (const auto s : buffer->samples)
    {
        if (! std::isfinite (s))
        {
            error = "Impulse response file holds samples that are not finite numbers: " + file.getFullPathName();
            return nullptr;
        }
        // Summed in double, so large finite floats cannot overflow the sum before it is compared.
        absoluteSum += std::abs ((double) s);
    }

    if (absoluteSum > maximumAbsoluteSum)
    {
        error = "Impulse response file holds samples too large to be convolved: " + file.getFullPathName();
        return nullptr;
    }

    sampleRate = rate;
    return buffer;
}

FloatBuffer::Ptr ImpulseResponseLoading::resampleImpulse (const FloatBuffer::Ptr& buffer, double fromRate,
                                                          double toRate)
{
    if (buffer == nullptr)
        return nullptr;

    // Equal rates skip the resampler, so the samples stay bit-exact.
    if (std::abs (toRate - fromRate) < 1e-7)
        return buffer;

    // Input samples consumed per output sample. From 96000 to 48000 it is 2, and 1001 samples
    // become 501 after rounding up.
    const double ratio = fromRate / toRate;
    const auto newLength = (std::size_t) std::ceil ((double) buffer->getLength() / ratio);

    FloatBufferSource source (buffer);
    // The false keeps the resampler from deleting the source, which lives on the stack and is
    // declared first so that it outlives the resampler.
    juce::ResamplingAudioSource resampler (&source, false, 1);
    // Set before prepareToPlay, which sizes the resampler's internal buffer from the ratio.
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (loadBlockSize, toRate);

    FloatBuffer::Ptr result = new FloatBuffer (newLength);
    juce::AudioBuffer<float> block (1, loadBlockSize);

    // The resampler may ask for input beyond the impulse's end; the source answers with zeros.
    for (std::size_t start = 0; start < newLength; start += loadBlockSize)
    {
        const int n = (int) std::min<std::size_t> (loadBlockSize, newLength - start);
        juce::AudioSourceChannelInfo info (&block, 0, n);
        resampler.getNextAudioBlock (info);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, result->samples.data() + start);
    }

    resampler.releaseResources();
    return result;
}

void ImpulseResponseLoading::padImpulsesToLongest (std::vector<FloatBuffer::Ptr>& buffers)
{
    int longest = 0;

    for (auto& b : buffers)
        if (b != nullptr)
            longest = std::max (longest, b->getLength());

    for (auto& b : buffers)
    {
        if (b != nullptr && b->getLength() < longest)
        {
            // A new buffer replaces the pointer in the list, so other holders of the shorter one
            // see no change. Null entries stay null.
            FloatBuffer::Ptr padded = new FloatBuffer ((std::size_t) longest);
            std::copy (b->samples.begin(), b->samples.end(), padded->samples.begin());
            b = padded;
        }
    }
}

float ImpulseResponseLoading::impulseNormalisationGain (const std::vector<FloatBuffer::Ptr>& buffers)
{
    // Starting at 1 means the gain can only lower the level, and a list without usable buffers
    // gives 1.
    double result = 1.0;

    for (auto& b : buffers)
    {
        if (b == nullptr)
            continue;

        double energy = 0.0;

        for (auto s : b->samples)
            energy += (double) s * (double) s;

        // A silent buffer would give an infinite gain; it leaves the result as it is.
        if (energy > 0.0)
            result = std::min (result, 1.0 / std::sqrt (energy));
    }

    return (float) result;
}

void ImpulseResponseLoading::applyImpulseEnvelope (float* samples, int count, double fadeInFraction,
                                                   double fadeInExponent, double fadeOutShape) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    // Clamped so that a fraction outside 0..1 cannot reach past the samples.
    const int fadeInLength = (int) juce::jlimit (0.0, (double) count, (double) count * fadeInFraction);

    // The first sample is multiplied by 0 for a positive exponent, and an exponent of 0 leaves the
    // whole range unchanged.
    for (int i = 0; i < fadeInLength; ++i)
        samples[i] = samples[i] * (float) std::pow ((double) i / (double) fadeInLength, fadeInExponent);

    // One sample between the fades is left as it is. With 100 samples and a fraction of 0.25, the
    // fade-in covers 0 to 24, sample 25 is untouched and the fade-out starts at 26.
    const int start = std::min (fadeInLength + 1, count);

    if (start == count)
        return;

    const int fadeOutLength = count - start;
    const double c = fadeOutShape;

    for (int j = 0; j < fadeOutLength; ++j)
    {
        // x runs from 0 to just below 1, so u stays above 0 and the power is defined for a
        // negative shape too. The factor starts at 1; a shape of 0 keeps it there (x + u), while a
        // shape of 1 gives 0.25 + 0.333 = 0.583 halfway.
        const double x = (double) j / (double) fadeOutLength;
        const double u = 1.0 - x;
        samples[start + j] = (float) ((double) samples[start + j] * (x * std::pow (u, c) + u / (1.0 + c * c * x)));
    }
}
