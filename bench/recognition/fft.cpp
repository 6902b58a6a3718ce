// Our real FFT beside FFTW on the same data in the same run: the front end (half-complex, scaled) and the
// raw ordered transform, forward and inverse, at the analysis sizes. After the run a table gives the
// microseconds per transform and the ratio ours / FFTW.

#include "recognition/fft/FFT.h"
#include "recognition/fft/Pffft.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#if KORVANE_HAVE_FFTW
#    include <fftw3.h>
#endif

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
const std::vector<float>& signal (int n)
{
    static std::map<int, std::vector<float>> cache;
    auto& s = cache[n];
    if (s.empty())
        s = korvane::test::TestSignals::noise (44100.0, n, 0.5f, 42);
    return s;
}

void fill (AlignedFloatArray& a, int n)
{
    std::memcpy (a.getData(), signal (n).data(), sizeof (float) * (std::size_t) n);
}

void oursForward (benchmark::State& state)
{
    const auto n = (std::uint32_t) state.range (0);
    auto fft = makePFFFT (n);
    AlignedFloatArray in (n);
    fill (in, (int) n);
    for (auto _ : state)
    {
        fft->forward (in, fft->work);
        benchmark::DoNotOptimize (fft->work.getData());
        benchmark::ClobberMemory();
    }
}

void oursInverse (benchmark::State& state)
{
    const auto n = (std::uint32_t) state.range (0);
    auto fft = makePFFFT (n);
    AlignedFloatArray in (n), spectrum (n), out (n);
    fill (in, (int) n);
    fft->forward (in, spectrum);
    for (auto _ : state)
    {
        fft->inverse (spectrum, out);
        benchmark::DoNotOptimize (out.getData());
        benchmark::ClobberMemory();
    }
}

/** The raw ordered transform without the front end's re-packing and scaling. */
void oursOrdered (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const int direction = (int) state.range (1);
    PffftSetup* setup = pffftNewSetup (n, PFFFT_REAL);
    AlignedFloatArray in ((std::size_t) n), out ((std::size_t) n), work ((std::size_t) n);
    fill (in, n);
    for (auto _ : state)
    {
        pffftTransformOrdered (setup, in.getData(), out.getData(), work.getData(), direction);
        benchmark::DoNotOptimize (out.getData());
        benchmark::ClobberMemory();
    }
    pffftDestroySetup (setup);
}

#if KORVANE_HAVE_FFTW
/** FFTW's single-precision real transform: r2r gives the same half-complex layout as our front end,
    r2c the complex-pairs layout of the ordered transform. Planned with FFTW_MEASURE, outside the timing. */
void fftwTransform (benchmark::State& state, bool halfComplex, bool forward)
{
    const int n = (int) state.range (0);
    auto* in = static_cast<float*> (fftwf_malloc (sizeof (float) * (std::size_t) (n + 2)));
    auto* out = static_cast<float*> (fftwf_malloc (sizeof (float) * (std::size_t) (n + 2)));
    fftwf_plan plan;
    if (halfComplex)
        plan = fftwf_plan_r2r_1d (n, in, out, forward ? FFTW_R2HC : FFTW_HC2R, FFTW_MEASURE);
    else if (forward)
        plan = fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<fftwf_complex*> (out), FFTW_MEASURE);
    else
        plan = fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (in), out, FFTW_MEASURE);

    // Planning with FFTW_MEASURE overwrites the arrays, so the data go in afterwards.
    std::memcpy (in, signal (n).data(), sizeof (float) * (std::size_t) n);
    in[n] = in[n + 1] = 0.0f;
    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}

void fftwHalfComplexForward (benchmark::State& state)
{
    fftwTransform (state, true, true);
}
void fftwHalfComplexInverse (benchmark::State& state)
{
    fftwTransform (state, true, false);
}
void fftwComplexPairsForward (benchmark::State& state)
{
    fftwTransform (state, false, true);
}
void fftwComplexPairsInverse (benchmark::State& state)
{
    fftwTransform (state, false, false);
}
#endif

void sizes (benchmark::internal::Benchmark* b)
{
    for (int n : {8192, 16384, 65536})
        b->Arg (n);
}

void orderedSizes (benchmark::internal::Benchmark* b)
{
    for (int direction : {PFFFT_FORWARD, PFFFT_BACKWARD})
        for (int n : {8192, 16384, 65536})
            b->Args ({n, direction});
}

BENCHMARK (oursForward)->Apply (sizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (oursInverse)->Apply (sizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (oursOrdered)->Apply (orderedSizes)->Unit (benchmark::kMicrosecond);
#if KORVANE_HAVE_FFTW
BENCHMARK (fftwHalfComplexForward)->Apply (sizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (fftwHalfComplexInverse)->Apply (sizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (fftwComplexPairsForward)->Apply (sizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (fftwComplexPairsInverse)->Apply (sizes)->Unit (benchmark::kMicrosecond);
#endif

/** Prints as usual and keeps each benchmark's time per iteration for the summary. */
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> microseconds;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (! run.error_occurred && run.iterations > 0)
                microseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * (1e6 / benchmark::GetTimeUnitMultiplier (run.time_unit));
    }
};

void printSummary (const std::map<std::string, double>& us)
{
    struct Row
    {
        const char* what;
        const char* ours;
        const char* fftw;
    };
    const Row rows[] = {
        {"forward, half-complex (front end)", "oursForward/", "fftwHalfComplexForward/"},
        {"inverse, half-complex (front end)", "oursInverse/", "fftwHalfComplexInverse/"},
        {"forward, ordered pairs (raw)", "oursOrdered/%d/0", "fftwComplexPairsForward/"},
        {"backward, ordered pairs (raw)", "oursOrdered/%d/1", "fftwComplexPairsInverse/"},
    };

    std::printf ("\n%-36s %7s %12s %12s %12s\n", "transform", "n", "ours (us)", "FFTW (us)", "ours/FFTW");
    for (const auto& row : rows)
        for (int n : {8192, 16384, 65536})
        {
            char oursName[64], fftwName[64];
            if (std::strchr (row.ours, '%') != nullptr)
                std::snprintf (oursName, sizeof (oursName), row.ours, n);
            else
                std::snprintf (oursName, sizeof (oursName), "%s%d", row.ours, n);
            std::snprintf (fftwName, sizeof (fftwName), "%s%d", row.fftw, n);

            const auto ours = us.find (oursName);
            const auto fftw = us.find (fftwName);
            if (ours == us.end())
                continue;
            if (fftw == us.end())
                std::printf ("%-36s %7d %12.2f %12s %12s\n", row.what, n, ours->second, "-", "-");
            else
                std::printf ("%-36s %7d %12.2f %12.2f %12.2f\n", row.what, n, ours->second, fftw->second,
                             ours->second / fftw->second);
        }
#if ! KORVANE_HAVE_FFTW
    std::printf ("(FFTW was not found at build time; no comparison)\n");
#endif
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter.microseconds);
    benchmark::Shutdown();
    return 0;
}
