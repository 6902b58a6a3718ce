// One libFuzzer program per entry function of FuzzEntries.h (and, with KORVANE_FUZZ_APP, of
// AppFuzzEntries.h); KORVANE_FUZZ_TARGET names which.
#include "fuzz/FuzzEntries.h"
#if KORVANE_FUZZ_APP
#    include "fuzz/AppFuzzEntries.h"
#endif

#include <cstring>
#include <memory>

namespace
{
int (*entry) (const std::uint8_t*, std::size_t) = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Some instances post messages while they are made; the message manager receives them.
    static const auto initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    for (const auto& target : korvane::fuzz::targets())
        if (std::strcmp (target.name, KORVANE_FUZZ_TARGET) == 0)
            entry = target.run;
#if KORVANE_FUZZ_APP
    for (const auto& target : korvane::fuzz::appTargets())
        if (std::strcmp (target.name, KORVANE_FUZZ_TARGET) == 0)
            entry = target.run;
#endif
    return entry != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return entry (data, size);
}
