#include "engine/plugins/scripting/LuaSandbox.h"

#include "engine/plugins/scripting/LuaPatterns.h"
#include "engine/plugins/scripting/ScriptCollector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The libraries a script may use, opened as globals.
const luaL_Reg openedLibraries[] = {
    {"_G", luaopen_base},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_MATHLIBNAME, luaopen_math},
    {LUA_BITLIBNAME, luaopen_bit32},
    {LUA_COLIBNAME, luaopen_coroutine},
};

// Base functions that reach the file system.
const char* const removedBaseFunctions[] = {"dofile", "loadfile"};

// The only os functions a script keeps: none of them touches files, processes or the environment.
const char* const keptOsFunctions[] = {"clock", "time", "date"};

const char stopMessage[] = "script stopped";

// What one comparison of table.sort costs, in instructions.
constexpr std::int64_t sortComparisonCost = 8;

// Bytes of two strings that one instruction's time compares (slower than copying: byte by byte where
// the collation is not the C locale's).
constexpr std::int64_t comparedBytesPerInstruction = 16;

// Bytes of text compiled for the price of one instruction (compiling takes 1 to 40 ns a byte; the clock,
// read at every piece load compiles, bounds the rest).
constexpr std::int64_t compiledBytesPerInstruction = 2;

/** The hook interval for a state holding that many bytes in long strings. */
int intervalFor (std::size_t longStringBytes) noexcept
{
    const auto held = std::max (longStringBytes, (std::size_t) 1);
    return (int) std::clamp (LuaSandbox::scanBytesPerHookRun / held, (std::size_t) 1,
                             (std::size_t) LuaSandbox::hookInterval);
}

} // namespace

//==============================================================================
LuaSandbox::LuaSandbox (std::size_t memoryLimitBytes)
    : collector (std::make_unique<ScriptCollector> (*this))
    , memoryLimit (memoryLimitBytes)
{
    // No more long strings than fit under the cap can be held at once.
    longStrings.reserve (memoryLimit / longStringSize + 1);
    state = lua_newstate (&LuaSandbox::allocate, this);
    if (state == nullptr)
        return;

    lua_atpanic (state, &LuaSandbox::panic);
    lua_sethook (state, &LuaSandbox::countInstructions, LUA_MASKCOUNT, interval);

    CallScope scope (*this, closeBudget);
    if (protectedCall ([this] (lua_State*) { openLibraries(); }) != LUA_OK)
    {
        // Only a refused allocation can get here; a state without its libraries is useless.
        lua_close (state);
        state = nullptr;
    }
}

LuaSandbox::~LuaSandbox()
{
    if (state == nullptr)
        return;

    // Finalizers a script set (__gc) run inside lua_close, still under a budget.
    CallScope scope (*this, closeBudget);
    lua_close (state);
    state = nullptr;
}

//==============================================================================
LuaSandbox::CallScope::CallScope (LuaSandbox& sandbox, std::int64_t budget, double timeLimit) noexcept
    : owner (sandbox)
{
    if (owner.callDepth++ == 0)
    {
        owner.charges.start (budget, timeLimit);
        owner.stopReason = StopReason::none;

        // The main thread counts in the interval its strings call for.
        owner.runningThread = owner.state;
        owner.intervalStringBytes = owner.longStringBytes;
        if (owner.state != nullptr && lua_gethookcount (owner.state) != owner.interval)
            lua_sethook (owner.state, &LuaSandbox::countInstructions, LUA_MASKCOUNT, owner.interval);
    }
}

LuaSandbox::CallScope::~CallScope()
{
    if (owner.callDepth == 1)
    {
        // Garbage the call made outside the hook's reach (in C functions, or in the program's own use of
        // the state) is collected before the call counts as ended.
        // It is the script's work, so it is charged: checking many weak tables can stop the script.
        if (owner.state != nullptr && owner.stopReason == StopReason::none && owner.collector->isDue() &&
            owner.protectedCall ([this] (lua_State* L) { owner.collector->collectIfDue (L); }) != LUA_OK)
            lua_pop (owner.state, 1);

        owner.charges.finish();
    }
    --owner.callDepth;
}

//==============================================================================
LuaSandbox& LuaSandbox::from (lua_State* L) noexcept
{
    void* userData = nullptr;
    lua_getallocf (L, &userData);
    return *static_cast<LuaSandbox*> (userData);
}

void LuaSandbox::takeError (lua_State* L, ScriptLine& out) noexcept
{
    out.clear();
    const int type = lua_type (L, -1);

    if (type == LUA_TSTRING)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring (L, -1, &length);
        out.append (text, length);
    }
    else
    {
        char text[96];
        if (type == LUA_TNUMBER)
            std::snprintf (text, sizeof (text), LUA_NUMBER_FMT, (double) lua_tonumber (L, -1));
        else
            std::snprintf (text, sizeof (text), "(error object is a %s value)", lua_typename (L, type));
        out.append (text);
    }

    lua_pop (L, 1);
}

void LuaSandbox::raiseIfStopping (lua_State* L)
{
    if (from (L).stopReason != StopReason::none)
    {
        // The text is kept in the registry, so pushing it allocates nothing (allocations are refused
        // once a call is stopped).
        lua_pushstring (L, stopMessage);
        lua_error (L);
    }
}

void LuaSandbox::charge (lua_State* L, std::int64_t instructions)
{
    auto& sandbox = from (L);
    sandbox.runningThread = L;
    sandbox.charges.charge (instructions);
    sandbox.checkLimits();
    raiseIfStopping (L);
}

void LuaSandbox::checkLimits() noexcept
{
    if (stopReason != StopReason::none)
        return;

    switch (charges.getOverrun())
    {
    case ScriptCharges::Overrun::instructions:
        stopReason = StopReason::tooManyInstructions;
        break;
    case ScriptCharges::Overrun::time:
        stopReason = StopReason::tooMuchTime;
        break;
    case ScriptCharges::Overrun::none:
        break;
    }
}

void LuaSandbox::shortenInterval (lua_State* L) noexcept
{
    intervalStringBytes = longStringBytes;
    if (L != nullptr && lua_gethookcount (L) > interval)
        lua_sethook (L, &LuaSandbox::countInstructions, LUA_MASKCOUNT, interval);
}

bool LuaSandbox::holdOutside (lua_State* L, std::size_t bytes)
{
    if (memoryLimit - std::min (memoryLimit, memoryInUse) < bytes && L != nullptr)
        collector->collect (L, true, 0);

    if (memoryLimit - std::min (memoryLimit, memoryInUse) < bytes)
    {
        if (stopReason == StopReason::none)
            stopReason = StopReason::outOfMemory;
        return false;
    }

    memoryInUse += bytes;
    return true;
}

//==============================================================================
void* LuaSandbox::allocate (void* userData, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto& sandbox = *static_cast<LuaSandbox*> (userData);
    // For a new block Lua passes the kind of object in oldSize.
    const std::size_t heldSize = block != nullptr ? oldSize : 0;

    if (newSize == 0)
    {
        if (heldSize >= longStringSize)
            sandbox.followLongStrings (block, heldSize, 0);
        if (block != nullptr)
            sandbox.collector->noteFree();
        std::free (block);
        sandbox.memoryInUse -= heldSize;
        return nullptr;
    }

    if (newSize > heldSize && sandbox.callDepth > 0)
    {
        // A stopped call gets no more memory, so whatever it is doing ends at once.
        if (sandbox.stopReason != StopReason::none)
            return nullptr;

        const auto growth = newSize - heldSize;
        sandbox.collector->noteGrowth (std::min (growth, sandbox.memoryLimit));
        sandbox.charges.allocated (growth);
        if (sandbox.charges.getOverrun() == ScriptCharges::Overrun::time)
        {
            sandbox.stopReason = StopReason::tooMuchTime;
            return nullptr;
        }
    }

    if (newSize > heldSize && sandbox.memoryInUse - heldSize + newSize > sandbox.memoryLimit)
    {
        if (! sandbox.mayOvershoot (sandbox.memoryInUse - heldSize + newSize))
        {
            sandbox.refuse();
            return nullptr;
        }

        // Lua's own emergency collection would run where no weak table was checked: the next
        // instruction's hook run collects instead.
        sandbox.collector->wantFullCollection();
        if (sandbox.runningThread != nullptr)
            lua_sethook (sandbox.runningThread, &LuaSandbox::countInstructions, LUA_MASKCOUNT, 1);
    }

    ++sandbox.systemAllocations;
    void* result = std::realloc (block, newSize);

    if (result == nullptr)
    {
        if (newSize <= heldSize)
            return block; // Lua may not see a shrink fail; keep the larger block.

        sandbox.refuse();
        return nullptr;
    }

    sandbox.memoryInUse = sandbox.memoryInUse - heldSize + newSize;
    if (block == nullptr && oldSize == LUA_TSTRING && newSize >= longStringSize)
        sandbox.followLongStrings (result, oldSize, newSize);
    return result;
}

void LuaSandbox::followLongStrings (void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    // Lua makes a string in one piece (for a new object oldSize is its type) and frees it whole.
    if (newSize == 0)
    {
        const auto found =
            std::find_if (longStrings.begin(), longStrings.end(), [block] (const auto& s) { return s.first == block; });
        if (found != longStrings.end())
        {
            longStringBytes -= found->second;
            *found = longStrings.back();
            longStrings.pop_back();
            interval = intervalFor (longStringBytes);
        }
        return;
    }

    if (oldSize != LUA_TSTRING || newSize < longStringSize || longStrings.size() == longStrings.capacity())
        return;

    longStrings.emplace_back (block, newSize);
    longStringBytes += newSize;
    interval = intervalFor (longStringBytes);

    // The script may compare it with its next instructions: once the bytes have doubled, the running
    // thread's hook comes sooner.
    if (callDepth > 0 && longStringBytes / 2 > intervalStringBytes)
        shortenInterval (runningThread);
}

void LuaSandbox::refuse() noexcept
{
    // Lua's collector is stopped, so Lua makes no emergency collection of its own: a refusal is final.
    if (stopReason == StopReason::none)
        stopReason = StopReason::outOfMemory;
}

bool LuaSandbox::mayOvershoot (std::size_t newTotal) const noexcept
{
    // Only within a call (whose next hook run collects), by no more than a quarter of the cap, and by no
    // more than the call could have made garbage since the last full collection.
    const auto overshoot = newTotal - memoryLimit;
    const auto sinceCollection = memoryInUse - std::min (memoryInUse, collector->getHeldAfterCollection());
    return callDepth > 0 && stopReason == StopReason::none && overshoot <= memoryLimit / 4 &&
           overshoot <= sinceCollection;
}

void LuaSandbox::countInstructions (lua_State* L, lua_Debug*)
{
    auto& sandbox = from (L);
    sandbox.runningThread = L;
    sandbox.charges.countInstructions (lua_gethookcount (L));
    if (sandbox.stopReason == StopReason::none)
        sandbox.collector->collectIfDue (L);
    sandbox.charges.readClock();
    sandbox.checkLimits();

    // The interval follows the long strings held, both ways (the count starts afresh in a hook run).
    sandbox.intervalStringBytes = sandbox.longStringBytes;
    if (sandbox.interval != lua_gethookcount (L))
        lua_sethook (L, &LuaSandbox::countInstructions, LUA_MASKCOUNT, sandbox.interval);

    // Once stopped, every later hook raises again, so a pcall loop in the script cannot keep it going.
    raiseIfStopping (L);
}

int LuaSandbox::panic (lua_State* L)
{
    // Unreachable while every use goes through protectedCall; say why before Lua aborts.
    std::fprintf (stderr, "Lua error outside a protected call: %s\n",
                  lua_type (L, -1) == LUA_TSTRING ? lua_tostring (L, -1) : "?");
    return 0;
}

//==============================================================================
int LuaSandbox::guardedProtectedCall (lua_State* L)
{
    // The original pcall, xpcall or coroutine.resume is upvalue 1. Called with a continuation, so a
    // coroutine can still yield inside it. Nothing is entered in a stopped call.
    raiseIfStopping (L);
    if (auto* coroutine = lua_tothread (L, 1))
    {
        // coroutine.resume: the coroutine runs now, and was perhaps made when the state held less.
        auto& sandbox = from (L);
        sandbox.shortenInterval (coroutine);
        sandbox.runningThread = coroutine;
    }
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_callk (L, lua_gettop (L) - 1, LUA_MULTRET, 0, &LuaSandbox::finishProtectedCall);
    return finishProtectedCall (L);
}

int LuaSandbox::finishProtectedCall (lua_State* L)
{
    // A stop must not end inside the script's own handler; and catching errors in a loop costs far more
    // than the few instructions it runs.
    from (L).runningThread = L;
    raiseIfStopping (L);
    if (! lua_toboolean (L, 1))
        charge (L, caughtErrorCost);
    return lua_gettop (L);
}

int LuaSandbox::guardedExtendedCall (lua_State* L)
{
    // xpcall (f, handler, ...): the handler is wrapped so that it never runs once the call is stopped.
    // A stop raised from the hook reaches the handler with the hook switched off, so a handler that
    // looped there could never be stopped.
    if (lua_gettop (L) >= 2)
    {
        lua_pushvalue (L, 2);
        lua_pushcclosure (L, &LuaSandbox::guardedMessageHandler, 1);
        lua_replace (L, 2);
    }
    return guardedProtectedCall (L);
}

int LuaSandbox::guardedMessageHandler (lua_State* L)
{
    if (from (L).stopReason != StopReason::none)
    {
        lua_settop (L, 1);
        return 1;
    }

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 1);
    return 1;
}

namespace
{
// The bytes load hands the compiler at a time: the compiler takes up to about 40 ns a byte (a text of
// short statements), and each piece is paid for, with the clock read, before it is compiled.
constexpr std::size_t compiledPieceBytes = 4096;

/** What load reads from: a text, or the pieces a reader function returns, kept alive at a stack slot. */
struct LoadSource
{
    const char* text = nullptr;
    std::size_t left = 0;
    int readerFunction = 0; // stack index of the script's reader, or 0 for a text
    int pieceSlot = 0;      // stack index that holds the reader's current piece
    bool ended = false;
};

const char* readPiece (lua_State* L, void* data, std::size_t* size)
{
    auto& source = *static_cast<LoadSource*> (data);
    if (source.left == 0 && source.readerFunction != 0 && ! source.ended)
    {
        // As Lua's load reads a reader: nil or an empty piece ends the text.
        luaL_checkstack (L, 2, "too many nested functions");
        lua_pushvalue (L, source.readerFunction);
        lua_call (L, 0, 1);
        if (lua_isnil (L, -1))
        {
            lua_pop (L, 1);
            source.ended = true;
        }
        else if (! lua_isstring (L, -1))
        {
            luaL_error (L, "reader function must return a string");
        }
        else
        {
            lua_replace (L, source.pieceSlot);
            source.text = lua_tolstring (L, source.pieceSlot, &source.left);
            source.ended = source.left == 0;
        }
    }

    if (source.left == 0)
    {
        *size = 0;
        return nullptr;
    }

    const auto n = std::min (source.left, compiledPieceBytes);
    LuaSandbox::charge (L, (std::int64_t) n / compiledBytesPerInstruction);
    const char* piece = source.text;
    source.text += n;
    source.left -= n;
    *size = n;
    return piece;
}
} // namespace

int LuaSandbox::textOnlyLoad (lua_State* L)
{
    // load (chunk [, chunkname [, mode [, env]]]) as Lua's own, with the mode forced to text (compiled
    // chunks could break the virtual machine), and the text handed to the compiler a piece at a time so
    // that a long compile is stopped as it runs. A stop raised while reading is caught by the compiler
    // and raised again here; a reader function is script code, never run in a stopped call.
    const bool hasEnvironment = ! lua_isnone (L, 4);
    LoadSource source;
    int status = LUA_OK;

    std::size_t length = 0;
    if (const char* text = lua_tolstring (L, 1, &length))
    {
        source.text = text;
        source.left = length;
        const char* name = luaL_optstring (L, 2, text);
        status = lua_load (L, &readPiece, &source, name, "t");
    }
    else
    {
        const char* name = luaL_optstring (L, 2, "=(load)");
        luaL_checktype (L, 1, LUA_TFUNCTION);
        lua_settop (L, 5);
        source.readerFunction = 1;
        source.pieceSlot = 5;
        status = lua_load (L, &readPiece, &source, name, "t");
    }

    raiseIfStopping (L);
    if (status == LUA_OK)
    {
        if (hasEnvironment)
        {
            lua_pushvalue (L, 4);
            if (lua_setupvalue (L, -2, 1) == nullptr)
                lua_pop (L, 1);
        }
        return 1;
    }

    lua_pushnil (L);
    lua_insert (L, -2);
    charge (L, caughtErrorCost);
    return 2;
}

int LuaSandbox::meteredSort (lua_State* L)
{
    // table.sort (t [, comp]) as a heap sort: never more than about 2 n log2 n comparisons, whatever the
    // order of the items (a quicksort can be led into n^2), and each is paid for as it is made, with the
    // bytes two strings compare, so the clock is read while the sort runs. Items are read and written raw,
    // as Lua's own sort does; the count is the table's length (__len included).
    luaL_checktype (L, 1, LUA_TTABLE);
    const auto n = (std::int64_t) luaL_len (L, 1);
    const bool hasComparator = ! lua_isnoneornil (L, 2);
    if (hasComparator)
        luaL_checktype (L, 2, LUA_TFUNCTION);
    lua_settop (L, 2);
    luaL_checkstack (L, 8, "too many items to sort");

    std::int64_t unpaid = 0;
    // Whether the item at a is less than the one at b (stack indices); pops neither.
    const auto less = [L, hasComparator, &unpaid] (int a, int b)
    {
        unpaid += sortComparisonCost;
        if (lua_type (L, a) == LUA_TSTRING && lua_type (L, b) == LUA_TSTRING)
            unpaid += (std::int64_t) std::min (lua_rawlen (L, a), lua_rawlen (L, b)) / comparedBytesPerInstruction;
        if (unpaid >= hookInterval)
        {
            charge (L, unpaid);
            unpaid = 0;
        }

        if (! hasComparator)
            return lua_compare (L, a, b, LUA_OPLT) != 0;

        lua_pushvalue (L, 2);
        lua_pushvalue (L, a);
        lua_pushvalue (L, b);
        lua_call (L, 2, 1);
        const bool result = lua_toboolean (L, -1) != 0;
        lua_pop (L, 1);
        return result;
    };

    // Moves the item at position i (1-based) down the heap of the first `size` positions.
    const auto siftDown = [L, &less] (std::int64_t i, std::int64_t size)
    {
        lua_rawgeti (L, 1, (int) i); // the item that sinks, at 3
        while (2 * i <= size)
        {
            auto child = 2 * i;
            lua_rawgeti (L, 1, (int) child);
            if (child < size)
            {
                lua_rawgeti (L, 1, (int) child + 1);
                if (less (4, 5))
                {
                    ++child;
                    lua_replace (L, 4);
                }
                else
                {
                    lua_pop (L, 1);
                }
            }

            if (! less (3, 4))
            {
                lua_pop (L, 1);
                break;
            }
            lua_rawseti (L, 1, (int) i);
            i = child;
        }
        lua_rawseti (L, 1, (int) i);
    };

    for (auto i = n / 2; i >= 1; --i)
        siftDown (i, n);

    for (auto last = n; last > 1; --last)
    {
        // The largest goes last; the last item sinks from the top.
        lua_rawgeti (L, 1, 1);
        lua_rawgeti (L, 1, (int) last);
        lua_rawseti (L, 1, 1);
        lua_rawseti (L, 1, (int) last);
        siftDown (1, last - 1);
    }

    charge (L, unpaid);
    return 0;
}

int LuaSandbox::countedCoroutineCreate (lua_State* L)
{
    // A hook belongs to one Lua thread: every coroutine gets the counting hook of the main thread.
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 1);
    if (auto* coroutine = lua_tothread (L, -1))
        lua_sethook (coroutine, &LuaSandbox::countInstructions, LUA_MASKCOUNT, from (L).interval);
    return 1;
}

int LuaSandbox::countedCoroutineWrap (lua_State* L)
{
    // Upvalues: the counting coroutine.create and the guarded coroutine.resume.
    luaL_checktype (L, 1, LUA_TFUNCTION);
    lua_pushvalue (L, lua_upvalueindex (2));
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_pushvalue (L, 1);
    lua_call (L, 1, 1);
    lua_pushcclosure (L, &LuaSandbox::resumeWrappedCoroutine, 2);
    return 1;
}

int LuaSandbox::resumeWrappedCoroutine (lua_State* L)
{
    // Upvalues: the guarded coroutine.resume, which raises a stop, and the coroutine.
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_pushvalue (L, lua_upvalueindex (2));
    lua_insert (L, 1);
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);

    if (lua_toboolean (L, 1))
        return lua_gettop (L) - 1;

    // The coroutine's error goes on, with the caller's position, as coroutine.wrap reports it.
    lua_settop (L, 2);
    if (lua_type (L, 2) == LUA_TSTRING)
    {
        luaL_where (L, 1);
        lua_insert (L, -2);
        lua_concat (L, 2);
    }
    return lua_error (L);
}

int LuaSandbox::countedMaxn (lua_State* L)
{
    // table.maxn visits every key without running an instruction.
    luaL_checktype (L, 1, LUA_TTABLE);
    lua_Number largest = 0;
    int visited = 0;

    lua_pushnil (L);
    while (lua_next (L, 1) != 0)
    {
        lua_pop (L, 1);
        if (lua_type (L, -1) == LUA_TNUMBER)
            largest = std::max (largest, lua_tonumber (L, -1));
        if (++visited == 256)
        {
            charge (L, visited);
            visited = 0;
        }
    }

    lua_pushnumber (L, largest);
    return 1;
}

void LuaSandbox::openLibraries()
{
    auto* L = state;
    collector->open (L);

    for (const auto& library : openedLibraries)
    {
        luaL_requiref (L, library.name, library.func, 1);
        lua_pop (L, 1);
    }

    for (const auto* name : removedBaseFunctions)
    {
        lua_pushnil (L);
        lua_setglobal (L, name);
    }

    // load (and loadstring, where the library was built with it) only take text.
    lua_pushcfunction (L, &LuaSandbox::textOnlyLoad);
    lua_pushvalue (L, -1);
    lua_setglobal (L, "load");
    lua_getglobal (L, "loadstring");
    const bool hasLoadString = ! lua_isnil (L, -1);
    lua_pop (L, 1);
    if (hasLoadString)
        lua_setglobal (L, "loadstring");
    else
        lua_pop (L, 1);

    // A fresh os table with the harmless functions only; the full one is never made reachable.
    // Made before the wrapping, which charges os.clock.
    lua_pushcfunction (L, luaopen_os);
    lua_call (L, 0, 1);
    lua_createtable (L, 0, 3);
    for (const auto* name : keptOsFunctions)
    {
        lua_getfield (L, -2, name);
        lua_setfield (L, -2, name);
    }
    lua_setglobal (L, "os");
    lua_pop (L, 1);

    wrapFunctions();
    LuaPatterns::install (L);

    // Kept alive, so raising the stop never needs a new string.
    lua_pushstring (L, stopMessage);
    luaL_ref (L, LUA_REGISTRYINDEX);
}

void LuaSandbox::wrapFunctions()
{
    auto* L = state;

    const struct
    {
        const char* library;
        const char* name;
        lua_CFunction wrapper;
    } guarded[] = {
        {nullptr, "pcall", &LuaSandbox::guardedProtectedCall},
        {nullptr, "xpcall", &LuaSandbox::guardedExtendedCall},
        {nullptr, "setmetatable", &ScriptCollector::setMetatable},
        {nullptr, "collectgarbage", &ScriptCollector::collectGarbage},
        {LUA_COLIBNAME, "resume", &LuaSandbox::guardedProtectedCall},
        {LUA_COLIBNAME, "create", &LuaSandbox::countedCoroutineCreate},
    };

    for (const auto& g : guarded)
    {
        pushLibraryValue (L, g.library, g.name);
        lua_pushcclosure (L, g.wrapper, 1);
        storeLibraryValue (L, g.library, g.name);
    }

    // coroutine.wrap made from the two guarded functions above.
    pushLibraryValue (L, LUA_COLIBNAME, "create");
    pushLibraryValue (L, LUA_COLIBNAME, "resume");
    lua_pushcclosure (L, &LuaSandbox::countedCoroutineWrap, 2);
    storeLibraryValue (L, LUA_COLIBNAME, "wrap");

    ScriptCharges::wrapLinearFunctions (L);

    lua_pushcfunction (L, &LuaSandbox::meteredSort);
    storeLibraryValue (L, LUA_TABLIBNAME, "sort");

    pushLibraryValue (L, LUA_TABLIBNAME, "maxn");
    const bool hasMaxn = ! lua_isnil (L, -1);
    lua_pop (L, 1);
    if (hasMaxn)
    {
        lua_pushcfunction (L, &LuaSandbox::countedMaxn);
        storeLibraryValue (L, LUA_TABLIBNAME, "maxn");
    }
}

void LuaSandbox::pushLibraryValue (lua_State* L, const char* library, const char* name)
{
    if (library == nullptr)
    {
        lua_getglobal (L, name);
        return;
    }
    lua_getglobal (L, library);
    lua_getfield (L, -1, name);
    lua_remove (L, -2);
}

void LuaSandbox::storeLibraryValue (lua_State* L, const char* library, const char* name)
{
    if (library == nullptr)
    {
        lua_setglobal (L, name);
        return;
    }
    lua_getglobal (L, library);
    lua_insert (L, -2);
    lua_setfield (L, -2, name);
    lua_pop (L, 1);
}
