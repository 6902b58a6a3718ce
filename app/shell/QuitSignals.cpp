/*
 * Carries a signal to the message loop through a pipe: the handler writes a byte, and JUCE's Linux
 * event loop watches the read end and runs the callback in ordinary code. The descriptor and the
 * saved actions are at file level because a signal handler gets no object to work on. The handlers
 * go in last and come out first, while the pipe is still open.
 */
#include "app/shell/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace
{
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> writeDescriptor{-1};
struct sigaction previousActions[std::size (quitSignals)];
bool installed[std::size (quitSignals)] = {};

extern "C" void handleQuitSignal (int)
{
    // Only what is safe in a signal handler: errno kept, one byte written, a full pipe ignored (a quit
    // is already on its way then).
    const int savedErrno = errno;
    const char byte = 1;
    if (const int descriptor = writeDescriptor.load(); descriptor >= 0)
    {
        const auto written = ::write (descriptor, &byte, 1);
        (void) written;
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuit (std::move (callback))
{
    jassert (writeDescriptor.load() < 0);
    int descriptors[2];
    // On failure readDescriptor stays -1, so isActive() is false, the destructor does nothing and
    // the signals keep their earlier actions. O_NONBLOCK keeps the handler's write and the reading
    // loop below from waiting; O_CLOEXEC keeps the pipe out of programs started by exec.
    if (::pipe2 (descriptors, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readDescriptor = descriptors[0];
    writeDescriptor = descriptors[1];

    juce::LinuxEventLoop::registerFdCallback (readDescriptor,
                                              [this] (int descriptor)
                                              {
                                                  char bytes[16];
                                                  // Emptied before the callback, so signals whose
                                                  // bytes are already waiting together give one call
                                                  // of onQuit.
                                                  while (::read (descriptor, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  if (onQuit != nullptr)
                                                      onQuit();
                                              });

    for (size_t i = 0; i < std::size (quitSignals); ++i)
    {
        // The flags outlive the object; a signal skipped or refused below stays false, and the
        // destructor leaves it alone.
        installed[i] = false;
        // A program started with nohup ignores its terminal's hang-up, and goes on doing so.
        if (quitSignals[i] == SIGHUP && ::sigaction (SIGHUP, nullptr, &previousActions[i]) == 0 &&
            previousActions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = handleQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[i] = ::sigaction (quitSignals[i], &action, &previousActions[i]) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    if (! isActive())
        return;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        if (installed[i])
            ::sigaction (quitSignals[i], &previousActions[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readDescriptor);
    ::close (writeDescriptor.exchange (-1));
    ::close (readDescriptor);
}
