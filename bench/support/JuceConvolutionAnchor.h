#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace korvane::bench
{

/** JUCE's zero-latency two-stage convolution of a stereo signal, behind an interface that names no
    juce::dsp type.

    The benchmark holds two builds of JUCE's convolution in one program: the one the program ships
    (korvane_juce, on JUCE's fallback FFT) and one compiled with JUCE's FFTW engine, whose dsp
    namespace is renamed so the two do not clash. Each build provides the same factory in a namespace
    of its own (juceShipped, juceFftw).
*/
class JuceConvolutionAnchor
{
public:
    virtual ~JuceConvolutionAnchor() = default;

    /** Convolves both channels of block in place. */
    virtual void process (juce::AudioBuffer<float>& block) = 0;
};

/* Each build declares, in its namespace:
    makeConvolution: a two-stage convolution with a head of headSize samples, prepared for blocks of
        blockSize, with the impulse taken over and the change-over fade finished; null when the impulse
        was not taken over.
    secondsPerRealFft: seconds per real forward FFT of 2^order samples in this build, the median of a
        few runs.
*/
#define KORVANE_DECLARE_JUCE_CONVOLUTION_BUILD(name)                                                                   \
    namespace name                                                                                                     \
    {                                                                                                                  \
    std::unique_ptr<JuceConvolutionAnchor> makeConvolution (const juce::AudioBuffer<float>& impulse,                   \
                                                            double sampleRate, int blockSize, int headSize);           \
    double secondsPerRealFft (int order);                                                                              \
    }

KORVANE_DECLARE_JUCE_CONVOLUTION_BUILD (juceShipped)
KORVANE_DECLARE_JUCE_CONVOLUTION_BUILD (juceFftw)

#undef KORVANE_DECLARE_JUCE_CONVOLUTION_BUILD

} // namespace korvane::bench
