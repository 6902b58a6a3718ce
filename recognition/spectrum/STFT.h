#pragma once

#include "recognition/fft/AlignedFloatArray.h"
#include "recognition/fft/FFT.h"
#include "recognition/spectrum/SpectrumBuffer.h"

#include <memory>

/** Short-time Fourier analysis over a sliding history of the most recent windowLength samples.

    Push samples as they arrive, then ask for the magnitude spectrum of the windowed history (zero-padded to
    the transform size). Every buffer is made by the constructor; pushing and analysing allocate nothing and
    run on the audio thread. Window kind 13 has no table: each analysis builds a taper from the signal,
    mirrored about the newest local peak of the history.

    The history slides along a store of twice its length, so a push writes only its own samples and the
    kept ones move to the front once per windowLength pushed samples, not on every block; the transform's
    zero padding is written once and kept, as nothing else writes there.
*/
class STFT
{
public:
    /** Throws std::bad_alloc (or the FFT's own exception for a size it cannot do) when it cannot be built. */
    STFT (int windowLength, int fftSize, int windowKind);
    virtual ~STFT();

    //==============================================================================
    /** Root mean square of the whole history (sum in double precision); 0 for an empty one. */
    virtual float getRms() const noexcept;

    /** Shifts the history left by n and writes samples[i] x gain into its last n places. A block longer
        than the history replaces all of it with the block's newest windowLength samples. */
    virtual void pushSamples (const float* samples, int n, float gain) noexcept;

    /** Windows the history into the FFT input, transforms it and copies the first bins magnitudes to out. */
    virtual void analyse (float* out, int bins) noexcept;

    /** Transforms windowLength + lengthDelta history samples from history[offset] on, unwindowed and
        zero-padded, and copies the first bins magnitudes. Positions outside the history read as 0 and at
        most the transform size is copied. */
    virtual void analyseShifted (float* out, int bins, int offset, int lengthDelta) noexcept;

    //==============================================================================
    int getWindowKind() const noexcept { return windowKind; }
    int getWindowLength() const noexcept { return windowLength; }
    int getFftSize() const noexcept { return (int) fftInput.getSize(); }
    const AlignedFloatArray& getWindow() const noexcept { return window; }
    /** The windowLength samples of the history, oldest first. */
    const float* getHistory() const noexcept { return historyStore.getData() + historyStart; }
    const AlignedFloatArray& getFftInput() const noexcept { return fftInput; }
    const SpectrumBuffer& getSpectrum() const noexcept { return spectrum; }

private:
    void buildSignalTaper() noexcept;
    void transformAndCopy (float* out, int bins) noexcept;
    /** Zeroes the FFT input from index count on, where it is not zero already. */
    void padFftInputFrom (int count) noexcept;

    int windowKind;
    int windowLength;
    std::unique_ptr<FFT> fft;
    AlignedFloatArray window;
    AlignedFloatArray fftInput;
    int fftInputZeroFrom = 0; // every FFT input value from here on is 0
    SpectrumBuffer spectrum;
    AlignedFloatArray historyStore; // 2 windowLength samples; the history starts at historyStart
    std::size_t historyStart = 0;
    AlignedFloatArray taper;

    STFT (const STFT&) = delete;
    STFT& operator= (const STFT&) = delete;
};
