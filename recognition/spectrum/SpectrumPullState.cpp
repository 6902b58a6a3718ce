/*
 * Feeds each block to both processors and lets the main one set the pace: the wide frame is
 * fetched only once the main one has delivered. Until then samplesSinceFrame keeps growing over
 * calls, so the time reported with a frame covers every block since the previous one.
 */
#include "recognition/spectrum/SpectrumPullState.h"

bool SpectrumPullState::pull (GuitarSpectrumProcessor::Ptr mainSpectrum, GuitarSpectrumProcessor::Ptr wideSpectrum,
                              int sampleRate, float gain, const float* samples, int n, float* mainFrame,
                              float* wideFrame, double& mainBinHz, double& wideBinHz) noexcept
{
    constexpr int numBins = 1024;
    if (mainSpectrum == nullptr)
        return false;

    mainBinHz = (double) sampleRate / (double) mainSpectrum->getFftSize();
    samplesSinceFrame += n;
    if (wideSpectrum != nullptr)
    {
        wideBinHz = (double) sampleRate / (double) wideSpectrum->getFftSize();
        wideSpectrum->addSamples (samples, n, gain);
    }
    mainSpectrum->addSamples (samples, n, gain);

    if (mainSpectrum->getFrame (mainFrame, numBins) == 0)
        return false;
    if (wideSpectrum != nullptr)
        wideSpectrum->getFrame (wideFrame, numBins);
    rmsLevel = mainSpectrum->getStft().getRms();
    // 256 samples at 44100 Hz give 256 / 44.1, about 5.8 ms. The counter may be reset only after
    // this.
    msSinceFrame = (float) samplesSinceFrame / (float) (sampleRate / 1000.0);
    samplesSinceFrame = 0;
    return true;
}

float SpectrumPullState::framePeriodMs (const GuitarSpectrumProcessor* mainSpectrum, int sampleRate) noexcept
{
    if (mainSpectrum == nullptr || sampleRate <= 0)
        return 0.0f;
    return (float) mainSpectrum->getHopSize() / (float) sampleRate * 1000.0f;
}
