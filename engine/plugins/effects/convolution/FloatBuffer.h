#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A shared array of float samples: one channel of an impulse response while it is loaded.

    Buffers are passed by FloatBuffer::Ptr; a step that leaves a buffer unchanged hands back the same
    object rather than a copy.
*/
class FloatBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatBuffer>;

    /** Makes a buffer of n zeros. */
    explicit FloatBuffer (std::size_t n = 0)
        : samples (n, 0.0f)
    {
    }

    ~FloatBuffer() override = default;

    /** The number of samples. */
    int getLength() const noexcept { return (int) samples.size(); }

    std::vector<float> samples; ///< the samples

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatBuffer)
};
