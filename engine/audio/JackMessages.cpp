#include "engine/audio/JackMessages.h"

#include <atomic>
#include <dlfcn.h>

namespace
{
using MessageFunction = void (*) (const char*);
using SetMessageFunction = void (*) (MessageFunction);

// JACK calls back on whichever thread met the problem, so the target is an atomic.
std::atomic<juce::Logger*> target{nullptr};

struct LoggerAccess : juce::Logger
{
    static void write (juce::Logger& logger, const juce::String& text) { (logger.*(&LoggerAccess::logMessage)) (text); }
};

void forward (const char* text)
{
    const auto line = juce::String::fromUTF8 (text).trimEnd();
    if (JackMessages::isNoServerLine (line))
        return;
    if (auto* logger = target.load())
        LoggerAccess::write (*logger, "JACK: " + line);
}

/** JACK's two setters, from the same library JUCE's JACK support opens (dlopen hands back one handle). */
struct JackSetters
{
    SetMessageFunction setError = nullptr;
    SetMessageFunction setInfo = nullptr;

    JackSetters()
    {
        void* library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            library = dlopen ("libjack.so", RTLD_LAZY);
        if (library == nullptr)
            return;
        setError = reinterpret_cast<SetMessageFunction> (dlsym (library, "jack_set_error_function"));
        setInfo = reinterpret_cast<SetMessageFunction> (dlsym (library, "jack_set_info_function"));
        // The library stays loaded: JUCE's JACK support holds it for the life of the process anyway.
    }

    bool isComplete() const noexcept { return setError != nullptr && setInfo != nullptr; }
};

const JackSetters& getSetters()
{
    static const JackSetters setters;
    return setters;
}

void silence (const char*) {}
} // namespace

bool JackMessages::isNoServerLine (const juce::String& line)
{
    // What libjack says each time a client looks for a server that is not running.
    static const char* const lines[] = {"Cannot connect to server socket", "Cannot connect to server request channel",
                                        "jack server is not running or cannot be started",
                                        "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done"};
    for (const auto* start : lines)
        if (line.startsWith (start))
            return true;
    return false;
}

JackMessages::Router::Router (juce::Logger* logger)
{
    const auto& setters = getSetters();
    if (! setters.isComplete())
        return;
    routedTo = logger;
    target.store (logger);
    setters.setError (forward);
    setters.setInfo (forward);
    routing = true;
}

JackMessages::Router::~Router()
{
    // A later router has taken the lines over: they stay with it.
    if (! routing || ! target.compare_exchange_strong (routedTo, nullptr))
        return;
    // Not back to JACK's default, which would print to standard error again.
    getSetters().setError (silence);
    getSetters().setInfo (silence);
}
