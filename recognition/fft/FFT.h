#pragma once

#include "recognition/fft/AlignedFloatArray.h"

#include <cstdint>
#include <memory>

struct PffftSetup;

/** A single-precision real FFT of a fixed size n with the system's half-complex layout.

    forward writes real parts 0..n/2 followed by imaginary parts n/2-1 down to 1, scaled by 8192/n;
    inverse scales by 1/n, so inverse (forward (x)) gives x times 8192/n. The work array is the
    caller's to use (the short-time analysis passes it as the output of forward).
*/
class FFT
{
public:
    explicit FFT (std::uint32_t n);
    virtual ~FFT();

    /** Transforms n floats of in into n half-complex floats of out; returns out. */
    AlignedFloatArray& forward (const AlignedFloatArray& in, AlignedFloatArray& out) noexcept
    {
        return forwardBins (in, out, 0);
    }

    /** Transforms a half-complex spectrum of n floats into n time samples (scaled by 1/n); returns out. */
    virtual AlignedFloatArray& inverse (const AlignedFloatArray& in, AlignedFloatArray& out) noexcept = 0;

    /** forward for a caller that reads only the lowest bins: writes out's real parts 0..bins-1 and n/2 and
        its imaginary parts of bins 1..bins-1 (the same values forward writes there) and leaves the rest of
        out as it was. Re-packing a whole spectrum of which an eighth is used is a pass over memory the
        frame has no need of. A bins of 0 or above n/2 writes everything. Returns out. */
    virtual AlignedFloatArray& forwardBins (const AlignedFloatArray& in, AlignedFloatArray& out,
                                            std::uint32_t bins) noexcept = 0;

    std::uint32_t getSize() const noexcept { return size; }
    std::uint32_t getBinCount() const noexcept { return binCount; }

    //==============================================================================
    std::uint32_t size;     ///< transform size n
    std::uint32_t binCount; ///< n / 2 + 1
    AlignedFloatArray work; ///< n floats for the caller

    FFT (const FFT&) = delete;
    FFT& operator= (const FFT&) = delete;
};

/** The FFT on the system's own PFFFT-style transform. */
class PFFFT : public FFT
{
public:
    /** Throws std::invalid_argument for a size the transform cannot do. */
    explicit PFFFT (std::uint32_t n);
    ~PFFFT() override;

    AlignedFloatArray& inverse (const AlignedFloatArray& in, AlignedFloatArray& out) noexcept override;
    AlignedFloatArray& forwardBins (const AlignedFloatArray& in, AlignedFloatArray& out,
                                    std::uint32_t bins) noexcept override;

private:
    PffftSetup* setup = nullptr; ///< owns its own scratch, so transforms need no stack or heap memory
    AlignedFloatArray ordered;   ///< the ordered transform output before re-packing
};

/** Makes a PFFFT of size n; the caller owns it. */
std::unique_ptr<FFT> makePFFFT (std::uint32_t n);
