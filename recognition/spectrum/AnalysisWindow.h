#pragma once

#include "recognition/fft/AlignedFloatArray.h"

/** The analysis window tables of the short-time spectra, kinds 0..16.

    0 rectangular, 1 half Hann then flat, 2 Hamming, 3 Hann, 4 Hann (second form), 5 Blackman,
    6 Blackman-Harris, 7 Gaussian, 8 Welch, 9 half Hann then Welch, 10 triangular, 11 Kaiser (beta 3),
    12 Tukey (1 % taper), 13 none (the analysis builds its own taper), 14 flat-top, 15 Hann-Poisson,
    16 quartic; any other kind gives an all-zero table. Values are computed in double precision and
    stored as floats. The recognisers use kind 8 for the main spectrum and kind 15 for the wide one.
*/
struct AnalysisWindow
{
    enum Kind
    {
        rectangular = 0,
        halfHannFlat = 1,
        hamming = 2,
        hann = 3,
        hannSecondForm = 4,
        blackman = 5,
        blackmanHarris = 6,
        gaussian = 7,
        welch = 8,
        halfHannWelch = 9,
        triangular = 10,
        kaiser = 11,
        tukey = 12,
        signalTaper = 13,
        flatTop = 14,
        hannPoisson = 15,
        quartic = 16
    };
};

/** A window table of length values of the given kind. Throws std::bad_alloc when memory runs out. */
AlignedFloatArray makeAnalysisWindow (int kind, int length);

/** A Kaiser window of length values: I0 (beta^2 (1 - x^2)) / I0 (beta^2) over x in -1..1, with I0 of
    a squared argument summed as its power series. */
AlignedFloatArray makeKaiserWindow (double beta, int length);
