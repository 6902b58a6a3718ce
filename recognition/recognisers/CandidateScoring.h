#pragma once

#include "recognition/recognisers/CandidateHistory.h"
#include "recognition/records/Tuning.h"
#include "recognition/spectrum/FrameAnalysis.h"

/** Candidate scoring: once per analysed frame scoreCandidates fills a FrameAnalysis from the 1024-bin
    main magnitude spectrum (square-root, smoothed and peak-shaped spectra, peaks and regions, harmonic
    sums, per-note harmonic tables, note scores, the sorted candidates and the accepted ones). The
    polyphonic recogniser then runs findPolyphonicCandidates on its history to weight and flag the notes
    that are starting now. Nothing here allocates.

    @code
    const float* shaped = scoreCandidates (analysis, TuningRecord (tuning), magnitudes, 44100,
                                           true, false, 8, noiseGate * 10.0f);
    @endcode
*/

/** Fills fa (after resetting it) and returns its shapedSpectrum. magnitudes holds 1024 bins with bin 0
    set to 0 by the caller; baseRate picks the harmonic summation (within 199 Hz of 48000 or 44100;
    otherwise the sums read "no candidate"). */
const float* scoreCandidates (FrameAnalysis& fa, const TuningRecord& tuning, const float* magnitudes, int baseRate,
                              bool capAtMedian, bool capDownward, int power, float threshold) noexcept;

/** The note's subharmonic, odd-harmonic, peakiness and upper-note tests, in order. */
bool acceptCandidate (const FrameAnalysis& fa, int note) noexcept;

/** Runs the onset checks over the history and fills admitWeight and admitFlag (92 entries each). */
void findPolyphonicCandidates (CandidateHistory& history, const FrameAnalysis& fa, float* admitWeight,
                               float* admitFlag) noexcept;

/** The rise of the note's shaped sum over three frames, 0 when its square-root sum fell. */
float noteRise (const CandidateHistory& history, int note, int back) noexcept;

/** At least two of the last four frame-to-frame ratios of both the square-root and log sums exceed 1.05. */
bool onsetRising (const CandidateHistory& history, int note, int back) noexcept;

/** Both sums have risen steadily over the last three frames. */
bool steadyRise (const CandidateHistory& history, int note, int back) noexcept;
