#pragma once

#include "recognition/spectrum/GuitarSpectrumProcessor.h"

/** The front-end step both recognisers share, with what it keeps between calls: the samples pushed since
    the latest frame, and the main window's RMS and the time covered at that frame.

    @code
    if (pullState.pull (mainSpectrum, wideSpectrum, sampleRate, inputGain * 2.0f, samples, n,
                        mainFrame, wideFrame, mainBinHz, wideBinHz))
        ...   // both frames were analysed
    @endcode
*/
struct SpectrumPullState
{
    int samplesSinceFrame = 0; ///< samples pushed since the latest frame
    float rmsLevel = 0.0f;     ///< RMS of the main window at the latest frame
    float msSinceFrame = 5.8f; ///< time covered by the latest frame, in single precision

    /** Pushes a block (times gain) into both processors; true when the main one had a hop's worth and both
        frames (1024 bins each) were analysed, with their bin widths in Hz. False without a main processor.
        The processors are taken by value, so a re-initialisation cannot free one in use. */
    bool pull (GuitarSpectrumProcessor::Ptr mainSpectrum, GuitarSpectrumProcessor::Ptr wideSpectrum, int sampleRate,
               float gain, const float* samples, int n, float* mainFrame, float* wideFrame, double& mainBinHz,
               double& wideBinHz) noexcept;

    /** The time of one hop of the main processor in ms, in single precision; 0 without one. */
    static float framePeriodMs (const GuitarSpectrumProcessor* mainSpectrum, int sampleRate) noexcept;
};
