#include "engine/plugins/scripting/ScriptExceptionPool.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unwind.h>

namespace
{
/** The header the C++ runtime (libsupc++, Itanium ABI) keeps right in front of every thrown object;
    the runtime reaches it from the object's address, so a slot must hold it at the same size. */
struct ExceptionHeader
{
    int referenceCount;
    struct
    {
        void* exceptionType;
        void (*exceptionDestructor) (void*);
        void (*unexpectedHandler)();
        void (*terminateHandler)();
        void* nextException;
        int handlerCount;
        int handlerSwitchValue;
        const unsigned char* actionRecord;
        const unsigned char* languageSpecificData;
        _Unwind_Ptr catchTemp;
        void* adjustedPtr;
        _Unwind_Exception unwindHeader;
    } exception;
};

static_assert (sizeof (void*) != 8 || sizeof (ExceptionHeader) == 128,
               "the runtime's exception header has another size on this platform");
static_assert (sizeof (ExceptionHeader) < ScriptExceptionPool::slotBytes);

struct alignas (alignof (std::max_align_t) > 16 ? alignof (std::max_align_t) : 16) Slot
{
    unsigned char bytes[ScriptExceptionPool::slotBytes];
};

Slot slots[ScriptExceptionPool::numSlots];
std::atomic<bool> taken[ScriptExceptionPool::numSlots];
thread_local int openScopes = 0;

using Allocate = void* (*) (std::size_t);
using Free = void (*) (void*);

/** The runtime's own function of that name (the next definition after ours). */
template <typename Function>
Function runtimeFunction (const char* name) noexcept
{
    auto* f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    if (f == nullptr)
    {
        std::fprintf (stderr, "The C++ runtime has no %s\n", name);
        std::abort();
    }
    return f;
}

Allocate runtimeAllocate() noexcept
{
    static const auto f = runtimeFunction<Allocate> ("__cxa_allocate_exception");
    return f;
}

Free runtimeFree() noexcept
{
    static const auto f = runtimeFunction<Free> ("__cxa_free_exception");
    return f;
}

// Found while the program starts, so that no thread looks them up (which may allocate) later.
const struct FindRuntimeFunctions
{
    FindRuntimeFunctions() noexcept
    {
        runtimeAllocate();
        runtimeFree();
    }
} findRuntimeFunctions;

int slotOf (const void* thrown) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (thrown);
    const auto first = reinterpret_cast<std::uintptr_t> (&slots[0]);
    if (address < first || address >= first + sizeof (slots))
        return -1;
    return (int) ((address - first) / sizeof (Slot));
}
} // namespace

//==============================================================================
ScriptExceptionPool::Scope::Scope() noexcept
{
    ++openScopes;
}

ScriptExceptionPool::Scope::~Scope()
{
    --openScopes;
}

int ScriptExceptionPool::getNumSlotsInUse() noexcept
{
    int n = 0;
    for (const auto& t : taken)
        n += t.load() ? 1 : 0;
    return n;
}

//==============================================================================
// The runtime calls these through the dynamic linker, so the program's definitions take the place of
// its own for every library (Lua's included); what the pool does not take goes on to the runtime.
extern "C" void* __cxa_allocate_exception (std::size_t thrownSize) noexcept
{
    if (openScopes > 0 && thrownSize <= ScriptExceptionPool::slotBytes - sizeof (ExceptionHeader))
    {
        for (int i = 0; i < ScriptExceptionPool::numSlots; ++i)
        {
            if (! taken[i].exchange (true, std::memory_order_acquire))
            {
                // The runtime expects a zeroed header, as its own allocation leaves it.
                std::memset (slots[i].bytes, 0, sizeof (ExceptionHeader));
                return slots[i].bytes + sizeof (ExceptionHeader);
            }
        }
    }
    return runtimeAllocate() (thrownSize);
}

extern "C" void __cxa_free_exception (void* thrown) noexcept
{
    if (const int slot = slotOf (thrown); slot >= 0)
        taken[slot].store (false, std::memory_order_release);
    else
        runtimeFree() (thrown);
}
