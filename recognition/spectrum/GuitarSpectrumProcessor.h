#pragma once

#include "recognition/spectrum/STFT.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The spectral front end of a recogniser: collects the incoming mono samples and, once a hop's worth has
    arrived, analyses the newest window into a magnitude spectrum.

    Held by the recognisers through reference-counted pointers, so a processor that an analysis in progress
    uses stays alive when the recogniser is rebuilt for a new rate.

    @code
    processor->addSamples (block, numSamples, inputGain * 2.0f);
    if (processor->getFrame (frame, 1024) != 0)
        ...   // a new frame was analysed
    @endcode
*/
class GuitarSpectrumProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarSpectrumProcessor>;

    /** Throws std::bad_alloc when the buffers cannot be had. */
    GuitarSpectrumProcessor (int windowLength, int fftSize, int hopSize, int windowKind);
    ~GuitarSpectrumProcessor() override;

    /** Pushes samples (multiplied by gain) into the history and counts them toward the hop. */
    void addSamples (const float* samples, int n, float gain) noexcept;

    /** 0 while fewer than a hop of samples arrived since the last frame; otherwise analyses the newest window
        into the first bins of out, restarts the count at 0 and returns bins. */
    int getFrame (float* out, int bins) noexcept;

    //==============================================================================
    STFT& getStft() noexcept { return *stft; }
    const STFT& getStft() const noexcept { return *stft; }
    int getSamplesSinceFrame() const noexcept { return samplesSinceFrame; }
    int getHopSize() const noexcept { return hopSize; }
    /** The transform size; the sample rate divided by it is the bin width in Hz. */
    int getFftSize() const noexcept { return fftSize; }

private:
    std::unique_ptr<STFT> stft;
    int samplesSinceFrame = 0;
    int hopSize;
    int fftSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuitarSpectrumProcessor)
};
