#pragma once

#include "recognition/recognisers/CandidateScoring.h"
#include "support/TestSignals.h"

#include <cmath>
#include <memory>
#include <vector>

namespace frontend_test
{

/** The 1024-bin main magnitude spectrum of a signal at 44.1 kHz, computed here by a direct DFT (so the
    scoring tests do not depend on the FFT): the newest 2048 samples, Welch-windowed, zero-padded to 8192
    points, with the scaling of an 8192-point forward transform. Bin 0 is set to 0 as the recogniser does. */
inline std::vector<float> mainSpectrumOf (const std::vector<float>& signal, float gain = 0.66f)
{
    constexpr int windowLength = 2048;
    constexpr int fftSize = 8192;
    static const std::vector<double> cosTable = []
    {
        std::vector<double> t (fftSize);
        for (int i = 0; i < fftSize; ++i)
            t[(size_t) i] = std::cos (2.0 * 3.14159265358979323846 * i / fftSize);
        return t;
    }();

    std::vector<double> frame (windowLength, 0.0);
    const size_t offset = signal.size() >= windowLength ? signal.size() - windowLength : 0;
    const double c = windowLength - 1;
    for (int j = 0; j < windowLength && offset + (size_t) j < signal.size(); ++j)
    {
        const double e = (j - c / 2.0) / ((windowLength + 1) / 2.0);
        frame[(size_t) j] = (1.0 - e * e) * signal[offset + (size_t) j] * gain;
    }

    std::vector<float> magnitudes (1024, 0.0f);
    for (int k = 1; k < 1024; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < windowLength; ++j)
        {
            const int phase = (int) (((long long) k * j) % fftSize);
            re += frame[(size_t) j] * cosTable[(size_t) phase];
            im -= frame[(size_t) j] * cosTable[(size_t) ((phase + fftSize * 3 / 4) % fftSize)];
        }
        magnitudes[(size_t) k] = (float) std::sqrt (re * re + im * im);
    }
    return magnitudes;
}

/** The main spectrum of steady harmonic tones of the given MIDI notes at 44.1 kHz. */
inline std::vector<float> toneSpectrum (const std::vector<int>& notes, float amplitude = 0.5f)
{
    using korvane::test::TestSignals;
    std::vector<float> signal (4096, 0.0f);
    for (int note : notes)
    {
        const auto tone = TestSignals::harmonicTone (TestSignals::midiToHz (note), 44100.0, 4096, 10, amplitude);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += tone[i];
    }
    return mainSpectrumOf (signal);
}

/** A frame scored from steady tones of the given notes at 44.1 kHz, as the polyphonic recogniser scores it
    (threshold 1.5). */
inline std::unique_ptr<FrameAnalysis> scoredTone (const std::vector<int>& notes)
{
    auto fa = std::make_unique<FrameAnalysis>();
    const auto m = toneSpectrum (notes);
    scoreCandidates (*fa, TuningRecord(), m.data(), 44100, true, false, 8, 1.5f);
    return fa;
}

} // namespace frontend_test
