#pragma once

#include "engine/plugins/effects/convolution/FloatBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Plays a FloatBuffer as a one-channel audio source, followed by silence.

    It feeds the resampler that brings an impulse response to the device rate. It refers to the
    caller's buffer pointer, which must outlive it.
*/
class FloatBufferSource : public juce::AudioSource
{
public:
    /** Reads from the buffer the given pointer holds, starting at its first sample. */
    explicit FloatBufferSource (const FloatBuffer::Ptr& sourceToUse)
        : source (sourceToUse)
    {
    }

    ~FloatBufferSource() override = default;

    /** Starts again from the first sample. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Starts again from the first sample. */
    void releaseResources() override;

    /** Channel 0 gets the next samples, zeros once the buffer is used up; other channels get silence. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    const FloatBuffer::Ptr& source;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatBufferSource)
};
