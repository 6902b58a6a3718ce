// The transform on AVX2: the same kernels, with each 256-bit register carrying the four lanes of two
// neighbouring groups of a pass (or two neighbouring bins of a pass's only group, or two blocks of the
// lane combination), so every lane sees the same
// operations in the same order as on SSE2 and the results are the same bits. No fused multiply-adds:
// AVX2 alone does not enable them, and the library is built with -ffp-contract=off. This is the only source
// built for AVX2, and it includes nothing with code of its own beyond the kernels, so no AVX2 copy of a
// shared inline function can end up where a processor without AVX2 runs it.

#include "recognition/fft/PffftKernels.h"

#if KORVANE_PFFFT_AVX2
#    if ! defined(__AVX2__)
#        error "this source must be compiled for AVX2"
#    endif

#    include <immintrin.h>

namespace
{
struct AvxLanes
{
    __m256 v;

    static constexpr int groups = 2;

    static AvxLanes load (const float* p, std::ptrdiff_t next) noexcept
    {
        return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (p)), _mm_load_ps (p + next), 1)};
    }
    static AvxLanes loadUnaligned (const float* p, std::ptrdiff_t next) noexcept
    {
        return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p)), _mm_loadu_ps (p + next), 1)};
    }
    static AvxLanes splat (float x) noexcept { return {_mm256_set1_ps (x)}; }
    /** a in the first group's lanes, b in the second's. */
    static AvxLanes splatPair (float a, float b) noexcept
    {
        return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (a)), _mm_set1_ps (b), 1)};
    }
    /** The vectors at p and p + 4 of both groups: each group's eight floats in one load or store, and
        its halves sorted into the two registers. */
    static void loadTwo (const float* p, std::ptrdiff_t next, AvxLanes& a, AvxLanes& b, bool) noexcept
    {
        const __m256 first = _mm256_loadu_ps (p), second = _mm256_loadu_ps (p + next);
        a.v = _mm256_permute2f128_ps (first, second, 0x20);
        b.v = _mm256_permute2f128_ps (first, second, 0x31);
    }
    static void storeTwo (AvxLanes a, AvxLanes b, float* p, std::ptrdiff_t next, bool) noexcept
    {
        _mm256_storeu_ps (p, _mm256_permute2f128_ps (a.v, b.v, 0x20));
        _mm256_storeu_ps (p + next, _mm256_permute2f128_ps (a.v, b.v, 0x31));
    }

    /** The two groups' vectors side by side at p (a paired slot). */
    static AvxLanes loadPair (const float* p) noexcept { return {_mm256_loadu_ps (p)}; }
    void storePair (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    void store (float* p, std::ptrdiff_t next) const noexcept
    {
        _mm_store_ps (p, _mm256_castps256_ps128 (v));
        _mm_store_ps (p + next, _mm256_extractf128_ps (v, 1));
    }
    void storeUnaligned (float* p, std::ptrdiff_t next) const noexcept
    {
        _mm_storeu_ps (p, _mm256_castps256_ps128 (v));
        _mm_storeu_ps (p + next, _mm256_extractf128_ps (v, 1));
    }

    friend AvxLanes operator+ (AvxLanes a, AvxLanes b) noexcept { return {_mm256_add_ps (a.v, b.v)}; }
    friend AvxLanes operator- (AvxLanes a, AvxLanes b) noexcept { return {_mm256_sub_ps (a.v, b.v)}; }
    friend AvxLanes operator* (AvxLanes a, AvxLanes b) noexcept { return {_mm256_mul_ps (a.v, b.v)}; }
    // 0 - a, as on SSE2 (not a sign flip, which would turn +0 into -0).
    friend AvxLanes operator- (AvxLanes a) noexcept { return {_mm256_sub_ps (_mm256_setzero_ps(), a.v)}; }

    /** The 4 x 4 transpose within each half. */
    static void transpose (AvxLanes& a, AvxLanes& b, AvxLanes& c, AvxLanes& d) noexcept
    {
        const __m256 t0 = _mm256_unpacklo_ps (a.v, b.v), t1 = _mm256_unpacklo_ps (c.v, d.v);
        const __m256 t2 = _mm256_unpackhi_ps (a.v, b.v), t3 = _mm256_unpackhi_ps (c.v, d.v);
        a.v = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
        b.v = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
        c.v = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
        d.v = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
    }

    static void interleave (AvxLanes a, AvxLanes b, AvxLanes& lo, AvxLanes& hi) noexcept
    {
        lo.v = _mm256_unpacklo_ps (a.v, b.v);
        hi.v = _mm256_unpackhi_ps (a.v, b.v);
    }

    static void deinterleave (AvxLanes lo, AvxLanes hi, AvxLanes& a, AvxLanes& b) noexcept
    {
        a.v = _mm256_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (2, 0, 2, 0));
        b.v = _mm256_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (3, 1, 3, 1));
    }

    static AvxLanes reversed (AvxLanes a) noexcept { return {_mm256_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3))}; }
};
} // namespace

void pffftRunAvx2 (const PffftSetup& s, const float* input, float* output, float* work, int direction,
                   int ordered) noexcept
{
    Transform<AvxLanes, SseLanes>::run (s, input, output, work, direction, ordered);
}
#endif
