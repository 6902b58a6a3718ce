#pragma once

#include <csignal>
#include <sys/resource.h>

namespace korvane::test
{

/** Limits the size of every file the process writes while it exists, as a full disk would: writes past
    the limit fail with "File too large". Works for every user, root included (file permissions do not
    stop root). */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = before;
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }

    /** False when the limit could not be set. */
    bool isActive() const noexcept { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit before
    {
    };
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};

} // namespace korvane::test
