#pragma once

#include "recognition/harmonics/HarmonicSumTable.h"
#include "recognition/recognisers/Candidate.h"
#include "recognition/records/FixedVector.h"
#include "recognition/records/NoteSet.h"
#include "recognition/records/Tuning.h"

#include <cstdint>

/** The spectral workspace of one analysed frame: harmonic sums, per-note harmonic tables, the square-root,
    smoothed and peak-shaped spectra, the spectral peaks with their regions, the note scores and the
    candidate lists.

    It is filled by scoreCandidates and read by the note features, the admission test and the decoders.
    A recogniser holds one (about 45 KB) and reuses it for every frame; scoreCandidates starts by
    resetting it, so every frame sees the state of a freshly made workspace. Every list has a fixed
    capacity, so nothing here allocates.
*/
struct FrameAnalysis
{
    static constexpr int numNotes = 92;      ///< rows by MIDI note 0..91 (28..91 used)
    static constexpr int numColumns = 12;    ///< harmonic columns 0..11 (column 0 unused)
    static constexpr int numBins = 1024;     ///< bins of the main spectrum
    static constexpr int maxPeaks = 200;     ///< spectral peaks analysed per frame
    static constexpr int maxCandidates = 64; ///< one per note 28..91

    /** The peak lists hold one entry more than is analysed, so the last kept region can end where the
        next peak's region begins. */
    using PeakList = FixedVector<std::int32_t, maxPeaks + 1>;
    using CandidateList = FixedVector<Candidate, maxCandidates>;

    FrameAnalysis() noexcept { reset(); }

    /** Back to the state of a new workspace: empty lists, the default tuning, no open strings and every
        table zeroed (the harmonic sums read "no candidate"). */
    void reset() noexcept;

    /** How clearly the peaks that the set's harmonics reach stand out from the up to six peaks on either
        side of each: the mean explained level over itself plus the mean neighbouring level (0 when nothing is
        explained, 1 when the neighbours are silent). */
    float scoreNoteSet (NoteSet set) const noexcept;

    /** The number of analysed peaks (at most maxPeaks). */
    int getNumPeaks() const noexcept { return (int) peaks.size(); }

    //==============================================================================
    HarmonicSumTable harmonicSums;                   ///< best sum and fundamental by note
    std::int32_t harmonicBins[numNotes][numColumns]; ///< bin of harmonic k, 0 beyond 1023
    float harmonicValue[numNotes][numColumns];       ///< shapedSpectrum at each harmonic bin
    float cappedValue[numNotes][numColumns];         ///< harmonic values after capping
    float resolvedValue[numNotes][numColumns];       ///< capped values after peak sharing
    float noteScore[numNotes];                       ///< candidate score by note
    float shapedSpectrum[numBins];                   ///< sqrt (m) x (region-normalised sqrt (m))^power
    float sqrtSpectrum[numBins];                     ///< sqrt of the main magnitudes
    std::int32_t peakOfBin[numBins];                 ///< peak region of each bin (0 outside all)
    float weakNeighbour[numBins];                    ///< 1 for bins of a region dominated by a nearby peak
    float smoothedSpectrum[numBins];                 ///< blend of three moving averages of sqrtSpectrum
    float harmonicEnergy[numNotes];                  ///< shapedSpectrum summed over harmonics 1..11
    float admitWeight[numNotes];                     ///< 0, 0.25, 0.5 or 0.75 from the onset checks
    float admitFlag[numNotes];                       ///< 1 for notes flagged by the onset checks
    CandidateList candidates;                        ///< every note with a positive score, best first
    CandidateList accepted;                          ///< candidates that passed acceptCandidate
    PeakList peaks;                                  ///< peak bins, ascending
    PeakList regionStart;                            ///< region of peak i is [regionStart[i], regionEnd[i])
    PeakList regionEnd;
    TuningRecord tuning;                        ///< the tuning the frame was analysed with
    NoteSet openStrings;                        ///< the open-string notes (without transpose)
    std::int32_t plausibilityMemo[3][numNotes]; ///< 0 unknown, +1 passed, -1 failed
};
