#include "recognition/FrameAnalysis.h"

#include <cstring>

void FrameAnalysis::reset() noexcept
{
    harmonicSums.reset();
    std::memset (harmonicBins, 0, sizeof (harmonicBins));
    std::memset (harmonicValue, 0, sizeof (harmonicValue));
    std::memset (cappedValue, 0, sizeof (cappedValue));
    std::memset (resolvedValue, 0, sizeof (resolvedValue));
    std::memset (noteScore, 0, sizeof (noteScore));
    std::memset (shapedSpectrum, 0, sizeof (shapedSpectrum));
    std::memset (sqrtSpectrum, 0, sizeof (sqrtSpectrum));
    std::memset (peakOfBin, 0, sizeof (peakOfBin));
    std::memset (weakNeighbour, 0, sizeof (weakNeighbour));
    std::memset (smoothedSpectrum, 0, sizeof (smoothedSpectrum));
    std::memset (harmonicEnergy, 0, sizeof (harmonicEnergy));
    std::memset (admitWeight, 0, sizeof (admitWeight));
    std::memset (admitFlag, 0, sizeof (admitFlag));
    candidates.clear();
    accepted.clear();
    peaks.clear();
    regionStart.clear();
    regionEnd.clear();
    tuning = TuningRecord();
    openStrings = NoteSet();
    std::memset (plausibilityMemo, 0, sizeof (plausibilityMemo));
}
