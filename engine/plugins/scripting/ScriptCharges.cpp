#include "engine/plugins/scripting/ScriptCharges.h"

#include "engine/plugins/scripting/LuaSandbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>

namespace
{
// Bytes a call may allocate between two reads of the clock.
constexpr std::size_t bytesPerClockRead = 1024 * 1024;

std::int64_t nowNs() noexcept
{
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The thread's running time is a system call (0.2 to 0.7 us), dear beside a callback that passes one
// note on (0.5 us): a reading serves as the start of the calls that follow within clockReuseNs, and a call
// that ends within shortCallNs is charged that.
constexpr std::int64_t clockReuseNs = 50000;
constexpr std::int64_t shortCallNs = 5000;

/** The time this thread has run, and when (on the monotonic clock) that was read last. */
struct ThreadClockReading
{
    std::int64_t atNs = 0;
    std::int64_t runningNs = 0;
    bool isValid = false;
};
thread_local ThreadClockReading lastReading;

std::int64_t threadRunningNs (std::int64_t now) noexcept
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    lastReading = {now, (std::int64_t) t.tv_sec * 1000000000 + (std::int64_t) t.tv_nsec, true};
    return lastReading.runningNs;
}

/** The thread's running time at now, at most: a recent reading plus all the time since (the thread ran
    no longer than that), else a new reading. Counting from a start too late lets a call run a little
    longer, never less long, than it may. */
std::int64_t threadRunningNsAtMost (std::int64_t now) noexcept
{
    if (lastReading.isValid && now >= lastReading.atNs && now - lastReading.atNs <= clockReuseNs)
        return lastReading.runningNs + (now - lastReading.atNs);
    return threadRunningNs (now);
}
} // namespace

//==============================================================================
void ScriptCharges::start (std::int64_t budget, double limitMs) noexcept
{
    instructionBudget = budget;
    instructionsUsed = 0;
    timeLimitMs = limitMs > 0.0 ? limitMs : 0.0;
    limitNs = (std::int64_t) (timeLimitMs * 1.0e6);
    timeRanOut = false;
    bytesUntilClockRead = bytesPerClockRead;
    chargedSinceClockRead = 0;

    // The limit counts from here, on the thread's own clock: a single instruction may take long, so
    // waiting for the first hook run would let it pass unseen.
    startNs = timeLimitMs > 0.0 ? nowNs() : 0;
    startRunningNs = timeLimitMs > 0.0 ? threadRunningNsAtMost (startNs) : 0;
    deadlineNs = startNs + limitNs;
}

void ScriptCharges::finish() noexcept
{
    lastCallNs = 0;
    lastCallWallNs = 0;
    if (timeLimitMs > 0.0)
    {
        // A call this short was not preempted for longer than it took: its time is the thread's.
        const auto now = nowNs();
        lastCallWallNs = now - startNs;
        lastCallNs = lastCallWallNs <= shortCallNs
                         ? lastCallWallNs
                         : std::max (threadRunningNs (now) - startRunningNs, (std::int64_t) 0);
    }
}

void ScriptCharges::charge (std::int64_t instructions) noexcept
{
    const auto charged = std::clamp (instructions, (std::int64_t) 0, largestCharge);
    instructionsUsed += charged;
    // Many small charges between two hook runs (a loop of C calls) add up to a look at the clock too.
    chargedSinceClockRead += charged;
    if (chargedSinceClockRead >= hookInterval)
    {
        chargedSinceClockRead = 0;
        readClock ((std::int64_t) std::min ((double) charged * nsPerInstruction, (double) largestCharge));
    }
}

void ScriptCharges::allocated (std::size_t bytes) noexcept
{
    if (bytes < bytesUntilClockRead)
    {
        bytesUntilClockRead -= bytes;
        return;
    }
    bytesUntilClockRead = bytesPerClockRead;
    readClock();
}

void ScriptCharges::readClock (std::int64_t aheadNs) noexcept
{
    if (timeLimitMs <= 0.0 || timeRanOut)
        return;

    // The thread cannot have run longer than the monotonic clock has moved: only past the deadline is
    // its own clock worth a system call.
    const auto now = nowNs();
    if (now + aheadNs <= deadlineNs)
        return;

    const auto ran = threadRunningNs (now) - startRunningNs;
    if (ran + aheadNs > limitNs)
        timeRanOut = true;
    else
        deadlineNs = now + (limitNs - ran); // what the thread spent preempted is given back
}

ScriptCharges::Overrun ScriptCharges::getOverrun() const noexcept
{
    if (timeRanOut)
        return Overrun::time;
    return instructionsUsed > instructionBudget ? Overrun::instructions : Overrun::none;
}

std::int64_t ScriptCharges::toCharge (double instructions) noexcept
{
    if (! (instructions > 0.0))
        return 0;
    return instructions >= (double) largestCharge ? largestCharge : (std::int64_t) instructions;
}

//==============================================================================
// The work of the library functions whose cost grows with their input, worked out from their arguments
// before they run, in instructions (one is 1 to 3 ns). Each leaves the stack as it found it; an argument
// of the wrong type costs nothing, since the function itself then refuses it.
namespace
{
// What each item of table.concat and table.unpack, each item that table.insert or table.remove shift,
// each repetition of string.rep and each byte string.byte returns costs (10 to 20 ns an item).
constexpr double concatItemCost = 6.0;
constexpr double unpackItemCost = 4.0;
constexpr double shiftedItemCost = 4.0;
constexpr double repetitionCost = 1.0;
constexpr double returnedByteCost = 4.0;
// string.upper and string.lower convert a byte at a time through the C locale (2 to 5 ns a byte);
// string.reverse copies a byte at a time.
constexpr double convertedByteCost = 2.0;
constexpr double reversedByteCost = 0.5;
// The items concat's cost walks before it charges them, so that a huge table is stopped while it is
// walked.
constexpr int itemsPerWalkCharge = 512;

lua_Number optionalNumber (lua_State* L, int index, lua_Number fallback)
{
    return lua_isnoneornil (L, index) ? fallback : lua_tonumberx (L, index, nullptr);
}

/** The raw length of a table argument; 0 for anything else. Never __len: it is script code, and could
    answer the cost with one length and the library function with another. */
lua_Number tableLength (lua_State* L, int index)
{
    return lua_type (L, index) == LUA_TTABLE ? (lua_Number) lua_rawlen (L, index) : 0;
}

lua_Number textLength (lua_State* L, int index)
{
    return lua_type (L, index) == LUA_TSTRING ? (lua_Number) lua_rawlen (L, index) : 0;
}

double countBetween (lua_Number first, lua_Number last)
{
    return last >= first ? (double) last - (double) first + 1.0 : 0.0;
}

double bytesCost (double bytes)
{
    return bytes / (double) ScriptCharges::bytesPerInstruction;
}

std::int64_t concatCost (lua_State* L)
{
    if (lua_type (L, 1) != LUA_TTABLE)
        return 0;

    const auto first = optionalNumber (L, 3, 1);
    const auto last = optionalNumber (L, 4, tableLength (L, 1));
    const double separator = textLength (L, 2);
    constexpr double widest = 2147483647.0;
    if (! (first >= -widest && last <= widest))
        return 0; // concat refuses positions it cannot hold

    // The items and the result's size, walked as concat walks them, up to the first item it refuses. The
    // walk pays for its items as it goes, so that a table too large for the call stops it here.
    double bytes = 0.0;
    int unpaid = 0;
    for (double i = first; i <= last; ++i)
    {
        lua_rawgeti (L, 1, (int) i);
        const int type = lua_type (L, -1);
        bytes += (type == LUA_TSTRING ? (double) lua_rawlen (L, -1) : 16.0) + separator;
        lua_pop (L, 1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            break;
        if (++unpaid == itemsPerWalkCharge)
        {
            LuaSandbox::charge (L, ScriptCharges::toCharge (unpaid * concatItemCost));
            unpaid = 0;
        }
    }
    return ScriptCharges::toCharge (unpaid * concatItemCost + bytesCost (bytes));
}

std::int64_t shiftCost (lua_State* L, int argumentsThatShift)
{
    return lua_gettop (L) >= argumentsThatShift ? ScriptCharges::toCharge (tableLength (L, 1) * shiftedItemCost) : 0;
}

std::int64_t insertCost (lua_State* L)
{
    return shiftCost (L, 3);
}

std::int64_t removeCost (lua_State* L)
{
    return shiftCost (L, 2);
}

std::int64_t unpackCost (lua_State* L)
{
    const auto first = optionalNumber (L, 2, 1);
    const auto count = countBetween (first, lua_isnoneornil (L, 3) ? tableLength (L, 1) : lua_tonumber (L, 3));
    return ScriptCharges::toCharge (count * unpackItemCost);
}

std::int64_t repCost (lua_State* L)
{
    const double n = lua_tonumber (L, 2);
    const double piece = (lua_type (L, 1) == LUA_TNUMBER ? 16.0 : textLength (L, 1)) + textLength (L, 3);
    const double bytes = n * piece;
    // A result above the cap is refused before any copying; every repetition costs a little even when
    // the pieces are empty.
    if (bytes > (double) LuaSandbox::from (L).getMemoryLimit())
        return 0;
    return ScriptCharges::toCharge (n * repetitionCost + bytesCost (bytes));
}

std::int64_t formatCost (lua_State* L)
{
    double bytes = 0.0;
    for (int i = 1; i <= lua_gettop (L); ++i)
        bytes += textLength (L, i) + 16.0;

    // '%q' quotes its text a byte at a time, far slower than the copying the rest costs: two bytes for
    // the price of an instruction.
    double quoted = 0.0;
    if (lua_type (L, 1) == LUA_TSTRING)
    {
        std::size_t length = 0;
        const char* format = lua_tolstring (L, 1, &length);
        int argument = 1;
        for (std::size_t i = 0; i < length; ++i)
        {
            if (format[i] != '%')
                continue;
            if (++i < length && format[i] == '%')
                continue;
            while (i < length && std::strchr ("-+ #0123456789.", format[i]) != nullptr)
                ++i;
            ++argument;
            if (i < length && format[i] == 'q')
                quoted += textLength (L, argument) / 2.0;
        }
    }
    return ScriptCharges::toCharge (bytesCost (bytes) + quoted);
}

std::int64_t byteCost (lua_State* L)
{
    const double length = textLength (L, 1);
    const auto fromEnd = [length] (lua_Number position)
    { return position >= 0 ? (double) position : length + (double) position + 1.0; };
    const double first = std::max (1.0, fromEnd (optionalNumber (L, 2, 1)));
    const double last = std::min (length, fromEnd (optionalNumber (L, 3, (lua_Number) first)));
    return ScriptCharges::toCharge (countBetween (first, last) * returnedByteCost);
}

std::int64_t convertCost (lua_State* L)
{
    return ScriptCharges::toCharge (textLength (L, 1) * convertedByteCost);
}

std::int64_t reverseCost (lua_State* L)
{
    return ScriptCharges::toCharge (textLength (L, 1) * reversedByteCost);
}

std::int64_t clockCost (lua_State*)
{
    // os.clock asks the system for the process's running time: about as long as 60 instructions.
    return 64;
}

std::int64_t rawEqualCost (lua_State* L)
{
    // Two distinct strings of one length are compared byte by byte.
    const double length = textLength (L, 1);
    return length == textLength (L, 2) ? ScriptCharges::toCharge (bytesCost (length)) : 0;
}

const struct
{
    const char* library; // null for a global
    const char* name;
    std::int64_t (*cost) (lua_State*);
} chargedFunctions[] = {
    {LUA_TABLIBNAME, "concat", concatCost},   {LUA_TABLIBNAME, "insert", insertCost},
    {LUA_TABLIBNAME, "remove", removeCost},   {LUA_TABLIBNAME, "unpack", unpackCost},
    {nullptr, "unpack", unpackCost},          {LUA_STRLIBNAME, "rep", repCost},
    {LUA_STRLIBNAME, "format", formatCost},   {LUA_STRLIBNAME, "byte", byteCost},
    {LUA_STRLIBNAME, "upper", convertCost},   {LUA_STRLIBNAME, "lower", convertCost},
    {LUA_STRLIBNAME, "reverse", reverseCost}, {nullptr, "rawequal", rawEqualCost},
    {LUA_OSLIBNAME, "clock", clockCost},
};

} // namespace

void ScriptCharges::wrapLinearFunctions (lua_State* L)
{
    for (std::size_t i = 0; i < std::size (chargedFunctions); ++i)
    {
        const auto& f = chargedFunctions[i];
        LuaSandbox::pushLibraryValue (L, f.library, f.name);
        if (lua_isnil (L, -1))
        {
            lua_pop (L, 1); // a compatibility function this build of Lua lacks
            continue;
        }
        lua_pushinteger (L, (lua_Integer) i);
        lua_pushcclosure (L, &ScriptCharges::chargedCall, 2);
        LuaSandbox::storeLibraryValue (L, f.library, f.name);
    }
}

int ScriptCharges::chargedCall (lua_State* L)
{
    // Upvalues: the library function and its row in chargedFunctions.
    LuaSandbox::charge (L, chargedFunctions[(std::size_t) lua_tointeger (L, lua_upvalueindex (2))].cost (L));
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    return lua_gettop (L);
}
