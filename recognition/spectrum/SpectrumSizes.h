#pragma once

#include <optional>

/** The sizes of a recogniser's two spectrum processors for a sample rate.

    Rates within 200 Hz of 44100, 88200 or 176400 form the 44.1 kHz family, those within 200 Hz of 48000,
    96000 or 192000 the 48 kHz family; m is the rate over the family's base rate, rounded. Transform sizes
    and the hop grow with m, so a main-spectrum bin is always baseRate / 8192 Hz wide; in the 48 kHz family
    the window lengths are also stretched by 48000 / 44100, so a window lasts as long as at 44.1 kHz.

    @code
    if (auto sizes = SpectrumSizes::forSampleRate (rate, windowOption))
        main = new GuitarSpectrumProcessor (sizes->mainWindowLength, sizes->mainFftSize, sizes->hopSize,
                                            SpectrumSizes::mainWindowKind);
    @endcode
*/
struct SpectrumSizes
{
    static constexpr int mainWindowKind = 8;  ///< Welch
    static constexpr int wideWindowKind = 15; ///< Hann-Poisson
    static constexpr int shortWindowOption = 1;

    int baseRate = 0;         ///< 44100 or 48000
    int multiple = 0;         ///< m: 1, 2 or 4 for the listed rates
    int mainWindowLength = 0; ///< 2048 m (1024 m short, 1152 m monophonic), stretched at 48 kHz
    int mainFftSize = 0;      ///< 8192 m
    int wideWindowLength = 0; ///< 8192 m, stretched at 48 kHz
    int wideFftSize = 0;      ///< 16384 m
    int hopSize = 0;          ///< 256 m

    /** The sizes for a sample rate, or nothing for a rate the recognisers do not support. */
    static std::optional<SpectrumSizes> forSampleRate (double sampleRate, int windowOption) noexcept;

    /** The monophonic recogniser's sizes: the same family rules, but a main window of 1152 m (1253 at
        48 kHz), short enough to follow fast single-note runs. */
    static std::optional<SpectrumSizes> forMonophonicRate (double sampleRate) noexcept;

private:
    static std::optional<SpectrumSizes> forMainWindow (double sampleRate, int mainWindowBase) noexcept;
};
