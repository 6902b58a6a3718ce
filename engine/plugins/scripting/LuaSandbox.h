#pragma once

#include "engine/plugins/scripting/ScriptCharges.h"
#include "engine/plugins/scripting/ScriptExceptionPool.h"
#include "engine/plugins/scripting/ScriptLine.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class ScriptCollector;

/** A Lua 5.2 state confined for running MIDI Machine scripts.

    The state gets only the safe libraries: the base library without dofile and loadfile and with
    load/loadstring limited to text chunks, string, table, math, bit32, coroutine, and an os table with
    clock, time and date only (no io, package or debug, so no require and no os.execute or os.remove).
    setmetatable refuses metatables with a __gc field: Lua runs finalizers with hooks switched off, so
    a finalizer that never returned could not be stopped.

    The collector works with no hook and no clock either, so the sandbox's ScriptCollector runs it in
    steps it charges to the script (see there, also for weak tables, which keep Lua's meaning). A
    request past the cap is let through while what was allocated since the last full collection could
    be garbage, within a sliver of the cap, and the next hook run collects everything; only when that
    collection leaves too little room is the script out of memory.

    Three limits keep a hostile or broken script from taking the program down: the memory the state
    holds is counted against a cap by the state's own allocator; an instruction-count hook, set on the
    main thread and on every coroutine, counts each call from the program against a budget; and the
    call's time limit, on the thread's own running time (ScriptCharges: time the thread spent preempted
    never counts). One instruction can walk two whole strings (comparing them, or a key with the keys of
    a table), so the hook runs after fewer instructions the more the state holds in long strings. Work
    that Lua's C library does without running instructions is charged too (ScriptCharges): the pattern
    functions count their matching steps (LuaPatterns), the functions whose work grows with their input
    pay for it before they run, and table.sort is a sort of the sandbox's own that pays for every
    comparison as it makes it. When a limit is hit the sandbox
    remembers why and raises an error that keeps coming back through the script's own pcall, xpcall,
    coroutine.resume, load and included chunks; no script code (an xpcall handler included) runs again
    in that call, and the call gets no more memory. The caller reads getStopReason and stops the script.

    Every use of the state from C++ goes through protectedCall inside a CallScope:

    @code
    LuaSandbox::CallScope scope (sandbox, 1000000, 5.0);
    const int status = sandbox.protectedCall ([&] (lua_State* L) { lua_getglobal (L, "x"); ... });
    @endcode

    The state runs as Lua compiled as C++, so an error raised in a C function unwinds the C++ objects of
    that call instead of jumping over their destructors; the exceptions that carry the errors come from
    a fixed pool, so raising one allocates nothing.
*/
class LuaSandbox
{
public:
    enum class StopReason
    {
        none,
        tooManyInstructions, ///< the call ran past its instruction budget
        tooMuchTime,         ///< the call ran past its time limit
        outOfMemory,         ///< the state needed more than the memory cap, even after collecting garbage
        tooManyWeakLinks     ///< tables with weak keys linked in chains the collector could not clear in time
    };

    /** The most instructions between two runs of the counting hook (each run reads the clock); a call
        overruns its budget by less than this. */
    static constexpr int hookInterval = ScriptCharges::hookInterval;
    /** The string bytes that the instructions between two hook runs may walk at worst: a state holding
        m bytes in long strings runs its hook every scanBytesPerHookRun / m instructions (every one from
        16 MB on). */
    static constexpr std::size_t scanBytesPerHookRun = 16 * 1024 * 1024;
    /** Strings of at least this many bytes count as long. */
    static constexpr std::size_t longStringSize = 32 * 1024;
    /** Bytes that C functions copy or build for the price of one instruction. */
    static constexpr std::int64_t bytesPerInstruction = ScriptCharges::bytesPerInstruction;
    /** What a caught error costs (unwinding is far dearer than an instruction). */
    static constexpr std::int64_t caughtErrorCost = ScriptCharges::caughtErrorCost;

    explicit LuaSandbox (std::size_t memoryLimitBytes);

    /** Closes the state (running any finalizers within a budget of `closeBudget` instructions). */
    ~LuaSandbox();

    //==============================================================================
    /** The state; null only when even the first allocation failed. */
    lua_State* getState() const noexcept { return state; }

    /** Marks one call from the program into the state. The outermost scope starts a fresh instruction
        budget and time limit (milliseconds of the thread's own running; 0 for none; the time counts from
        here) and clears the stop reason; nested scopes (an included file run from a callback) share them. */
    class CallScope
    {
    public:
        CallScope (LuaSandbox& sandbox, std::int64_t instructionBudget, double timeLimitMs = 0.0) noexcept;
        ~CallScope();

    private:
        LuaSandbox& owner;
        JUCE_DECLARE_NON_COPYABLE (CallScope)
    };

    /** Runs fn (lua_State*) in protected mode and returns the Lua status (LUA_OK on success). On failure
        the error value is left on top of the stack; takeError pops it. The errors raised inside
        allocate nothing (ScriptExceptionPool). */
    template <typename Function>
    int protectedCall (Function&& fn) noexcept
    {
        if (state == nullptr)
            return LUA_ERRMEM;

        const ScriptExceptionPool::Scope noAllocatingErrors;
        using F = std::remove_reference_t<Function>;
        lua_pushcfunction (state, (&trampoline<F>) );
        lua_pushlightuserdata (state, (void*) &fn);
        return lua_pcall (state, 1, 0, 0);
    }

    /** Pops the error value on top of the stack into out as text: a string as it is, a number as Lua
        prints it, anything else as "(error object is a <type> value)". Never allocates. */
    static void takeError (lua_State* L, ScriptLine& out) noexcept;

    /** Raises the stop error again when a limit was hit during the current call; C functions call it after
        a protected call of their own made for the script (pcall, an included chunk). */
    static void raiseIfStopping (lua_State* L);

    /** Counts work a C function did or is about to do for the script as that many instructions of the
        current call; raises the stop when the budget or the time limit is spent, or would be with that
        work still to do (ScriptCharges::charge). */
    static void charge (lua_State* L, std::int64_t instructions);

    /** Pushes library.name (a global when library is null), or nil. */
    static void pushLibraryValue (lua_State* L, const char* library, const char* name);
    /** Sets library.name (a global when library is null) to the value on top, popping it. */
    static void storeLibraryValue (lua_State* L, const char* library, const char* name);

    /** charge for copying or building that many bytes. */
    static void chargeBytes (lua_State* L, std::int64_t bytes) { charge (L, bytes / bytesPerInstruction); }

    //==============================================================================
    StopReason getStopReason() const noexcept { return stopReason; }

    /** Stops the current call for reason, unless it is stopped already; raiseIfStopping raises it. */
    void stopWith (StopReason reason) noexcept
    {
        if (stopReason == StopReason::none)
            stopReason = reason;
    }

    /** The part that runs the state's garbage collector. */
    ScriptCollector& getCollector() noexcept { return *collector; }

    /** The budget of the current (or last) outermost call. */
    std::int64_t getInstructionBudget() const noexcept { return charges.getInstructionBudget(); }

    /** The time limit of the current (or last) outermost call, in milliseconds; 0 for none. */
    double getTimeLimitMs() const noexcept { return charges.getTimeLimitMs(); }

    /** How many CallScopes are open: 0 outside any call from the program. */
    int getCallDepth() const noexcept { return callDepth; }

    /** Counts bytes the program keeps for the script outside the state (its controls) against the
        memory cap, for the life of the state. When they do not fit, even after a collection, the stop
        reason becomes outOfMemory and the result is false. L is the thread running the call. */
    bool holdOutside (lua_State* L, std::size_t bytes);

    /** How long the outermost call that ended last ran on its thread, in nanoseconds; 0 for a call
        without a time limit. */
    std::int64_t getLastCallNs() const noexcept { return charges.getLastCallNs(); }
    /** The last outermost call's time on the monotonic clock, waits for the processor included. */
    std::int64_t getLastCallWallNs() const noexcept { return charges.getLastCallWallNs(); }

    /** Bytes the state holds now, with those held outside it. */
    std::size_t getMemoryInUse() const noexcept { return memoryInUse; }
    std::size_t getMemoryLimit() const noexcept { return memoryLimit; }

    /** How many times the state's allocator has called the system allocator (each growth, shrink or new
        block). Lets a caller tell Lua's own allocations from anything else on a thread. */
    std::uint64_t getSystemAllocationCount() const noexcept { return systemAllocations; }

    /** The sandbox owning a state made by this class. */
    static LuaSandbox& from (lua_State* L) noexcept;

    static constexpr std::int64_t closeBudget = 10000000;

private:
    //==============================================================================
    template <typename F>
    static int trampoline (lua_State* L)
    {
        auto* fn = static_cast<F*> (lua_touserdata (L, 1));
        lua_remove (L, 1);
        (*fn) (L);
        return 0;
    }

    static void* allocate (void* userData, void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    static void countInstructions (lua_State* L, lua_Debug*);
    static int guardedProtectedCall (lua_State* L);
    static int guardedExtendedCall (lua_State* L);
    static int finishProtectedCall (lua_State* L);
    static int guardedMessageHandler (lua_State* L);
    static int textOnlyLoad (lua_State* L);
    static int countedCoroutineCreate (lua_State* L);
    static int countedCoroutineWrap (lua_State* L);
    static int resumeWrappedCoroutine (lua_State* L);
    static int countedMaxn (lua_State* L);
    static int meteredSort (lua_State* L);
    static int panic (lua_State* L);

    void refuse() noexcept;
    /** Whether a request that takes the state past its cap may go through, to be collected at once. */
    bool mayOvershoot (std::size_t newTotal) const noexcept;
    /** Takes a limit the charges say the call overran as the stop reason. */
    void checkLimits() noexcept;
    /** Makes thread L run its hook within the interval. */
    void shortenInterval (lua_State* L) noexcept;
    void followLongStrings (void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    void openLibraries();
    void wrapFunctions();

    std::unique_ptr<ScriptCollector> collector; // made first: the state's allocator tells it of growth
    lua_State* state = nullptr;
    std::size_t memoryLimit;
    std::size_t memoryInUse = 0;
    std::uint64_t systemAllocations = 0;

    ScriptCharges charges;
    // The thread running the script now (the main one, or the coroutine resumed last), so that a new
    // long string can shorten its hook interval.
    lua_State* runningThread = nullptr;

    // Every long string the state holds (room for as many as fit under the cap), and their bytes.
    std::vector<std::pair<void*, std::size_t>> longStrings;
    std::size_t longStringBytes = 0;
    int interval = hookInterval;         // the hook interval that suits them
    std::size_t intervalStringBytes = 0; // longStringBytes when the running thread's interval was set
    int callDepth = 0;
    StopReason stopReason = StopReason::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaSandbox)
};
