#pragma once

#include <functional>
#include <pthread.h>

namespace korvane::test
{

/** Runs call on a thread of its own with a small stack (1 MB), and waits for it.

    Code that recurses once per level of nesting in its input overflows such a stack on a few thousand
    levels, where the 8 MB of a test's main thread could hide it; so a test of deeply nested input runs
    the reader here, and a crash shows the recursion.

    @code
    runOnSmallStack ([&] { xml = StructuredText::parseXml (deepText, error); });
    @endcode
*/
inline void runOnSmallStack (const std::function<void()>& call, size_t stackBytes = 1024 * 1024)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;
    auto entry = [] (void* argument) -> void*
    {
        (*static_cast<const std::function<void()>*> (argument))();
        return nullptr;
    };
    if (pthread_create (&thread, &attributes, entry, const_cast<std::function<void()>*> (&call)) == 0)
        pthread_join (thread, nullptr);
    else
        call();
    pthread_attr_destroy (&attributes);
}

} // namespace korvane::test
