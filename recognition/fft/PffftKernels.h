#pragma once

/*  The transform's kernels, written once over four-lane vector types. Every source that includes this
    header instantiates them in its own unnamed namespace, so a source compiled for a wider instruction
    set (whose code must only run where the processor has it) shares no code with the others.

    A lane type has four float lanes per group, and groups of them (1, or 2 for a type that does two
    neighbouring groups of a pass at once). All types run the same operations in the same order on every
    lane, so each gives the same bits.
*/

#include "recognition/fft/Pffft.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace
{
constexpr int maxFactors = 13; // the factor list is 15 ints: N/4, the count, then the factors
constexpr float sqrtHalf = 0.70710678f;
constexpr float halfSqrt3 = 0.8660254f;
constexpr float sqrt3 = 1.7320508f;
constexpr float sqrt2 = 1.41421356f;
} // namespace

struct PffftSetup
{
    int N = 0;
    int Ncvec = 0;
    int factors[15] = {};
    int kind = PFFFT_REAL;
    float* data = nullptr;
    float* e = nullptr;
    float* twiddle = nullptr;

    // The scratch area used when the caller passes none (so that large transforms need no big stack
    // array), and the passes in forward order (radix, sub-transform length, number of groups, twiddle
    // offset): the groups kept so that a transform divides nothing.
    float* scratch = nullptr;
    int numPasses = 0;
    int passRadix[maxFactors] = {};
    int passLength[maxFactors] = {};
    int passGroups[maxFactors] = {};
    int passTwiddles[maxFactors] = {};
};

#if KORVANE_PFFFT_AVX2
/** The transform on AVX2 (its own source, the only one compiled for it); call it only where the
    processor has AVX2. */
void pffftRunAvx2 (const PffftSetup& s, const float* input, float* output, float* work, int direction,
                   int ordered) noexcept;
#endif

namespace
{
//==============================================================================
// Four-lane vectors. The transform is written once over these; SSE2 is what x86-64 runs, the portable
// one is what other targets run (and what the tests compare the vector path against).

#if defined(__SSE2__)
struct SseLanes
{
    __m128 v;

    static constexpr int groups = 1;

    static SseLanes load (const float* p, std::ptrdiff_t) noexcept { return {_mm_load_ps (p)}; }
    static SseLanes loadUnaligned (const float* p, std::ptrdiff_t) noexcept { return {_mm_loadu_ps (p)}; }
    static SseLanes splat (float x) noexcept { return {_mm_set1_ps (x)}; }
    void store (float* p, std::ptrdiff_t) const noexcept { _mm_store_ps (p, v); }
    void storeUnaligned (float* p, std::ptrdiff_t) const noexcept { _mm_storeu_ps (p, v); }

    /** The vectors at p and p + 4. */
    static void loadTwo (const float* p, std::ptrdiff_t, SseLanes& a, SseLanes& b, bool aligned) noexcept
    {
        a = aligned ? load (p, 0) : loadUnaligned (p, 0);
        b = aligned ? load (p + 4, 0) : loadUnaligned (p + 4, 0);
    }
    static void storeTwo (SseLanes a, SseLanes b, float* p, std::ptrdiff_t, bool aligned) noexcept
    {
        aligned ? a.store (p, 0) : a.storeUnaligned (p, 0);
        aligned ? b.store (p + 4, 0) : b.storeUnaligned (p + 4, 0);
    }

    friend SseLanes operator+ (SseLanes a, SseLanes b) noexcept { return {_mm_add_ps (a.v, b.v)}; }
    friend SseLanes operator- (SseLanes a, SseLanes b) noexcept { return {_mm_sub_ps (a.v, b.v)}; }
    friend SseLanes operator* (SseLanes a, SseLanes b) noexcept { return {_mm_mul_ps (a.v, b.v)}; }
    friend SseLanes operator- (SseLanes a) noexcept { return {_mm_sub_ps (_mm_setzero_ps(), a.v)}; }

    static void transpose (SseLanes& a, SseLanes& b, SseLanes& c, SseLanes& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }

    /** lo = [a0 b0 a1 b1], hi = [a2 b2 a3 b3]. */
    static void interleave (SseLanes a, SseLanes b, SseLanes& lo, SseLanes& hi) noexcept
    {
        lo.v = _mm_unpacklo_ps (a.v, b.v);
        hi.v = _mm_unpackhi_ps (a.v, b.v);
    }

    static void deinterleave (SseLanes lo, SseLanes hi, SseLanes& a, SseLanes& b) noexcept
    {
        a.v = _mm_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (2, 0, 2, 0));
        b.v = _mm_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (3, 1, 3, 1));
    }

    static SseLanes reversed (SseLanes a) noexcept { return {_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3))}; }
    static SseLanes withFirstLane (SseLanes a, float x) noexcept { return {_mm_move_ss (a.v, _mm_set_ss (x))}; }
    static SseLanes fromFloats (float a, float b, float c, float d) noexcept { return {_mm_setr_ps (a, b, c, d)}; }
};
#endif

struct PortableLanes
{
    float x[4];

    static constexpr int groups = 1;

    static PortableLanes load (const float* p, std::ptrdiff_t) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    static PortableLanes loadUnaligned (const float* p, std::ptrdiff_t n) noexcept { return load (p, n); }
    static PortableLanes splat (float s) noexcept { return {{s, s, s, s}}; }
    void store (float* p, std::ptrdiff_t) const noexcept { std::memcpy (p, x, sizeof (x)); }
    void storeUnaligned (float* p, std::ptrdiff_t n) const noexcept { store (p, n); }

    /** The vectors at p and p + 4. */
    static void loadTwo (const float* p, std::ptrdiff_t, PortableLanes& a, PortableLanes& b, bool) noexcept
    {
        a = load (p, 0);
        b = load (p + 4, 0);
    }
    static void storeTwo (PortableLanes a, PortableLanes b, float* p, std::ptrdiff_t, bool) noexcept
    {
        a.store (p, 0);
        b.store (p + 4, 0);
    }

    friend PortableLanes operator+ (PortableLanes a, PortableLanes b) noexcept
    {
        return {{a.x[0] + b.x[0], a.x[1] + b.x[1], a.x[2] + b.x[2], a.x[3] + b.x[3]}};
    }
    friend PortableLanes operator- (PortableLanes a, PortableLanes b) noexcept
    {
        return {{a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2], a.x[3] - b.x[3]}};
    }
    friend PortableLanes operator* (PortableLanes a, PortableLanes b) noexcept
    {
        return {{a.x[0] * b.x[0], a.x[1] * b.x[1], a.x[2] * b.x[2], a.x[3] * b.x[3]}};
    }
    friend PortableLanes operator- (PortableLanes a) noexcept
    {
        return {{0.0f - a.x[0], 0.0f - a.x[1], 0.0f - a.x[2], 0.0f - a.x[3]}};
    }

    static void transpose (PortableLanes& a, PortableLanes& b, PortableLanes& c, PortableLanes& d) noexcept
    {
        const PortableLanes r[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i)
        {
            a.x[i] = r[i].x[0];
            b.x[i] = r[i].x[1];
            c.x[i] = r[i].x[2];
            d.x[i] = r[i].x[3];
        }
    }

    static void interleave (PortableLanes a, PortableLanes b, PortableLanes& lo, PortableLanes& hi) noexcept
    {
        lo = {{a.x[0], b.x[0], a.x[1], b.x[1]}};
        hi = {{a.x[2], b.x[2], a.x[3], b.x[3]}};
    }

    static void deinterleave (PortableLanes lo, PortableLanes hi, PortableLanes& a, PortableLanes& b) noexcept
    {
        a = {{lo.x[0], lo.x[2], hi.x[0], hi.x[2]}};
        b = {{lo.x[1], lo.x[3], hi.x[1], hi.x[3]}};
    }

    static PortableLanes reversed (PortableLanes a) noexcept { return {{a.x[3], a.x[2], a.x[1], a.x[0]}}; }
    static PortableLanes withFirstLane (PortableLanes a, float x) noexcept { return {{x, a.x[1], a.x[2], a.x[3]}}; }
    static PortableLanes fromFloats (float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
};

//==============================================================================
/** A complex number of four-lane vectors. */
template <typename V>
struct Cx
{
    V re, im;

    friend Cx operator+ (Cx a, Cx b) noexcept { return {a.re + b.re, a.im + b.im}; }
    friend Cx operator- (Cx a, Cx b) noexcept { return {a.re - b.re, a.im - b.im}; }
    Cx conj() const noexcept { return {re, -im}; }
    Cx scaled (float s) const noexcept { return {re * V::splat (s), im * V::splat (s)}; }

    /** z (c + i s), or z (c - i s) with conjugate. */
    Cx rotated (V c, V s, bool conjugate) const noexcept
    {
        if (conjugate)
            return {re * c + im * s, im * c - re * s};
        return {re * c - im * s, re * s + im * c};
    }
};

/** a + i b and a - i b, without a separate negation. */
template <typename V>
Cx<V> plusTimesI (Cx<V> a, Cx<V> b) noexcept
{
    return {a.re - b.im, a.im + b.re};
}

template <typename V>
Cx<V> minusTimesI (Cx<V> a, Cx<V> b) noexcept
{
    return {a.re + b.im, a.im - b.re};
}

/** a + conj (b) and a - conj (b). */
template <typename V>
Cx<V> plusConj (Cx<V> a, Cx<V> b) noexcept
{
    return {a.re + b.re, a.im - b.im};
}

template <typename V>
Cx<V> minusConj (Cx<V> a, Cx<V> b) noexcept
{
    return {a.re - b.re, a.im + b.im};
}

/** conj (a - b). */
template <typename V>
Cx<V> conjOfDifference (Cx<V> a, Cx<V> b) noexcept
{
    return {a.re - b.re, b.im - a.im};
}

/** Where a kernel finds its vectors: at p, and for a vector type that carries two neighbouring groups at
    once, the second group's at p + next floats. Paired, the two groups' vectors of each slot lie side by
    side (eight floats a slot, the second group's four after the first's), so a wide type moves them in one
    load or store; next is then unused. */
template <bool Paired>
struct VectorsOf
{
    float* p;
    std::ptrdiff_t next;

    static constexpr std::size_t floatsPerSlot = Paired ? 8 : 4;
};

using Vectors = VectorsOf<false>;

/** The vectors of one group or block at p, the next one next floats further on (or, paired, beside it). */
template <bool Paired = false>
VectorsOf<Paired> vectorsAt (const float* p, std::ptrdiff_t next) noexcept
{
    return {const_cast<float*> (p), next};
}

/** Vector i of a float array (four floats each, per group). */
template <typename V, bool Paired>
V vecAt (VectorsOf<Paired> base, std::size_t i) noexcept
{
    if constexpr (Paired)
        return V::loadPair (base.p + 8 * i);
    else
        return V::load (base.p + 4 * i, base.next);
}

template <typename V, bool Paired>
void putVec (VectorsOf<Paired> base, std::size_t i, V v) noexcept
{
    if constexpr (Paired)
        v.storePair (base.p + 8 * i);
    else
        v.store (base.p + 4 * i, base.next);
}

template <typename V, bool Paired>
Cx<V> cxAt (VectorsOf<Paired> base, std::size_t i) noexcept
{
    if constexpr (Paired)
        return {vecAt<V> (base, i), vecAt<V> (base, i + 1)};
    else
    {
        Cx<V> z;
        V::loadTwo (base.p + 4 * i, base.next, z.re, z.im, true);
        return z;
    }
}

template <typename V, bool Paired>
void putCx (VectorsOf<Paired> base, std::size_t i, Cx<V> z) noexcept
{
    if constexpr (Paired)
    {
        putVec (base, i, z.re);
        putVec (base, i + 1, z.im);
    }
    else
        V::storeTwo (z.re, z.im, base.p + 4 * i, base.next, true);
}

/** The pass twiddle pair r (1-based) at t: cos and sin of the positive pass angle. */
template <typename V>
void twiddleAt (const float* t, int r, V& c, V& s) noexcept
{
    c = V::splat (t[2 * (r - 1)]);
    s = V::splat (t[2 * (r - 1) + 1]);
}

/** The vectors at a slot of base, the second group's where base says; or, along bins, those of the next
    bin of the same group, two vectors up (direction 1) or down (-1). */
template <bool AlongBins, bool Paired>
VectorsOf<Paired> slotOf (VectorsOf<Paired> base, std::size_t slot, int direction) noexcept
{
    static_assert (! (AlongBins && Paired), "bins of one group are never paired");
    return {base.p + VectorsOf<Paired>::floatsPerSlot * slot, AlongBins ? 8 * direction : base.next};
}

/** twiddleAt, or along bins the pair r of this bin and of the next one, perBin floats on. */
template <typename V, bool AlongBins>
void twiddlesAt (const float* t, int r, int perBin, V& c, V& s) noexcept
{
    if constexpr (AlongBins)
    {
        c = V::splatPair (t[2 * (r - 1)], t[2 * (r - 1) + perBin]);
        s = V::splatPair (t[2 * (r - 1) + 1], t[2 * (r - 1) + 1 + perBin]);
    }
    else
        twiddleAt (t, r, c, s);
}

//==============================================================================
/*  The real passes. A call does groups cBegin..cEnd-1 of a pass and, of each, the interior bins
    qBegin..qEnd-1 and the first and middle bins; along bins (two neighbouring bins of one group in each
    vector) it does the interior bins alone.

    A pass of radix p combines p half-complex sub-spectra of length L (the DFTs of the sequences that take
    every (C' p)-th vector at offsets c' + C' r) into the half-complex spectrum of length p L of every C'-th
    vector at offset c'. Sub-transform r of group c' sits at vector (C' r + c') L, the result at c' p L.

    Half-complex storage of length L: slot 0 holds Z(0); for even L slot 1 holds Z(L/2) and Z(q) sits at
    slots 2q, 2q + 1; for odd L Z(q) sits at slots 2q - 1, 2q. Bins above L/2 are conjugates of those below,
    so each pass computes bins q + L u for q <= L/2 and stores the ones past the middle as conjugates of
    their mirror bins.

    A backward pass undoes its forward pass up to a factor p: it reads the combined spectrum (x) and writes
    the sub-spectra (z), so z is read going forward and written going backward.
*/
struct PassShape
{
    int L, Cp;

    constexpr int slotOffset() const noexcept { return (L & 1) ? -1 : 0; }
    constexpr int interiorCount() const noexcept { return (L - 1) / 2; }
};

template <typename V, bool Backward>
struct RealPasses
{
    using C = Cx<V>;

    // Inlined, so a caller that knows the pass's shape when compiled gets its loops unrolled.
    template <bool AlongBins, bool ZPaired = false, bool XPaired = false>
    [[gnu::always_inline]] static void radix2 (PassShape shape, const float* in, float* out, const float* tw,
                                               int cBegin, int cEnd, int qBegin, int qEnd) noexcept
    {
        const int L = shape.L, Lp = 2 * L, offIn = shape.slotOffset();
        for (int c = cBegin; c < cEnd; c += AlongBins ? 1 : V::groups)
        {
            VectorsOf<ZPaired> z[2];
            for (int r = 0; r < 2; ++r)
                z[r] = vectorsAt<ZPaired> ((Backward ? out : in) + 4 * (std::size_t) (shape.Cp * r + c) * L, 4 * L);
            const auto x = vectorsAt<XPaired> ((Backward ? in : out) + 4 * (std::size_t) c * Lp, 4 * Lp);

            if constexpr (! AlongBins)
            {
                if constexpr (! Backward)
                {
                    const V a0 = vecAt<V> (z[0], 0), a1 = vecAt<V> (z[1], 0);
                    putVec (x, 0, a0 + a1);
                    putVec (x, 1, a0 - a1);
                }
                else
                {
                    const V v0 = vecAt<V> (x, 0), v1 = vecAt<V> (x, 1);
                    putVec (z[0], 0, v0 + v1);
                    putVec (z[1], 0, v0 - v1);
                }
            }

            for (int q = qBegin; q < qEnd; q += AlongBins ? V::groups : 1)
            {
                V cs, sn;
                twiddlesAt<V, AlongBins> (tw + 2 * (q - 1), 1, 2, cs, sn);
                const std::size_t zs = (std::size_t) (2 * q + offIn);
                const std::size_t k0 = (std::size_t) (2 * q), k1 = (std::size_t) (2 * (L - q));
                if constexpr (! Backward)
                {
                    const C z0 = cxAt<V> (slotOf<AlongBins> (z[0], zs, 1), 0);
                    const C t1 = cxAt<V> (slotOf<AlongBins> (z[1], zs, 1), 0).rotated (cs, sn, true);
                    putCx (slotOf<AlongBins> (x, k0, 1), 0, z0 + t1);
                    putCx (slotOf<AlongBins> (x, k1, -1), 0, conjOfDifference (z0, t1));
                }
                else
                {
                    const C v0 = cxAt<V> (slotOf<AlongBins> (x, k0, 1), 0),
                            w1 = cxAt<V> (slotOf<AlongBins> (x, k1, -1), 0);
                    putCx (slotOf<AlongBins> (z[0], zs, 1), 0, plusConj (v0, w1));
                    putCx (slotOf<AlongBins> (z[1], zs, 1), 0, minusConj (v0, w1).rotated (cs, sn, false));
                }
            }

            if (! AlongBins && (L & 1) == 0)
            {
                if constexpr (! Backward)
                    putCx (x, (std::size_t) L, C{vecAt<V> (z[0], 1), -vecAt<V> (z[1], 1)});
                else
                {
                    const C v = cxAt<V> (x, (std::size_t) L);
                    const V two = V::splat (2.0f);
                    putVec (z[0], 1, two * v.re);
                    putVec (z[1], 1, -(two * v.im));
                }
            }
        }
    }

    template <bool AlongBins, bool ZPaired = false, bool XPaired = false>
    static void radix3 (PassShape shape, const float* in, float* out, const float* tw, int cBegin, int cEnd, int qBegin,
                        int qEnd) noexcept
    {
        const int L = shape.L, Lp = 3 * L, off = shape.slotOffset(); // L and 3L have the same parity
        const V half = V::splat (0.5f), k3 = V::splat (halfSqrt3), r3 = V::splat (sqrt3);
        for (int c = cBegin; c < cEnd; c += AlongBins ? 1 : V::groups)
        {
            VectorsOf<ZPaired> z[3];
            for (int r = 0; r < 3; ++r)
                z[r] = vectorsAt<ZPaired> ((Backward ? out : in) + 4 * (std::size_t) (shape.Cp * r + c) * L, 4 * L);
            const auto x = vectorsAt<XPaired> ((Backward ? in : out) + 4 * (std::size_t) c * Lp, 4 * Lp);
            const std::size_t kL = (std::size_t) (2 * L + off);

            if constexpr (! AlongBins)
            {
                if constexpr (! Backward)
                {
                    const V a0 = vecAt<V> (z[0], 0), a1 = vecAt<V> (z[1], 0), a2 = vecAt<V> (z[2], 0);
                    putVec (x, 0, a0 + a1 + a2);
                    putCx (x, kL, C{a0 - half * (a1 + a2), -(k3 * (a1 - a2))});
                }
                else
                {
                    const V v0 = vecAt<V> (x, 0);
                    const C v1 = cxAt<V> (x, kL);
                    putVec (z[0], 0, v0 + V::splat (2.0f) * v1.re);
                    putVec (z[1], 0, v0 - v1.re - r3 * v1.im);
                    putVec (z[2], 0, v0 - v1.re + r3 * v1.im);
                }
            }

            for (int q = qBegin; q < qEnd; q += AlongBins ? V::groups : 1)
            {
                V c1, s1, c2, s2;
                const float* t = tw + 4 * (q - 1);
                twiddlesAt<V, AlongBins> (t, 1, 4, c1, s1);
                twiddlesAt<V, AlongBins> (t, 2, 4, c2, s2);
                const std::size_t zs = (std::size_t) (2 * q + off);
                const std::size_t k0 = zs, k1 = (std::size_t) (2 * (q + L) + off),
                                  k2 = (std::size_t) (2 * (L - q) + off);
                if constexpr (! Backward)
                {
                    const C t0 = cxAt<V> (slotOf<AlongBins> (z[0], zs, 1), 0);
                    const C t1 = cxAt<V> (slotOf<AlongBins> (z[1], zs, 1), 0).rotated (c1, s1, true);
                    const C t2 = cxAt<V> (slotOf<AlongBins> (z[2], zs, 1), 0).rotated (c2, s2, true);
                    const C sum = t1 + t2, dif = t1 - t2;
                    const C mid = t0 - sum.scaled (0.5f);
                    const C k = C{k3 * dif.re, k3 * dif.im};
                    putCx (slotOf<AlongBins> (x, k0, 1), 0, t0 + sum);
                    putCx (slotOf<AlongBins> (x, k1, 1), 0, minusTimesI (mid, k));
                    putCx (slotOf<AlongBins> (x, k2, -1), 0, plusTimesI (mid, k).conj());
                }
                else
                {
                    const C v0 = cxAt<V> (slotOf<AlongBins> (x, k0, 1), 0),
                            v1 = cxAt<V> (slotOf<AlongBins> (x, k1, 1), 0),
                            w2 = cxAt<V> (slotOf<AlongBins> (x, k2, -1), 0);
                    const C sum = plusConj (v1, w2), dif = minusConj (v1, w2);
                    const C mid = v0 - sum.scaled (0.5f);
                    const C k = C{k3 * dif.re, k3 * dif.im};
                    putCx (slotOf<AlongBins> (z[0], zs, 1), 0, v0 + sum);
                    putCx (slotOf<AlongBins> (z[1], zs, 1), 0, plusTimesI (mid, k).rotated (c1, s1, false));
                    putCx (slotOf<AlongBins> (z[2], zs, 1), 0, minusTimesI (mid, k).rotated (c2, s2, false));
                }
            }

            if (! AlongBins && (L & 1) == 0)
            {
                if constexpr (! Backward)
                {
                    const V a0 = vecAt<V> (z[0], 1), a1 = vecAt<V> (z[1], 1), a2 = vecAt<V> (z[2], 1);
                    putCx (x, (std::size_t) L, C{a0 + half * (a1 - a2), -(k3 * (a1 + a2))});
                    putVec (x, 1, a0 - a1 + a2);
                }
                else
                {
                    const C v = cxAt<V> (x, (std::size_t) L);
                    const V n = vecAt<V> (x, 1);
                    const V d = v.re - n, rb = r3 * v.im;
                    putVec (z[0], 1, V::splat (2.0f) * v.re + n);
                    putVec (z[1], 1, d - rb);
                    putVec (z[2], 1, -d - rb);
                }
            }
        }
    }

    // Inlined, so a caller that knows the pass's shape when compiled gets its loops unrolled.
    template <bool AlongBins, bool ZPaired = false, bool XPaired = false>
    [[gnu::always_inline]] static void radix4 (PassShape shape, const float* in, float* out, const float* tw,
                                               int cBegin, int cEnd, int qBegin, int qEnd) noexcept
    {
        const int L = shape.L, Lp = 4 * L, offIn = shape.slotOffset();
        const V two = V::splat (2.0f), rh = V::splat (sqrtHalf);
        for (int c = cBegin; c < cEnd; c += AlongBins ? 1 : V::groups)
        {
            VectorsOf<ZPaired> z[4];
            for (int r = 0; r < 4; ++r)
                z[r] = vectorsAt<ZPaired> ((Backward ? out : in) + 4 * (std::size_t) (shape.Cp * r + c) * L, 4 * L);
            const auto x = vectorsAt<XPaired> ((Backward ? in : out) + 4 * (std::size_t) c * Lp, 4 * Lp);
            const std::size_t kL = (std::size_t) (2 * L);

            if constexpr (! AlongBins)
            {
                if constexpr (! Backward)
                {
                    const V a0 = vecAt<V> (z[0], 0), a1 = vecAt<V> (z[1], 0), a2 = vecAt<V> (z[2], 0),
                            a3 = vecAt<V> (z[3], 0);
                    const V s02 = a0 + a2, d02 = a0 - a2, s13 = a1 + a3, d13 = a1 - a3;
                    putVec (x, 0, s02 + s13);
                    putVec (x, 1, s02 - s13);
                    putCx (x, kL, C{d02, -d13});
                }
                else
                {
                    const V v0 = vecAt<V> (x, 0), v2 = vecAt<V> (x, 1);
                    const C v1 = cxAt<V> (x, kL);
                    const V p02 = v0 + v2, m02 = v0 - v2, re2 = two * v1.re, im2 = two * v1.im;
                    putVec (z[0], 0, p02 + re2);
                    putVec (z[1], 0, m02 - im2);
                    putVec (z[2], 0, p02 - re2);
                    putVec (z[3], 0, m02 + im2);
                }
            }

            for (int q = qBegin; q < qEnd; q += AlongBins ? V::groups : 1)
            {
                V c1, s1, c2, s2, c3, s3;
                const float* t = tw + 6 * (q - 1);
                twiddlesAt<V, AlongBins> (t, 1, 6, c1, s1);
                twiddlesAt<V, AlongBins> (t, 2, 6, c2, s2);
                twiddlesAt<V, AlongBins> (t, 3, 6, c3, s3);
                const std::size_t zs = (std::size_t) (2 * q + offIn);
                const std::size_t k0 = (std::size_t) (2 * q), k1 = (std::size_t) (2 * (q + L)),
                                  k2 = (std::size_t) (2 * (2 * L - q)), k3 = (std::size_t) (2 * (L - q));
                if constexpr (! Backward)
                {
                    const C t0 = cxAt<V> (slotOf<AlongBins> (z[0], zs, 1), 0);
                    const C t1 = cxAt<V> (slotOf<AlongBins> (z[1], zs, 1), 0).rotated (c1, s1, true);
                    const C t2 = cxAt<V> (slotOf<AlongBins> (z[2], zs, 1), 0).rotated (c2, s2, true);
                    const C t3 = cxAt<V> (slotOf<AlongBins> (z[3], zs, 1), 0).rotated (c3, s3, true);
                    const C s02 = t0 + t2, d02 = t0 - t2, s13 = t1 + t3, d13 = t1 - t3;
                    putCx (slotOf<AlongBins> (x, k0, 1), 0, s02 + s13);
                    putCx (slotOf<AlongBins> (x, k1, 1), 0, minusTimesI (d02, d13));
                    putCx (slotOf<AlongBins> (x, k2, -1), 0, conjOfDifference (s02, s13));
                    putCx (slotOf<AlongBins> (x, k3, -1), 0, plusTimesI (d02, d13).conj());
                }
                else
                {
                    const C v0 = cxAt<V> (slotOf<AlongBins> (x, k0, 1), 0),
                            v1 = cxAt<V> (slotOf<AlongBins> (x, k1, 1), 0);
                    const C w2 = cxAt<V> (slotOf<AlongBins> (x, k2, -1), 0),
                            w3 = cxAt<V> (slotOf<AlongBins> (x, k3, -1), 0);
                    const C p02 = plusConj (v0, w2), m02 = minusConj (v0, w2);
                    const C p13 = plusConj (v1, w3), m13 = minusConj (v1, w3);
                    putCx (slotOf<AlongBins> (z[0], zs, 1), 0, p02 + p13);
                    putCx (slotOf<AlongBins> (z[1], zs, 1), 0, plusTimesI (m02, m13).rotated (c1, s1, false));
                    putCx (slotOf<AlongBins> (z[2], zs, 1), 0, (p02 - p13).rotated (c2, s2, false));
                    putCx (slotOf<AlongBins> (z[3], zs, 1), 0, minusTimesI (m02, m13).rotated (c3, s3, false));
                }
            }

            if (! AlongBins && (L & 1) == 0)
            {
                const std::size_t kA = (std::size_t) L, kB = (std::size_t) (3 * L);
                if constexpr (! Backward)
                {
                    const V a0 = vecAt<V> (z[0], 1), a1 = vecAt<V> (z[1], 1), a2 = vecAt<V> (z[2], 1),
                            a3 = vecAt<V> (z[3], 1);
                    const V h = rh * (a1 - a3), g = rh * (a1 + a3);
                    putCx (x, kA, C{a0 + h, -(a2 + g)});
                    putCx (x, kB, C{a0 - h, a2 - g});
                }
                else
                {
                    const C u = cxAt<V> (x, kA), w = cxAt<V> (x, kB);
                    const V r2 = V::splat (sqrt2);
                    putVec (z[0], 1, two * (u.re + w.re));
                    putVec (z[1], 1, r2 * (u.re - u.im - w.re - w.im));
                    putVec (z[2], 1, two * (w.im - u.im));
                    putVec (z[3], 1, -(r2 * (u.re + u.im - w.re + w.im)));
                }
            }
        }
    }
};

//==============================================================================
/*  The complex passes: the same decomposition without the symmetry. Element q of a sub-transform is two
    vectors (real parts, imaginary parts); each pass computes all p L bins. */
template <typename V, bool Backward>
struct ComplexPasses
{
    using C = Cx<V>;

    template <int P>
    static void radix (PassShape shape, const float* in, float* out, const float* tw, int cBegin, int cEnd) noexcept
    {
        const int L = shape.L, Cp = shape.Cp;
        const int Lp = P * L;
        const V half = V::splat (0.5f), k3 = V::splat (halfSqrt3);
        for (int c = cBegin; c < cEnd; c += V::groups)
        {
            Vectors src[P], dst[P];
            for (int r = 0; r < P; ++r)
            {
                if constexpr (! Backward)
                {
                    src[r] = vectorsAt (in + 8 * (std::size_t) (Cp * r + c) * L, 8 * L);
                    dst[r] = vectorsAt (out + 8 * ((std::size_t) c * Lp + (std::size_t) r * L), 8 * Lp);
                }
                else
                {
                    src[r] = vectorsAt (in + 8 * ((std::size_t) c * Lp + (std::size_t) r * L), 8 * Lp);
                    dst[r] = vectorsAt (out + 8 * (std::size_t) (Cp * r + c) * L, 8 * L);
                }
            }

            for (int q = 0; q < L; ++q)
            {
                const float* t = tw + 2 * (P - 1) * q;
                const std::size_t at = 2 * (std::size_t) q;
                C v[P];
                for (int r = 0; r < P; ++r)
                    v[r] = cxAt<V> (src[r], at);

                if constexpr (! Backward)
                {
                    for (int r = 1; r < P; ++r)
                    {
                        V cs, sn;
                        twiddleAt (t, r, cs, sn);
                        v[r] = v[r].rotated (cs, sn, true);
                    }
                }

                C y[P];
                if constexpr (P == 2)
                {
                    y[0] = v[0] + v[1];
                    y[1] = v[0] - v[1];
                }
                else if constexpr (P == 3)
                {
                    const C sum = v[1] + v[2], dif = v[1] - v[2];
                    const C mid = v[0] - C{half * sum.re, half * sum.im};
                    const C k = C{k3 * dif.re, k3 * dif.im};
                    y[0] = v[0] + sum;
                    y[1] = Backward ? plusTimesI (mid, k) : minusTimesI (mid, k);
                    y[2] = Backward ? minusTimesI (mid, k) : plusTimesI (mid, k);
                }
                else
                {
                    const C s02 = v[0] + v[2], d02 = v[0] - v[2], s13 = v[1] + v[3], d13 = v[1] - v[3];
                    y[0] = s02 + s13;
                    y[1] = Backward ? plusTimesI (d02, d13) : minusTimesI (d02, d13);
                    y[2] = s02 - s13;
                    y[3] = Backward ? minusTimesI (d02, d13) : plusTimesI (d02, d13);
                }

                if constexpr (Backward)
                {
                    for (int r = 1; r < P; ++r)
                    {
                        V cs, sn;
                        twiddleAt (t, r, cs, sn);
                        y[r] = y[r].rotated (cs, sn, false);
                    }
                }

                for (int r = 0; r < P; ++r)
                    putCx (dst[r], at, y[r]);
            }
        }
    }
};

//==============================================================================
/*  Where the values of the internal block order sit in the canonical layouts:
    real    [X(0), X(N/2), Re X(1), Im X(1), ..., Re X(N/2 - 1), Im X(N/2 - 1)]
    complex [Re X(0), Im X(0), ..., Re X(N - 1), Im X(N - 1)] */
template <typename V>
struct Reordering
{
    /** Pairs (re, im) of four consecutive bins, ascending, to or from the canonical floats at f. */
    static void putPairs (Vectors f, V re, V im, bool aligned) noexcept
    {
        V lo, hi;
        V::interleave (re, im, lo, hi);
        V::storeTwo (lo, hi, f.p, f.next, aligned);
    }

    static void getPairs (Vectors f, V& re, V& im, bool aligned) noexcept
    {
        V lo, hi;
        V::loadTwo (f.p, f.next, lo, hi, aligned);
        V::deinterleave (lo, hi, re, im);
    }

    /** Float offsets in the canonical layout of the four bins of vector pair v of internal block i,
        and whether that group runs downward (lane 0 is the highest bin). */
    static std::size_t realGroupStart (std::size_t M, std::size_t i, int pair, bool& descending) noexcept
    {
        descending = pair >= 2;
        switch (pair)
        {
        case 0:
            return 8 * i;
        case 1:
            return 2 * M + 8 * i;
        case 2:
            return 2 * (2 * M - 4 * i - 3);
        default:
            return 2 * (M - 4 * i - 3);
        }
    }

    /** Stores the four bins of pair `pair` of internal block i at their canonical places. For the real kind
        block 0 goes through storeBlockZero instead. FixedM, when not 0, is the set-up's N / 4 known when
        compiled (of the real kind). */
    template <int FixedM = 0>
    [[gnu::always_inline]] static void storeGroup (const PffftSetup& s, float* out, std::size_t i, int pair,
                                                   Cx<V> z) noexcept
    {
        const std::size_t M = FixedM != 0 ? (std::size_t) FixedM : (std::size_t) s.N / 4;
        if (FixedM == 0 && s.kind != PFFFT_REAL)
        {
            putPairs (vectorsAt (out + 2 * M * (std::size_t) pair + 8 * i, 8), z.re, z.im, true);
            return;
        }
        // The next block's four bins lie eight floats on, or back for a descending group.
        bool descending;
        const std::size_t at = realGroupStart (M, i, pair, descending);
        if (descending)
            putPairs (vectorsAt (out + at, -8), V::reversed (z.re), V::reversed (z.im), false);
        else
            putPairs (vectorsAt (out + at, 8), z.re, z.im, true);
    }

    template <int FixedM = 0>
    [[gnu::always_inline]] static Cx<V> loadGroup (const PffftSetup& s, const float* in, std::size_t i,
                                                   int pair) noexcept
    {
        const std::size_t M = FixedM != 0 ? (std::size_t) FixedM : (std::size_t) s.N / 4;
        Cx<V> z;
        if (FixedM == 0 && s.kind != PFFFT_REAL)
        {
            getPairs (vectorsAt (in + 2 * M * (std::size_t) pair + 8 * i, 8), z.re, z.im, true);
            return z;
        }
        bool descending;
        const std::size_t at = realGroupStart (M, i, pair, descending);
        getPairs (vectorsAt (in + at, descending ? -8 : 8), z.re, z.im, ! descending);
        if (descending)
            return {V::reversed (z.re), V::reversed (z.im)};
        return z;
    }

    /** The 32 floats of block 0 (internal order, at first, with lane 0 of vector v replaced by special[v])
        to their canonical places. Lane 0 of its vectors carries X(0), X(N/2), X(M), X(3M/2) and X(M/2);
        lanes 1 to 3 carry X(j), X(M + j), X(2M - j) and X(M - j). The descending groups end, past their
        lane 1, with the bin lane 0 carries. The lanes are replaced in registers: a vector load of floats
        just stored one by one would wait for the stores to drain. */
    [[gnu::always_inline]] static void storeBlockZero (std::size_t M, const float* first, const float (&special)[8],
                                                       float* out) noexcept
    {
        const Vectors b = vectorsAt (first, 0);
        auto vector = [&] (int v) { return V::withFirstLane (vecAt<V> (b, (std::size_t) v), special[v]); };
        putPairs (vectorsAt (out, 0), vector (0), vector (1), true);
        putPairs (vectorsAt (out + 2 * M, 0), vector (2), vector (3), true);
        for (int pair = 2; pair < 4; ++pair)
        {
            // X(2M - j) or X(M - j) for j = 3, 2, 1 end at 4M or 2M; lane 0 goes to 3M or M.
            const std::size_t end = pair == 2 ? 4 * M : 2 * M, middle = pair == 2 ? 3 * M : M;
            V lo, hi;
            V::interleave (V::reversed (vector (2 * pair)), V::reversed (vector (2 * pair + 1)), lo, hi);
            lo.storeUnaligned (out + end - 6, 0);
            alignas (16) float last[4];
            hi.store (last, 0);
            out[end - 2] = last[0];
            out[end - 1] = last[1];
            out[middle] = last[2];
            out[middle + 1] = last[3];
        }
    }

    /** The inverse of storeBlockZero: block 0 from its canonical places to first. */
    [[gnu::always_inline]] static void loadBlockZero (std::size_t M, const float* in, float* first) noexcept
    {
        const Vectors b = vectorsAt (first, 0);
        V re, im;
        getPairs (vectorsAt (in, 0), re, im, true);
        putVec (b, 0, re);
        putVec (b, 1, im);
        getPairs (vectorsAt (in + 2 * M, 0), re, im, true);
        putVec (b, 2, re);
        putVec (b, 3, im);
        for (int pair = 2; pair < 4; ++pair)
        {
            const std::size_t end = pair == 2 ? 4 * M : 2 * M, special = pair == 2 ? 3 * M : M;
            const V last = V::fromFloats (in[end - 2], in[end - 1], in[special], in[special + 1]);
            V::deinterleave (V::loadUnaligned (in + end - 6, 0), last, re, im);
            putVec (b, 2 * (std::size_t) pair, V::reversed (re));
            putVec (b, 2 * (std::size_t) pair + 1, V::reversed (im));
        }
    }
};

//==============================================================================
/*  Combining the four lane spectra. Lane l of the lane spectra holds the DFT of x(4j + l); bin q + M u
    of the whole sequence is the radix-4 combination of the four lane bins q twiddled by w_N^(l q). Four
    consecutive bins q are done at once after a 4 x 4 transpose, with the set-up's lane-combining twiddles.

    Internal block order, block i (bins q = 4i..4i+3), eight vectors:
    real kind:    X(q), X(q + M), X(2M - q), X(M - q)          (each as real parts, imaginary parts)
    complex kind: X(q), X(q + M), X(q + 2M), X(q + 3M)
    In the real kind the q = 0 lane of block 0 carries X(0) and X(N/2) (in the first pair), X(M), X(3M/2)
    and X(M/2) instead.
*/
template <typename V>
struct LaneCombination
{
    using C = Cx<V>;

    static void transposeBlock (C& z0, C& z1, C& z2, C& z3) noexcept
    {
        V::transpose (z0.re, z1.re, z2.re, z3.re);
        V::transpose (z0.im, z1.im, z2.im, z3.im);
    }

    /** Blocks begin..end-1, stored in the internal order at out or, with Canonical, at their places in the
        canonical layout. */
    template <bool Real, bool Canonical, int FixedM = 0>
    [[gnu::always_inline]] static void finaliseBlocks (const PffftSetup& s, const float* in, float* out,
                                                       std::size_t begin, std::size_t end) noexcept
    {
        for (std::size_t i = begin; i < end; i += V::groups)
        {
            const Vectors b = vectorsAt (in + 32 * i, 32);
            C z0 = cxAt<V> (b, 0), z1 = cxAt<V> (b, 2), z2 = cxAt<V> (b, 4), z3 = cxAt<V> (b, 6);
            transposeBlock (z0, z1, z2, z3);

            const Vectors t = vectorsAt (s.e + 24 * i, 24);
            z1 = z1.rotated (vecAt<V> (t, 0), vecAt<V> (t, 1), false);
            z2 = z2.rotated (vecAt<V> (t, 2), vecAt<V> (t, 3), false);
            z3 = z3.rotated (vecAt<V> (t, 4), vecAt<V> (t, 5), false);

            const C s02 = z0 + z2, d02 = z0 - z2, s13 = z1 + z3, d13 = z1 - z3;
            const C x0 = s02 + s13, x1 = minusTimesI (d02, d13);
            const C x2 = Real ? conjOfDifference (s02, s13) : s02 - s13;
            const C x3 = Real ? plusTimesI (d02, d13).conj() : plusTimesI (d02, d13);
            if constexpr (Canonical)
            {
                Reordering<V>::template storeGroup<FixedM> (s, out, i, 0, x0);
                Reordering<V>::template storeGroup<FixedM> (s, out, i, 1, x1);
                Reordering<V>::template storeGroup<FixedM> (s, out, i, 2, x2);
                Reordering<V>::template storeGroup<FixedM> (s, out, i, 3, x3);
            }
            else
            {
                const Vectors o = vectorsAt (out + 32 * i, 32);
                putCx (o, 0, x0);
                putCx (o, 2, x1);
                putCx (o, 4, x2);
                putCx (o, 6, x3);
            }
        }
    }

    template <bool Real, bool Canonical, int FixedM = 0>
    [[gnu::always_inline]] static void preprocessBlocks (const PffftSetup& s, const float* in, float* out,
                                                         std::size_t begin, std::size_t end) noexcept
    {
        for (std::size_t i = begin; i < end; i += V::groups)
        {
            C v0, v1, w2, w3;
            if constexpr (Canonical)
            {
                v0 = Reordering<V>::template loadGroup<FixedM> (s, in, i, 0);
                v1 = Reordering<V>::template loadGroup<FixedM> (s, in, i, 1);
                w2 = Reordering<V>::template loadGroup<FixedM> (s, in, i, 2);
                w3 = Reordering<V>::template loadGroup<FixedM> (s, in, i, 3);
            }
            else
            {
                const Vectors b = vectorsAt (in + 32 * i, 32);
                v0 = cxAt<V> (b, 0);
                v1 = cxAt<V> (b, 2);
                w2 = cxAt<V> (b, 4);
                w3 = cxAt<V> (b, 6);
            }
            // The real kind holds the upper bins as the conjugates of their mirrors.
            const C p02 = Real ? plusConj (v0, w2) : v0 + w2, m02 = Real ? minusConj (v0, w2) : v0 - w2;
            const C p13 = Real ? plusConj (v1, w3) : v1 + w3, m13 = Real ? minusConj (v1, w3) : v1 - w3;

            C z0 = p02 + p13, z1 = plusTimesI (m02, m13), z2 = p02 - p13, z3 = minusTimesI (m02, m13);
            const Vectors t = vectorsAt (s.e + 24 * i, 24);
            z1 = z1.rotated (vecAt<V> (t, 0), vecAt<V> (t, 1), true);
            z2 = z2.rotated (vecAt<V> (t, 2), vecAt<V> (t, 3), true);
            z3 = z3.rotated (vecAt<V> (t, 4), vecAt<V> (t, 5), true);

            transposeBlock (z0, z1, z2, z3);
            const Vectors o = vectorsAt (out + 32 * i, 32);
            putCx (o, 0, z0);
            putCx (o, 2, z1);
            putCx (o, 4, z2);
            putCx (o, 6, z3);
        }
    }

    /** The bins that lane 0 of block 0 carries, from the lane values Y_l(0) (vector 0) and Y_l(M/2)
        (vector 1). */
    static void computeRealSpecialForward (const float* in, float (&special)[8]) noexcept
    {
        const float* y = in;
        const float* z = in + 4;
        const float h = sqrtHalf * (z[1] - z[3]), g = sqrtHalf * (z[1] + z[3]);
        special[0] = (y[0] + y[2]) + (y[1] + y[3]); // X(0)
        special[1] = (y[0] + y[2]) - (y[1] + y[3]); // X(N/2)
        special[2] = y[0] - y[2];                   // X(M)
        special[3] = y[3] - y[1];
        special[4] = z[0] - h; // X(3M/2)
        special[5] = z[2] - g;
        special[6] = z[0] + h; // X(M/2)
        special[7] = -(z[2] + g);
    }

    static void computeRealSpecialBackward (const float (&x)[8], float* out) noexcept
    {
        // Whole vectors are stored, as the next pass loads them.
        const float p02 = x[0] + x[1], m02 = x[0] - x[1], re2 = 2.0f * x[2], im2 = 2.0f * x[3];
        putVec (vectorsAt (out, 0), 0, V::fromFloats (p02 + re2, m02 - im2, p02 - re2, m02 + im2));

        const float a = x[6], b = x[7], c = x[4], d = x[5];
        const float r2 = sqrt2;
        putVec (vectorsAt (out, 0), 1,
                V::fromFloats (2.0f * (a + c), r2 * (a - b - c - d), 2.0f * (d - b), -(r2 * (a + b - c + d))));
    }
};

//==============================================================================
/** The tag splitGroups passes f, naming the vector type of a run of groups. */
template <typename V>
struct LaneType
{
    using type = V;
};

/** Runs f (type tag, begin, end) over [begin, end): with the wide type over the most whole groups of it that
    fit, with the narrow one over the rest. Both compute each group alike, so the split changes no result. */
template <typename Wide, typename Narrow, typename Index, typename F>
[[gnu::always_inline]] inline void splitGroups (Index begin, Index end, F&& f) noexcept
{
    const Index wideEnd = begin + (end - begin) / Wide::groups * Wide::groups;
    if (wideEnd > begin)
        f (LaneType<Wide>(), begin, wideEnd);
    if (end > wideEnd)
        f (LaneType<Narrow>(), wideEnd, end);
}

/** The whole transform over a wide vector type (which may carry several groups at once) and a narrow one
    of one group for what is left over; the same type twice where there is one. */
template <typename Wide, typename Narrow = Wide>
struct Transform
{
    static_assert (Narrow::groups == 1, "the narrow type takes one group at a time");

    /** Runs the radix passes of s from src, alternating so that the last pass writes to last. */
    static void runPasses (const PffftSetup& s, const float* src, float* last, float* other, bool backward) noexcept
    {
        const int count = s.numPasses;
        for (int step = 0; step < count; ++step)
        {
            const int pass = backward ? count - 1 - step : step; // index in forward order
            float* dst = ((count - 1 - step) % 2 == 0) ? last : other;
            const int p = s.passRadix[pass], L = s.passLength[pass], Cp = s.passGroups[pass];
            const float* tw = s.twiddle + s.passTwiddles[pass];
            const PassShape shape{L, Cp};

            if (s.kind != PFFFT_REAL)
            {
                splitGroups<Wide, Narrow> (0, Cp,
                                           [&] (auto lanes, int begin, int end)
                                           {
                                               using V = typename decltype (lanes)::type;
                                               complexPass<V> (backward, p) (shape, src, dst, tw, begin, end);
                                           });
            }
            else
            {
                // Whole groups of the wide type first; a group left over (the last passes have one) takes
                // the wide type along its interior bins, two at a time, and the narrow one for the rest.
                const int wideEnd = Cp - Cp % Wide::groups;
                const int interiorEnd = shape.interiorCount() + 1;
                if (wideEnd > 0)
                {
                    // A buffer between two passes that both take every group in pairs holds each pair's
                    // vectors side by side, so the wide type loads and stores them whole (the input of the
                    // first pass, of length 1, already lies so).
                    const bool zPaired = Wide::groups > 1 && Cp % 2 == 0;
                    const bool xPaired = Wide::groups > 1 && pass + 1 < count && s.passGroups[pass + 1] % 2 == 0;
                    pairedRealPass<Wide> (backward, p, zPaired, xPaired) (shape, src, dst, tw, 0, wideEnd, 1,
                                                                          interiorEnd);
                }
                for (int c = wideEnd; c < Cp; ++c)
                {
                    int pairedEnd = 1;
                    // Forward, the narrow type is faster there: the pairs' stores of the bins past the
                    // middle run downward and cost more than they save.
                    if constexpr (Wide::groups > 1)
                    {
                        if (backward)
                        {
                            pairedEnd = 1 + (interiorEnd - 1) / Wide::groups * Wide::groups;
                            if (pairedEnd > 1)
                                realPass<Wide, true> (backward, p) (shape, src, dst, tw, c, c + 1, 1, pairedEnd);
                        }
                    }
                    realPass<Narrow, false> (backward, p) (shape, src, dst, tw, c, c + 1, pairedEnd, interiorEnd);
                }
            }
            src = dst;
        }
    }

    static constexpr int log2Of (int m) noexcept { return m <= 1 ? 0 : 1 + log2Of (m / 2); }

    /** The forward passes of a real transform of 4 M points, M a power of two, as the set-up factorises it:
        radix 4 for every pair of factors 2, then one radix 2 when one is left. */
    static constexpr int fixedPassCount (int M) noexcept { return log2Of (M) / 2 + log2Of (M) % 2; }
    static constexpr int fixedRadix (int M, int pass) noexcept { return pass < log2Of (M) / 2 ? 4 : 2; }
    static constexpr int fixedLength (int pass) noexcept { return pass == 0 ? 1 : 4 * fixedLength (pass - 1); }
    static constexpr int fixedGroups (int M, int pass) noexcept
    {
        return M / (fixedRadix (M, pass) * fixedLength (pass));
    }

    template <typename V, bool Backward, int P, bool ZPaired = false, bool XPaired = false>
    [[gnu::always_inline]] static void fixedKernel (PassShape shape, const float* in, float* out, const float* tw,
                                                    int cBegin, int cEnd, int qBegin, int qEnd) noexcept
    {
        using R = RealPasses<V, Backward>;
        if constexpr (P == 2)
            R::template radix2<false, ZPaired, XPaired> (shape, in, out, tw, cBegin, cEnd, qBegin, qEnd);
        else
            R::template radix4<false, ZPaired, XPaired> (shape, in, out, tw, cBegin, cEnd, qBegin, qEnd);
    }

    /** runPasses for a real transform of 4 M points, M a power of two, from step Step on: the same kernels
        on the same groups and bins in the same order, so the same bits, but with every count and offset a
        constant the compiler unrolls and folds. At the small sizes the generic loops' bookkeeping costs as
        much as the arithmetic. */
    template <int M, bool Backward, int Step = 0>
    [[gnu::always_inline]] static void runFixedPasses (const PffftSetup& s, const float* src, float* last,
                                                       float* other) noexcept
    {
        constexpr int count = fixedPassCount (M);
        constexpr int pass = Backward ? count - 1 - Step : Step;
        constexpr int p = fixedRadix (M, pass), L = fixedLength (pass), Cp = fixedGroups (M, pass);
        constexpr PassShape shape{L, Cp};
        constexpr int wideEnd = Cp - Cp % Wide::groups, interiorEnd = shape.interiorCount() + 1;
        float* dst = ((count - 1 - Step) % 2 == 0) ? last : other;
        const float* tw = s.twiddle + s.passTwiddles[pass];
        if constexpr (wideEnd > 0)
        {
            constexpr bool zPaired = Wide::groups > 1 && Cp % 2 == 0;
            constexpr bool xPaired = Wide::groups > 1 && pass + 1 < count && fixedGroups (M, pass + 1) % 2 == 0;
            fixedKernel<Wide, Backward, p, zPaired, xPaired> (shape, src, dst, tw, 0, wideEnd, 1, interiorEnd);
        }
        if constexpr (wideEnd < Cp)
        {
            // The narrow type, in both directions: unrolled, it is faster there than the wide type's pairs
            // of bins, whose loads and stores of the bins past the middle run downward.
            static_assert (Cp - wideEnd == 1, "at most one group is left over");
            fixedKernel<Narrow, Backward, p> (shape, src, dst, tw, wideEnd, Cp, 1, interiorEnd);
        }
        if constexpr (Step + 1 < count)
            runFixedPasses<M, Backward, Step + 1> (s, dst, last, other);
    }

    /** A real transform of one size with a fixed plan, each in its own function: left to itself, the
        compiler inlines some sizes into the dispatch and not others, and the sizes that stay out run
        faster. The same steps as run's for the real kind. */
    template <int N, bool Backward>
    [[gnu::noinline]] static void fixedRun (const PffftSetup& s, const float* input, float* output, float* work,
                                            bool ordered) noexcept
    {
        constexpr int M = N / 4;
        if constexpr (! Backward)
        {
            float* last = ordered ? work : output;
            float* other = ordered ? output : work;
            runFixedPasses<M, false> (s, input, last, other);
            finalise<M> (s, last, ordered ? output : last, ordered);
        }
        else
        {
            float* first = (fixedPassCount (M) % 2 == 0) ? output : work;
            preprocess<M> (s, input, first, ordered);
            runFixedPasses<M, true> (s, first, output, work);
        }
    }

    using Run = void (*) (const PffftSetup&, const float*, float*, float*, bool) noexcept;

    template <int N>
    static Run fixedRunOf (bool backward) noexcept
    {
        return backward ? fixedRun<N, true> : fixedRun<N, false>;
    }

    /** The fixed plan's transform for a real size that has one, else null. The portable type keeps the
        generic loops: x86-64 never runs it, it halves this source's build, and so the tests' bit-for-bit
        comparison of every path with it also compares the fixed plans with the generic passes. */
    static Run fixedRunFor (const PffftSetup& s, bool backward) noexcept
    {
        if constexpr (std::is_same_v<Wide, PortableLanes>)
            return nullptr;
        else
        {
            if (s.kind != PFFFT_REAL)
                return nullptr;
            switch (s.N)
            {
            case 32:
                return fixedRunOf<32> (backward);
            case 64:
                return fixedRunOf<64> (backward);
            case 128:
                return fixedRunOf<128> (backward);
            case 256:
                return fixedRunOf<256> (backward);
            case 512:
                return fixedRunOf<512> (backward);
            case 1024:
                return fixedRunOf<1024> (backward);
            case 2048:
                return fixedRunOf<2048> (backward);
            case 4096:
                return fixedRunOf<4096> (backward);
            case 8192:
                return fixedRunOf<8192> (backward);
            case 16384:
                return fixedRunOf<16384> (backward);
            case 32768:
                return fixedRunOf<32768> (backward);
            case 65536:
                return fixedRunOf<65536> (backward);
            default:
                return nullptr;
            }
        }
    }

    using RealPass = void (*) (PassShape, const float*, float*, const float*, int, int, int, int) noexcept;
    using ComplexPass = void (*) (PassShape, const float*, float*, const float*, int, int) noexcept;

    /** The real pass of each direction and radix 2, 3, 4. */
    template <typename V, bool AlongBins, bool ZPaired = false, bool XPaired = false>
    static RealPass realPass (bool backward, int radix) noexcept
    {
        using F = RealPasses<V, false>;
        using B = RealPasses<V, true>;
        static constexpr RealPass table[2][3] = {
            {F::template radix2<AlongBins, ZPaired, XPaired>, F::template radix3<AlongBins, ZPaired, XPaired>,
             F::template radix4<AlongBins, ZPaired, XPaired>},
            {B::template radix2<AlongBins, ZPaired, XPaired>, B::template radix3<AlongBins, ZPaired, XPaired>,
             B::template radix4<AlongBins, ZPaired, XPaired>}};
        return table[backward ? 1 : 0][radix - 2];
    }

    /** The real pass over whole groups, with its input (z) and output (x) paired or not. */
    template <typename V>
    static RealPass pairedRealPass (bool backward, int radix, bool zPaired, bool xPaired) noexcept
    {
        if constexpr (V::groups == 1)
            return realPass<V, false> (backward, radix);
        else if (zPaired)
            return xPaired ? realPass<V, false, true, true> (backward, radix)
                           : realPass<V, false, true, false> (backward, radix);
        else
            return xPaired ? realPass<V, false, false, true> (backward, radix)
                           : realPass<V, false, false, false> (backward, radix);
    }

    /** The complex pass of each direction and radix 2, 3, 4. */
    template <typename V>
    static ComplexPass complexPass (bool backward, int radix) noexcept
    {
        static constexpr ComplexPass table[2][3] = {
            {ComplexPasses<V, false>::template radix<2>, ComplexPasses<V, false>::template radix<3>,
             ComplexPasses<V, false>::template radix<4>},
            {ComplexPasses<V, true>::template radix<2>, ComplexPasses<V, true>::template radix<3>,
             ComplexPasses<V, true>::template radix<4>}};
        return table[backward ? 1 : 0][radix - 2];
    }

    /** Lane spectra at in to the whole spectrum at out, in the canonical layout when ordered (then in and
        out are distinct), else in the internal order (in may be out). */
    template <int FixedM = 0>
    [[gnu::always_inline]] static void finalise (const PffftSetup& s, const float* in, float* out,
                                                 bool ordered) noexcept
    {
        const std::size_t blocks = FixedM != 0 ? (std::size_t) FixedM / 8 : (std::size_t) s.Ncvec / 4;
        const std::size_t M = FixedM != 0 ? (std::size_t) FixedM : (std::size_t) s.N / 4;
        auto blocksOf = [&](auto real, auto canonical, std::size_t begin) __attribute__ ((always_inline))
        {
            splitGroups<Wide, Narrow> (
                begin, blocks, [&](auto lanes, std::size_t from, std::size_t to) __attribute__ ((always_inline)) {
                    using V = typename decltype (lanes)::type;
                    LaneCombination<V>::template finaliseBlocks<decltype (real)::value, decltype (canonical)::value,
                                                                FixedM> (s, in, out, from, to);
                });
        };
        using Yes = std::true_type;
        using No = std::false_type;

        if constexpr (FixedM == 0)
        {
            if (s.kind != PFFFT_REAL)
            {
                if (ordered)
                    blocksOf (No(), Yes(), 0);
                else
                    blocksOf (No(), No(), 0);
                return;
            }
        }

        float special[8];
        LaneCombination<Narrow>::computeRealSpecialForward (in, special); // before in (which may be out) is overwritten
        if (! ordered)
        {
            blocksOf (Yes(), No(), 0);
            for (int v = 0; v < 8; ++v)
                out[4 * v] = special[v];
            return;
        }

        blocksOf (Yes(), Yes(), 1);
        alignas (16) float first[32];
        LaneCombination<Narrow>::template finaliseBlocks<true, false, FixedM> (s, in, first, 0, 1);
        Reordering<Narrow>::storeBlockZero (M, first, special, out);
    }

    /** The inverse of finalise: from the canonical layout when ordered (in and out distinct), else from the
        internal order (in may be out), to the four lane spectra at out, each times 4. */
    template <int FixedM = 0>
    [[gnu::always_inline]] static void preprocess (const PffftSetup& s, const float* in, float* out,
                                                   bool ordered) noexcept
    {
        const std::size_t blocks = FixedM != 0 ? (std::size_t) FixedM / 8 : (std::size_t) s.Ncvec / 4;
        const std::size_t M = FixedM != 0 ? (std::size_t) FixedM : (std::size_t) s.N / 4;
        auto blocksOf = [&](auto real, auto canonical, std::size_t begin) __attribute__ ((always_inline))
        {
            splitGroups<Wide, Narrow> (
                begin, blocks, [&](auto lanes, std::size_t from, std::size_t to) __attribute__ ((always_inline)) {
                    using V = typename decltype (lanes)::type;
                    LaneCombination<V>::template preprocessBlocks<decltype (real)::value, decltype (canonical)::value,
                                                                  FixedM> (s, in, out, from, to);
                });
        };
        using Yes = std::true_type;
        using No = std::false_type;

        if constexpr (FixedM == 0)
        {
            if (s.kind != PFFFT_REAL)
            {
                if (ordered)
                    blocksOf (No(), Yes(), 0);
                else
                    blocksOf (No(), No(), 0);
                return;
            }
        }

        alignas (16) float first[32];
        if (ordered)
            Reordering<Narrow>::loadBlockZero (M, in, first);
        else
            std::memcpy (first, in, sizeof (first));

        float special[8];
        for (int v = 0; v < 8; ++v)
            special[v] = first[4 * v];
        LaneCombination<Narrow>::template preprocessBlocks<true, false, FixedM> (s, first, out, 0, 1);
        if (ordered)
            blocksOf (Yes(), Yes(), 1);
        else
            blocksOf (Yes(), No(), 1);
        LaneCombination<Narrow>::computeRealSpecialBackward (special, out);
    }

    /** Complex input is interleaved (re, im); the passes want each four values as a vector of real parts
        and a vector of imaginary parts. Works in place. */
    static void splitComplex (const PffftSetup& s, const float* in, float* out, bool split) noexcept
    {
        const std::size_t elements = (std::size_t) s.N / 4;
        for (std::size_t j = 0; j < elements; ++j)
        {
            const Narrow a = vecAt<Narrow> (vectorsAt (in, 0), 2 * j), b = vecAt<Narrow> (vectorsAt (in, 0), 2 * j + 1);
            Narrow c, d;
            if (split)
                Narrow::deinterleave (a, b, c, d);
            else
                Narrow::interleave (a, b, c, d);
            putVec (vectorsAt (out, 0), 2 * j, c);
            putVec (vectorsAt (out, 0), 2 * j + 1, d);
        }
    }

    static void run (const PffftSetup& s, const float* input, float* output, float* work, int direction,
                     int ordered) noexcept
    {
        const bool complex = s.kind != PFFFT_REAL;
        if (work == nullptr)
            work = s.scratch;
        if (const Run fixed = fixedRunFor (s, direction != PFFFT_FORWARD))
        {
            fixed (s, input, output, work, ordered != 0);
            return;
        }

        if (direction == PFFFT_FORWARD)
        {
            // The passes end in work when the finalisation writes the canonical layout into output, else in
            // output, where the finalisation then works in place.
            float* last = ordered ? work : output;
            float* other = ordered ? output : work;
            const float* src = input;
            if (complex)
            {
                // The split counts as one more step of the alternation.
                float* first = (s.numPasses % 2 == 0) ? last : other;
                splitComplex (s, input, first, true);
                src = first;
            }
            runPasses (s, src, last, other, false);
            finalise (s, last, ordered ? output : last, ordered != 0);
            return;
        }

        // Backward: the passes must end in output, so the first one reads from whichever buffer makes
        // the alternation come out there.
        float* first = (s.numPasses % 2 == 0) ? output : work;
        preprocess (s, input, first, ordered != 0);
        runPasses (s, first, output, work, true);
        if (complex)
            splitComplex (s, output, output, false);
    }
};

} // namespace
