#pragma once

/** The raw set-up and ordered-transform routines of the system's real FFT.

    A set-up is made once per size on the control side and then used by any number of transforms,
    none of which allocates. The ordered real layout is [X0, X(N/2), Re X1, Im X1, ...]; the forward
    transform is unnormalised and so is the backward one (it returns N times the inverse DFT).

    @code
    auto* setup = pffftNewSetup (1024, PFFFT_REAL);   // null for an unsupported size
    pffftTransformOrdered (setup, in, out, nullptr, PFFFT_FORWARD);
    pffftDestroySetup (setup);
    @endcode
*/
struct PffftSetup;

enum PffftKind
{
    PFFFT_REAL = 0,
    PFFFT_COMPLEX = 1
};

enum PffftDirection
{
    PFFFT_FORWARD = 0,
    PFFFT_BACKWARD = 1
};

/** Builds a set-up for size n. Returns null when n is not a positive multiple of 32 (16 for the
    complex kind) or when n / 4 has a prime factor other than 2 and 3. Throws std::bad_alloc when
    memory runs out. */
PffftSetup* pffftNewSetup (int n, int kind);

/** True when pffftNewSetup accepts size n of the given kind. */
bool pffftIsValidSize (int n, int kind) noexcept;

/** Frees a set-up made by pffftNewSetup; null is ignored. */
void pffftDestroySetup (PffftSetup* setup) noexcept;

/** The size the set-up was made for. */
int pffftGetSize (const PffftSetup* setup) noexcept;

/** The factor list of the set-up: [N/4, number of factors, the factors in pass order...]. */
const int* pffftGetFactors (const PffftSetup* setup) noexcept;

/** Transforms input into output in the canonical ordered layout. input and output are distinct 16-byte
    aligned arrays of N floats (2N for the complex kind, as interleaved re, im pairs of X(0)..X(N-1));
    work is an optional aligned scratch array of the same size; when it is null the set-up's own scratch
    is used (so one set-up then serves one thread at a time). */
void pffftTransformOrdered (PffftSetup* setup, const float* input, float* output, float* work, int direction) noexcept;

/** The general form: with ordered = 0 the forward output stays in the internal order, and the backward
    transform expects its input in that order. */
void pffftTransform (PffftSetup* setup, const float* input, float* output, float* work, int direction,
                     int ordered) noexcept;

/** The instruction sets the transform has code for. They give the same bits (the same operations in the
    same order on every lane); the wider ones only go faster. */
enum PffftPath
{
    PFFFT_PORTABLE = 0, ///< plain C++, on every target
    PFFFT_SSE2 = 1,     ///< four lanes at a time, on x86-64 (what the build targets)
    PFFFT_AVX2 = 2      ///< two groups of four lanes at a time, on processors that have AVX2
};

/** True when this build has code for the path and this processor can run it. */
bool pffftPathIsAvailable (int path) noexcept;

/** The path pffftTransform takes for the set-up's size: the fastest available there (the processor is
    asked once, when the program is loaded). */
int pffftChosenPath (const PffftSetup* setup) noexcept;

/** pffftTransform on the given path; a path that is not available falls back to the chosen one. */
void pffftTransformOn (int path, PffftSetup* setup, const float* input, float* output, float* work, int direction,
                       int ordered) noexcept;
