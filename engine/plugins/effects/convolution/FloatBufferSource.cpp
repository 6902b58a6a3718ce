/*
 * Copies a mono buffer out block by block and then delivers silence, tracking its place in one
 * position that preparing and releasing both rewind.
 */
#include "engine/plugins/effects/convolution/FloatBufferSource.h"

void FloatBufferSource::prepareToPlay (int, double)
{
    position = 0;
}

void FloatBufferSource::releaseResources()
{
    position = 0;
}

void FloatBufferSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* buffer = info.buffer;

    if (buffer == nullptr || info.numSamples <= 0)
        return;

    const int length = source != nullptr ? source->getLength() : 0;
    // With 10000 samples, position 8192 and a block of 8192, this gives 1808; the other 6384 are
    // cleared below. At the end it gives 0.
    const int n = juce::jlimit (0, info.numSamples, length - position);

    if (n > 0 && buffer->getNumChannels() > 0)
        buffer->copyFrom (0, info.startSample, source->samples.data() + position, n);

    for (int channel = 1; channel < buffer->getNumChannels(); ++channel)
        buffer->clear (channel, info.startSample, n);

    if (n < info.numSamples)
        buffer->clear (info.startSample + n, info.numSamples - n);

    position += n;
}
