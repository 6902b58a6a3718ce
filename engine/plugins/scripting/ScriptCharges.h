#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

/** What one call from the program into a sandboxed script has used of its instruction budget and of its
    time limit.

    A call is charged for the instructions the script runs (counted by the sandbox's hook) and for the
    work Lua's C library does for it, which runs no instruction: the pattern functions count their
    matching steps, table.sort its comparisons, and the functions whose work grows with their input
    (table.concat, unpack, string.rep, ...) are wrapped here so that they pay for their input, worked out
    from their arguments, before they run (wrapLinearFunctions).

    The time limit is the call's own running time: the thread's CPU clock gives the call's start, and is
    read again whenever the cheap monotonic clock says the limit may be spent, so time the thread spent
    preempted never counts (the monotonic clock only ever runs ahead of the thread's). Reading the
    thread's clock is a system call, as dear as a short callback: a reading taken a moment before (50 us)
    serves as the start, plus all the time since, which can only let the call run a little longer; and
    a call that ends within 5 us on the monotonic clock, too short to have been preempted for longer, is
    charged that. A charge for work still to be done counts as at least nsPerInstruction a unit, so a
    call that the work would take past its limit is stopped before the work starts. The last call's
    running time (getLastCallNs) draws on a block's share; its time with waits (getLastCallWallNs) is
    what the report of late blocks sees.

    @code
    charges.start (budget, limitMs);
    ... charges.countInstructions (n); charges.charge (n); if (charges.getOverrun() != Overrun::none) ...
    charges.finish();
    @endcode

    Nothing here allocates, locks or waits.
*/
class ScriptCharges
{
public:
    /** The most instructions between two runs of the counting hook (each run reads the clock); a call
        overruns its budget by less than this. */
    static constexpr int hookInterval = 1000;
    /** Bytes that C functions copy or build for the price of one instruction. */
    static constexpr std::int64_t bytesPerInstruction = 64;
    /** What a caught error costs (unwinding is far dearer than an instruction). */
    static constexpr std::int64_t caughtErrorCost = 2000;
    /** The least time an instruction's worth of charged work takes (a fast machine runs a Lua
        instruction in 1 to 3 ns): what a charge counts against the time limit before the work is done. */
    static constexpr double nsPerInstruction = 1.0;
    /** Charges never exceed this, so adding them up cannot overflow. */
    static constexpr std::int64_t largestCharge = (std::int64_t) 1 << 50;

    enum class Overrun
    {
        none,
        instructions, ///< the call ran past its instruction budget
        time          ///< the call ran past its time limit, on the thread's own clock
    };

    //==============================================================================
    /** Starts the charges of an outermost call: a fresh budget and a time limit (milliseconds, 0 for
        none) counting from now. */
    void start (std::int64_t instructionBudget, double timeLimitMs) noexcept;

    /** Ends the call: its running time and its time on the monotonic clock become the last call's. */
    void finish() noexcept;

    /** Instructions the script ran, as the counting hook saw them. */
    void countInstructions (std::int64_t instructions) noexcept { instructionsUsed += instructions; }

    /** Work that C code did or is about to do for the script, as that many instructions; once a hook
        interval's worth has been charged since the last look, the clock is read, counting this charge
        as work still to come. */
    void charge (std::int64_t instructions) noexcept;

    /** The script's state grew by that many bytes: allocating work (joining long strings) can take long
        while few instructions run, so the clock is read every megabyte. */
    void allocated (std::size_t bytes) noexcept;

    /** Looks at the clock: the call overruns its time when it has run past its limit, or would with
        aheadNs more of running. */
    void readClock (std::int64_t aheadNs = 0) noexcept;

    /** Whether the current call has overrun its budget or its time limit. */
    Overrun getOverrun() const noexcept;

    //==============================================================================
    /** The budget of the current (or last) outermost call. */
    std::int64_t getInstructionBudget() const noexcept { return instructionBudget; }
    /** The time limit of the current (or last) outermost call, in milliseconds; 0 for none. */
    double getTimeLimitMs() const noexcept { return timeLimitMs; }
    /** How long the outermost call that ended last ran on its thread, in nanoseconds; 0 for a call
        without a time limit. */
    std::int64_t getLastCallNs() const noexcept { return lastCallNs; }
    /** The last outermost call's time on the monotonic clock, waits for the processor included. */
    std::int64_t getLastCallWallNs() const noexcept { return lastCallWallNs; }

    /** A count of instructions as a charge: 0 for anything not above 0, at most largestCharge. */
    static std::int64_t toCharge (double instructions) noexcept;

    /** Replaces the library functions of state L whose work grows with their input (table.concat,
        table.insert, table.remove, table.unpack and unpack, string.rep, string.format, string.byte,
        string.upper, string.lower, string.reverse, rawequal, os.clock) with wrappers that charge the
        sandbox for their input before they run. */
    static void wrapLinearFunctions (lua_State* L);

private:
    static int chargedCall (lua_State* L);

    std::int64_t instructionBudget = 0;
    std::int64_t instructionsUsed = 0;
    double timeLimitMs = 0.0;
    std::int64_t limitNs = 0;
    std::int64_t startNs = 0;        // when the outermost call started, on the monotonic clock
    std::int64_t deadlineNs = 0;     // when the thread may have run the whole limit, on the same clock
    std::int64_t startRunningNs = 0; // the thread's running time when the call started
    bool timeRanOut = false;
    std::size_t bytesUntilClockRead = 0;
    std::int64_t chargedSinceClockRead = 0; // what charge has counted since it last read the clock
    std::int64_t lastCallNs = 0;
    std::int64_t lastCallWallNs = 0;
};
