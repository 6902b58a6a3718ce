#include "recognition/fft/Pffft.h"

#include "recognition/fft/PffftKernels.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr double pi = 3.14159265358979323846;

//==============================================================================
bool factorise (int m, int kind, int (&factors)[15]) noexcept
{
    static constexpr int realOrder[] = {4, 2, 3};
    static constexpr int complexOrder[] = {3, 4, 2};
    const int* order = kind == PFFFT_REAL ? realOrder : complexOrder;

    factors[0] = m;
    int count = 0;
    int rest = m;
    for (int t = 0; t < 3; ++t)
    {
        const int f = order[t];
        while (rest % f == 0)
        {
            if (count == maxFactors)
                return false; // the list would not fit in the set-up
            rest /= f;
            factors[2 + count] = f;
            // A 2 found after other factors goes to the front of the list.
            if (f == 2 && count > 0)
            {
                for (int k = count; k > 0; --k)
                    factors[2 + k] = factors[1 + k];
                factors[2] = 2;
            }
            ++count;
        }
    }
    factors[1] = count;
    return rest == 1 && count > 0;
}

void fillTwiddles (PffftSetup& s)
{
    const bool real = s.kind == PFFFT_REAL;
    const int M = s.N / 4;

    for (int k = 0; k < s.Ncvec; ++k)
    {
        const int i = k / 4, j = k % 4;
        for (int m = 0; m < 3; ++m)
        {
            const auto angle = (float) (-2.0 * pi * (m + 1) * k / s.N);
            s.e[(2 * (3 * i + m)) * 4 + j] = std::cos (angle);
            s.e[(2 * (3 * i + m) + 1) * 4 + j] = std::sin (angle);
        }
    }

    // Passes in the order they run forward: the last factor of the list first.
    const int count = s.factors[1];
    const auto step = (float) (2.0 * pi / M);
    int length = 1, offset = 0;
    for (int pass = 0; pass < count; ++pass)
    {
        const int p = s.factors[2 + count - 1 - pass];
        const int Cp = M / (p * length);
        s.passRadix[pass] = p;
        s.passLength[pass] = length;
        s.passGroups[pass] = Cp;
        s.passTwiddles[pass] = offset;

        const int firstQ = real ? 1 : 0;
        const int endQ = real ? (length - 1) / 2 + 1 : length;
        for (int q = firstQ; q < endQ; ++q)
            for (int r = 1; r < p; ++r)
            {
                const float angle = step * (float) (r * q * Cp);
                s.twiddle[offset++] = std::cos (angle);
                s.twiddle[offset++] = std::sin (angle);
            }
        length *= p;
    }
    s.numPasses = count;
}

void freeData (float* data) noexcept
{
    if (data != nullptr)
        ::operator delete (reinterpret_cast<void**> (data)[-1]);
}

struct DataDeleter
{
    void operator() (PffftSetup* s) const noexcept
    {
        freeData (s->data);
        delete s;
    }
};

} // namespace

//==============================================================================
bool pffftIsValidSize (int n, int kind) noexcept
{
    if (kind != PFFFT_REAL && kind != PFFFT_COMPLEX)
        return false;
    const int multiple = kind == PFFFT_REAL ? 32 : 16;
    int factors[15];
    return n > 0 && n % multiple == 0 && factorise (n / 4, kind, factors);
}

PffftSetup* pffftNewSetup (int n, int kind)
{
    if (! pffftIsValidSize (n, kind))
        return nullptr;

    std::unique_ptr<PffftSetup, DataDeleter> s (new PffftSetup());
    s->N = n;
    s->kind = kind;
    s->Ncvec = kind == PFFFT_REAL ? (n / 2) / 4 : n / 4;
    factorise (n / 4, kind, s->factors);

    // One allocation: 2 Ncvec vectors of twiddles, then the scratch area, 64-byte aligned, with the block's
    // own address kept in the word before the aligned start. Sizes are size_t and checked.
    const std::size_t dataFloats = 8 * (std::size_t) s->Ncvec;
    const std::size_t scratchFloats = kind == PFFFT_REAL ? (std::size_t) n : 2 * (std::size_t) n;
    const std::size_t floats = dataFloats + scratchFloats;
    constexpr std::size_t extra = 64 + sizeof (void*);
    if (floats > (std::numeric_limits<std::size_t>::max() - extra) / sizeof (float))
        throw std::bad_alloc();

    auto* raw = static_cast<char*> (::operator new (floats * sizeof (float) + extra));
    auto aligned = (reinterpret_cast<std::uintptr_t> (raw) + sizeof (void*) + 63) & ~(std::uintptr_t) 63;
    reinterpret_cast<void**> (aligned)[-1] = raw;
    s->data = reinterpret_cast<float*> (aligned);
    std::memset (s->data, 0, floats * sizeof (float));

    s->e = s->data;
    s->twiddle = s->data + 6 * (std::size_t) s->Ncvec;
    s->scratch = s->data + dataFloats;
    fillTwiddles (*s);
    return s.release();
}

void pffftDestroySetup (PffftSetup* setup) noexcept
{
    if (setup != nullptr)
        DataDeleter() (setup);
}

int pffftGetSize (const PffftSetup* setup) noexcept
{
    return setup->N;
}

const int* pffftGetFactors (const PffftSetup* setup) noexcept
{
    return setup->factors;
}

namespace
{
bool processorHasAvx2() noexcept
{
#if KORVANE_PFFFT_AVX2
    __builtin_cpu_init(); // this runs while the program is loaded, maybe before the compiler's own set-up
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

// Read once at load time, so a transform on the audio thread only tests a flag. Until it is set (a
// transform run from another static initialiser) the baseline path runs, which gives the same bits.
const bool hasAvx2 = processorHasAvx2();

// Below this size the wide path's extra work per half register (and per pass) outweighs what it saves. With
// the fixed plans, at 128 points it measured as fast forward and a tenth faster backward, at 64 no faster,
// and from 256 on a quarter faster.
constexpr int avx2FromSize = 128;

bool takesAvx2 (const PffftSetup& s) noexcept
{
    return hasAvx2 && s.N * (s.kind == PFFFT_REAL ? 1 : 2) >= avx2FromSize;
}

// The path every processor of the target runs: SSE2 on x86-64, else only the portable one.
#if defined(__SSE2__)
constexpr int baselinePath = PFFFT_SSE2;
#else
constexpr int baselinePath = PFFFT_PORTABLE;
#endif

int chosenPath (const PffftSetup& s) noexcept
{
    return takesAvx2 (s) ? PFFFT_AVX2 : baselinePath;
}

// Inlined, so a caller that has just chosen the path branches once, on the AVX2 test.
[[gnu::always_inline]] inline void runOn (int path, const PffftSetup& s, const float* input, float* output, float* work,
                                          int direction, int ordered) noexcept
{
    switch (path)
    {
#if KORVANE_PFFFT_AVX2
    case PFFFT_AVX2:
        pffftRunAvx2 (s, input, output, work, direction, ordered);
        return;
#endif
#if defined(__SSE2__)
    case PFFFT_SSE2:
        Transform<SseLanes>::run (s, input, output, work, direction, ordered);
        return;
#endif
    default:
        Transform<PortableLanes>::run (s, input, output, work, direction, ordered);
        return;
    }
}
} // namespace

bool pffftPathIsAvailable (int path) noexcept
{
    switch (path)
    {
    case PFFFT_PORTABLE:
        return true;
    case PFFFT_SSE2:
        return baselinePath == PFFFT_SSE2;
    case PFFFT_AVX2:
        return hasAvx2;
    default:
        return false;
    }
}

int pffftChosenPath (const PffftSetup* setup) noexcept
{
    return chosenPath (*setup);
}

void pffftTransformOn (int path, PffftSetup* setup, const float* input, float* output, float* work, int direction,
                       int ordered) noexcept
{
    runOn (pffftPathIsAvailable (path) ? path : chosenPath (*setup), *setup, input, output, work, direction, ordered);
}

void pffftTransform (PffftSetup* setup, const float* input, float* output, float* work, int direction,
                     int ordered) noexcept
{
    runOn (chosenPath (*setup), *setup, input, output, work, direction, ordered);
}

void pffftTransformOrdered (PffftSetup* setup, const float* input, float* output, float* work, int direction) noexcept
{
    pffftTransform (setup, input, output, work, direction, 1);
}
