// Compiled once per JUCE build: KORVANE_JUCE_CONVOLUTION_BUILD names the namespace of the factory
// (juceShipped in the benchmark itself, juceFftw in the object library with JUCE's FFTW engine).

#include "bench/support/JuceConvolutionAnchor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifndef KORVANE_JUCE_CONVOLUTION_BUILD
#    define KORVANE_JUCE_CONVOLUTION_BUILD juceShipped
#endif

namespace korvane::bench::KORVANE_JUCE_CONVOLUTION_BUILD
{

namespace
{

class Anchor : public JuceConvolutionAnchor
{
public:
    explicit Anchor (int headSize)
        : convolution (juce::dsp::Convolution::NonUniform{headSize})
    {
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::dsp::AudioBlock<float> audio (block);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    juce::dsp::Convolution convolution;
};

} // namespace

std::unique_ptr<JuceConvolutionAnchor> makeConvolution (const juce::AudioBuffer<float>& impulse, double sampleRate,
                                                        int blockSize, int headSize)
{
    auto anchor = std::make_unique<Anchor> (headSize);
    anchor->convolution.prepare ({sampleRate, (juce::uint32) blockSize, 2});
    anchor->convolution.loadImpulseResponse (juce::AudioBuffer<float> (impulse), sampleRate,
                                             juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no,
                                             juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> block (2, blockSize);

    // A background thread builds the engine; a later process call takes it over.
    for (int tries = 0; anchor->convolution.getCurrentIRSize() != impulse.getNumSamples() && tries < 5000; ++tries)
    {
        block.clear();
        anchor->process (block);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    if (anchor->convolution.getCurrentIRSize() != impulse.getNumSamples())
        return nullptr;

    // The change-over fades from the old engine to the new one, running both meanwhile.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        block.clear();
        anchor->process (block);
    }

    return anchor;
}

double secondsPerRealFft (int order)
{
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order), 0.25f);
    std::vector<double> runs;

    for (int run = 0; run < 7; ++run)
    {
        constexpr int calls = 200;
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < calls; ++i)
        {
            // Fresh input each time: transforming the last output again would grow to infinity.
            std::fill (data.begin(), data.end(), 0.25f);
            fft.performRealOnlyForwardTransform (data.data(), true);
        }

        runs.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / calls);
    }

    std::sort (runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace korvane::bench::KORVANE_JUCE_CONVOLUTION_BUILD
