// One libFuzzer program per entry function of FuzzEntries.h (and, with KORVANE_FUZZ_APP, of
// AppFuzzEntries.h); KORVANE_FUZZ_TARGET names which. With KORVANE_FUZZ_STATE_CHECK the program checks
// hosted states as the program does, in a child copy of itself, which answers the child's command lines
// instead of fuzzing.
#include "fuzz/FuzzEntries.h"
#if KORVANE_FUZZ_APP
#    include "fuzz/AppFuzzEntries.h"
#endif

#ifdef KORVANE_FUZZ_STATE_CHECK
#    include "pages/plugins/scan/PluginScanProtocol.h"
#    include "pages/plugins/scan/PluginStateCheck.h"

#    include <cstdlib>
#endif

#include <cstring>

namespace
{
int (*entry) (const std::uint8_t*, std::size_t) = nullptr;

#ifdef KORVANE_FUZZ_STATE_CHECK
/** Answers the state check's handshake and requests when started as its child. */
void answerAsChild (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // Only a child's command line is offered: answering installs the child's crash handler.
    if (args.size() == 1 && args[0] == "version")
        std::_Exit (PluginScanProtocol::handleVersionCommand (args) ? 0 : 1);
    if (! args.isEmpty() && args[0] == "checkstate")
        std::_Exit (PluginScanProtocol::handleCheckStateCommand (args) ? 0 : 1);
}
#endif
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // Some instances post messages while they are made; the message manager receives them. It lives to
    // the end of the process: JUCE's list of what to delete at shutdown is a static that a hosted plug-in
    // makes later than this, so it would be gone before a static initialiser's destructor used it.
    static const auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
#ifdef KORVANE_FUZZ_STATE_CHECK
    answerAsChild (*argc, *argv);
    // The requests go to the "Scan" folder of a user folder of the run's own, which the children share.
    ::setenv ("XDG_CONFIG_HOME", korvane::fuzz::scratchFolder().getFullPathName().toRawUTF8(), 1);
    static PluginStateCheck check (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    HostedStateCheck::install (&check);
#else
    juce::ignoreUnused (argc, argv);
#endif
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
