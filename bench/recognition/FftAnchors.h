#pragma once

// The yardsticks our real FFT races against: FFTW's r2c/c2r plans and KISS FFT's real transform. (FFTW's
// r2r half-complex plans are left out: FFTW does not vectorise them, so beating them says nothing.) Each
// anchor owns its buffers for one size; its spectrum is read through one accessor per layout, so a check
// outside the timing can confirm that every contender computes the same spectrum before any ratio is
// printed. FFTW's plans come from wisdom saved beside the program (FftwWisdom), so every run races the
// same plans.

#include "bench/support/Interleave.h"
#include "recognition/spectrum/SpectrumSizes.h"

#if KORVANE_HAVE_FFTW
#    include <fftw3.h>
#endif
#if KORVANE_HAVE_KISSFFT
#    include <kiss_fftr.h>
#endif

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::bench
{

/** How a real transform of size n lays out its n / 2 + 1 bins. */
enum class SpectrumLayout
{
    ordered, ///< ours: [X0, X(n/2), Re X1, Im X1, ...], n floats
    pairs    ///< FFTW r2c and KISS: (re, im) of X0 .. X(n/2), n + 2 floats
};

/** The floats a spectrum of the layout takes. */
inline int spectrumFloats (SpectrumLayout layout, int n) noexcept
{
    return layout == SpectrumLayout::pairs ? n + 2 : n;
}

/** Bin k (0..n/2) of a spectrum in the given layout. */
inline std::complex<float> binOf (SpectrumLayout layout, const float* s, int n, int k) noexcept
{
    const int h = n / 2;
    switch (layout)
    {
    case SpectrumLayout::ordered:
        return k == 0   ? std::complex<float> (s[0])
               : k == h ? std::complex<float> (s[1])
                        : std::complex<float> (s[2 * k], s[2 * k + 1]);
    case SpectrumLayout::pairs:
        return {s[2 * k], s[2 * k + 1]};
    }
    return {};
}

/** The largest difference between two sequences over the largest magnitude of the first. */
template <typename Value>
double relativeError (const std::vector<Value>& reference, const std::vector<Value>& other)
{
    double largest = 0.0, difference = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        largest = std::max (largest, (double) std::abs (reference[i]));
        difference = std::max (difference, (double) std::abs (reference[i] - other[i]));
    }
    return largest > 0.0 ? difference / largest : difference;
}

/** Throws std::runtime_error when two contenders' results differ by more than single-precision rounding:
    their timing would not compare equal work. */
template <typename Value>
void requireSame (const std::string& what, const std::vector<Value>& ours, const std::vector<Value>& theirs)
{
    constexpr double tolerance = 1e-4;
    if (ours.size() != theirs.size())
        throw std::runtime_error (what + ": the results differ in length");
    if (const auto error = relativeError (ours, theirs); ! (error <= tolerance))
        throw std::runtime_error (what + ": the results differ by " + std::to_string (error) +
                                  " of their largest value");
}

/** Bins 0..n/2 of a spectrum, for the checks. */
inline std::vector<std::complex<float>> binsOf (SpectrumLayout layout, const float* s, int n)
{
    std::vector<std::complex<float>> bins ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
        bins[(size_t) k] = binOf (layout, s, n, k);
    return bins;
}

/** Another library's real transform of one size, unnormalised both ways as ours is: forward reads n samples
    of time and writes spectrum in the anchor's layout; inverse reads spectrum (and may destroy it) and writes
    n times the signal into out. */
class RealFftAnchor
{
public:
    RealFftAnchor (int size, SpectrumLayout spectrumLayout, std::string forward, std::string inverse)
        : n (size)
        , layout (spectrumLayout)
        , forwardName (std::move (forward))
        , inverseName (std::move (inverse))
    {
    }
    virtual ~RealFftAnchor() = default;

    virtual void forward() noexcept = 0;
    virtual void inverse() noexcept = 0;

    const int n;
    const SpectrumLayout layout;
    const std::string forwardName; ///< the label of its forward rows, e.g. "fftw-r2c-measure"
    const std::string inverseName; ///< the label of its inverse rows, e.g. "fftw-c2r-measure"
    float* time = nullptr;         ///< n floats
    float* spectrum = nullptr;     ///< spectrumFloats (layout, n) floats
    float* out = nullptr;          ///< n floats

    RealFftAnchor (const RealFftAnchor&) = delete;
    RealFftAnchor& operator= (const RealFftAnchor&) = delete;
};

#if KORVANE_HAVE_FFTW
/** FFTW's plans of one rigour, kept as wisdom in a file beside the benchmark program. FFTW times its
    candidates while it plans, so two plannings of one size can pick plans 15-30 % apart and two runs'
    rows would differ by that; instead the first plan of a size is saved, and every later one, in this run
    or the next and in either FFT benchmark, takes the same plan from it. Each rigour keeps its own
    wisdom, since FFTW would let a patient plan stand in for a measured one. Delete the files
    (build/bench/fftw-wisdom-*.txt) to plan afresh. */
class FftwWisdom
{
public:
    /** Makes FFTW's wisdom this rigour's alone, read from its file the first time. */
    static void use (const std::string& rigourName)
    {
        auto& wisdom = of (rigourName);
        fftwf_forget_wisdom();
        if (! wisdom.text.empty() && fftwf_import_wisdom_from_string (wisdom.text.c_str()) == 0)
            throw std::runtime_error ("FFTW refused its wisdom in " + wisdom.file.string());
    }

    /** Keeps FFTW's wisdom (with the plans just made) as this rigour's, in its file too. */
    static void keep (const std::string& rigourName)
    {
        auto& wisdom = of (rigourName);
        char* text = fftwf_export_wisdom_to_string();
        if (text == nullptr)
            return;
        const std::string now (text);
        std::free (text);
        if (now == wisdom.text)
            return;
        wisdom.text = now;
        std::ofstream (wisdom.file, std::ios::trunc) << now;
    }

private:
    struct Saved
    {
        std::filesystem::path file;
        std::string text;
    };

    static Saved& of (const std::string& rigourName)
    {
        static std::map<std::string, Saved> saved;
        auto [entry, isNew] = saved.try_emplace (rigourName);
        if (isNew)
        {
            std::error_code error;
            const auto program = std::filesystem::read_symlink ("/proc/self/exe", error);
            entry->second.file =
                (error ? std::filesystem::path (".") : program.parent_path()) / ("fftw-wisdom-" + rigourName + ".txt");
            std::ifstream in (entry->second.file);
            std::stringstream text;
            text << in.rdbuf();
            entry->second.text = text.str();
            std::printf ("FFTW %s plans: %s %s\n", rigourName.c_str(),
                         entry->second.text.empty() ? "planned in this run and saved in" : "taken from",
                         entry->second.file.c_str());
        }
        return entry->second;
    }
};

/** FFTW single precision r2c/c2r, planned with the given rigour on its own (SIMD-aligned) arrays. */
class FftwAnchor : public RealFftAnchor
{
public:
    FftwAnchor (int size, unsigned rigour, const std::string& rigourName)
        : RealFftAnchor (size, SpectrumLayout::pairs, "fftw-r2c-" + rigourName, "fftw-c2r-" + rigourName)
    {
        time = allocate (n);
        spectrum = allocate (spectrumFloats (layout, n));
        out = allocate (n);

        FftwWisdom::use (rigourName);
        forwardPlan = fftwf_plan_dft_r2c_1d (n, time, reinterpret_cast<fftwf_complex*> (spectrum), rigour);
        inversePlan = fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (spectrum), out, rigour);
        FftwWisdom::keep (rigourName);
        if (forwardPlan == nullptr || inversePlan == nullptr)
            throw std::runtime_error ("FFTW could not plan " + forwardName + " of " + std::to_string (n));
    }

    ~FftwAnchor() override
    {
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        for (auto* p : {time, spectrum, out})
            fftwf_free (p);
    }

    void forward() noexcept override { fftwf_execute (forwardPlan); }
    void inverse() noexcept override { fftwf_execute (inversePlan); }

private:
    static float* allocate (int count)
    {
        auto* p = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) count));
        if (p == nullptr)
            throw std::bad_alloc();
        std::fill (p, p + count, 0.0f);
        return p;
    }

    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
};
#endif

#if KORVANE_HAVE_KISSFFT
/** KISS FFT's float real transform (kiss_fftr / kiss_fftri). */
class KissAnchor : public RealFftAnchor
{
public:
    explicit KissAnchor (int size)
        : RealFftAnchor (size, SpectrumLayout::pairs, "kiss", "kiss")
        , forwardConfig (kiss_fftr_alloc (size, 0, nullptr, nullptr))
        , inverseConfig (kiss_fftr_alloc (size, 1, nullptr, nullptr))
        , timeData ((size_t) size)
        , bins ((size_t) size / 2 + 1)
        , outData ((size_t) size)
    {
        static_assert (sizeof (kiss_fft_cpx) == 2 * sizeof (float), "bins are read as (re, im) float pairs");
        if (forwardConfig == nullptr || inverseConfig == nullptr)
            throw std::runtime_error ("KISS FFT cannot transform " + std::to_string (n));
        time = timeData.data();
        spectrum = reinterpret_cast<float*> (bins.data());
        out = outData.data();
    }

    ~KissAnchor() override
    {
        kiss_fftr_free (forwardConfig);
        kiss_fftr_free (inverseConfig);
    }

    void forward() noexcept override { kiss_fftr (forwardConfig, time, bins.data()); }
    void inverse() noexcept override { kiss_fftri (inverseConfig, bins.data(), out); }

private:
    kiss_fftr_cfg forwardConfig, inverseConfig;
    std::vector<float> timeData;
    std::vector<kiss_fft_cpx> bins;
    std::vector<float> outData;
};
#endif

/** Every anchor this build has for size n: FFTW r2c/c2r measured and patient, and KISS. */
inline std::vector<std::unique_ptr<RealFftAnchor>> makeAnchors (int n)
{
    std::vector<std::unique_ptr<RealFftAnchor>> anchors;
#if KORVANE_HAVE_FFTW
    anchors.push_back (std::make_unique<FftwAnchor> (n, FFTW_MEASURE, "measure"));
    anchors.push_back (std::make_unique<FftwAnchor> (n, FFTW_PATIENT, "patient"));
#else
    std::printf ("(FFTW was not found at build time: no FFTW rows)\n");
#endif
#if KORVANE_HAVE_KISSFFT
    anchors.push_back (std::make_unique<KissAnchor> (n));
#else
    std::printf ("(KISS FFT was not found at build time: no KISS rows)\n");
#endif
    return anchors;
}

/** Fills an anchor's input with the signal (planning may have overwritten it), runs its forward transform
    once and keeps a copy of the spectrum, from which every timed inverse call starts again. */
inline std::vector<float> prepareAnchor (RealFftAnchor& anchor, const std::vector<float>& signal)
{
    std::copy (signal.begin(), signal.begin() + anchor.n, anchor.time);
    anchor.forward();
    return {anchor.spectrum, anchor.spectrum + spectrumFloats (anchor.layout, anchor.n)};
}

/** Races ours against each anchor, all on the same data, round by round in random order, and prints one
    row per anchor: "<words> ours/<anchor> <median> (<quartiles>)". The calls per round are set so a
    round of ours lasts a few milliseconds: long against the clock's resolution, short against the
    machine's changes of pace. */
inline void raceAgainstAnchors (const std::string& words, const std::function<void()>& ours,
                                const std::vector<std::pair<std::string, std::function<void()>>>& anchors,
                                const std::string& note = {})
{
    const double started = processCpuSeconds();
    int calibrationCalls = 0;
    while (processCpuSeconds() - started < 0.002 || calibrationCalls < 3)
    {
        ours();
        ++calibrationCalls;
    }
    const double secondsPerCall = (processCpuSeconds() - started) / calibrationCalls;
    const int callsPerRound = (int) std::clamp (0.003 / secondsPerCall, 2.0, 100000.0);

    // Single-threaded work: process CPU time leaves out the time another developer's build holds the core.
    Interleaved race (Interleaved::Clock::processCpu);
    race.add ("ours", ours);
    for (const auto& [name, work] : anchors)
        race.add (name, work);
    race.run (41, callsPerRound);

    for (const auto& [name, work] : anchors)
        printRatioRow (words, "ours", name, race.compare ("ours", name), note);

    std::printf ("  us per call:");
    std::printf (" ours %.2f", race.medianSeconds ("ours") * 1e6);
    for (const auto& [name, work] : anchors)
        std::printf (", %s %.2f", name.c_str(), race.medianSeconds (name) * 1e6);
    std::printf ("\n");
}

/** Every size the analysis transforms at: its main and wide spectra's at each sample rate the
    recognisers take (8192 and 16384 times 1, 2 and 4). */
inline std::vector<int> analysisFftSizes()
{
    std::set<int> sizes;
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        for (const auto& s : {SpectrumSizes::forSampleRate (rate, 6), SpectrumSizes::forMonophonicRate (rate)})
            if (s.has_value())
                sizes.insert ({s->mainFftSize, s->wideFftSize});
    return {sizes.begin(), sizes.end()};
}

/** Every size the program transforms at: the convolver's, twice each of its partitions (from its
    smallest, 16 samples, to twice its 8192-sample tail block), and the analysis's. */
inline std::vector<int> programFftSizes()
{
    std::set<int> sizes;
    for (int n = 32; n <= 16384; n *= 2)
        sizes.insert (n);
    for (int n : analysisFftSizes())
        sizes.insert (n);
    return {sizes.begin(), sizes.end()};
}

/** Runs race (n) for every one of sizes. A plan that fails or a contender whose output differs from ours
    ends the run with "<program>: <what>" on stderr; returns the program's exit status. */
inline int raceEverySize (const char* program, const std::vector<int>& sizes, void (*race) (int))
{
    try
    {
        for (int n : sizes)
            race (n);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    return 0;
}

} // namespace korvane::bench
