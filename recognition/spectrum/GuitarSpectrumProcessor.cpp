/*
 * Pushes scaled samples into the STFT and counts them, so that getFrame gives at most one frame
 * per call however many hops have arrived; it therefore has to be polled after each block to keep
 * frames close to the hop size.
 */
#include "recognition/spectrum/GuitarSpectrumProcessor.h"

GuitarSpectrumProcessor::GuitarSpectrumProcessor (int windowLength, int fftSize_, int hopSize_, int windowKind)
    : stft (std::make_unique<STFT> (windowLength, fftSize_, windowKind))
    , hopSize (hopSize_)
    , fftSize (fftSize_)
{
}

GuitarSpectrumProcessor::~GuitarSpectrumProcessor() = default;

void GuitarSpectrumProcessor::addSamples (const float* samples, int n, float gain) noexcept
{
    stft->pushSamples (samples, n, gain);
    samplesSinceFrame += n;
}

int GuitarSpectrumProcessor::getFrame (float* out, int bins) noexcept
{
    if (samplesSinceFrame < hopSize)
        return 0;
    stft->analyse (out, bins);
    // Restarting at 0 (not hop less) makes the frame spacing a whole number of blocks.
    samplesSinceFrame = 0;
    return bins;
}
