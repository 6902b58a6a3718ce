#include "engine/plugins/scripting/ScriptCollector.h"

#include "engine/plugins/scripting/LuaSandbox.h"

#include <algorithm>
#include <cstring>

namespace
{
// A step of the collector takes 0.3 to 1.3 ms for each megabyte allocated before it (it does twice that
// in work; more when it ends a phase); steps come at least this often for each millisecond of the call's
// time limit, so that one step (which nothing interrupts) takes no more than a sixth of the limit.
constexpr std::size_t stepBytesPerLimitMs = 128 * 1024;

// The bytes a script may allocate between two checks for each entry of its weak-keyed tables, so that
// checking stays a small part of the collector's work (an entry holds a key and a node of 40 bytes).
constexpr std::size_t bytesPerCheckedEntry = 64;

// What visiting one entry in a check costs, in instructions (10 to 20 ns).
constexpr std::int64_t visitCost = 3;

// How many weak-keyed tables a check looks values up in; with more, every object value counts as a link.
constexpr int maxProbedTables = 8;

// The objects and entries a check reads in the value of one entry to find that it leads to no weak key;
// a larger value counts as a link.
constexpr int leafBudget = 32;

// The passes of Lua's collector over the weak-keyed tables that no chain needs (the first, and the one
// that finds nothing more), and the work each table adds to a pass besides its entries.
constexpr std::int64_t passesWithoutLinks = 3;
constexpr std::int64_t visitsPerTable = 4;

bool isObject (int type) noexcept
{
    return type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD;
}

bool isCollectable (int type) noexcept
{
    return isObject (type) || type == LUA_TSTRING;
}

/** Whether the mode at index asks for weak keys with strong values, read as Lua's collector reads it. */
bool hasWeakKeysOnly (lua_State* L, int index) noexcept
{
    if (lua_type (L, index) != LUA_TSTRING)
        return false;
    const char* mode = lua_tostring (L, index);
    return std::strchr (mode, 'k') != nullptr && std::strchr (mode, 'v') == nullptr;
}
} // namespace

//==============================================================================
ScriptCollector::ScriptCollector (LuaSandbox& owner) noexcept
    : sandbox (owner)
{
}

void ScriptCollector::open (lua_State* L)
{
    lua_gc (L, LUA_GCSTOP, 0);

    // Metatables as weak keys, each with the set of its tables (as weak keys too): a table or metatable
    // the script drops goes as it would without the lists.
    lua_createtable (L, 0, 1);
    lua_pushliteral (L, "k");
    lua_setfield (L, -2, "__mode");
    lua_pushvalue (L, -1);
    setModeRef = luaL_ref (L, LUA_REGISTRYINDEX);
    lua_newtable (L);
    lua_insert (L, -2);
    lua_setmetatable (L, -2);
    metatablesRef = luaL_ref (L, LUA_REGISTRYINDEX);

    lua_createtable (L, maxProbedTables, 0);
    probesRef = luaL_ref (L, LUA_REGISTRYINDEX);
}

//==============================================================================
bool ScriptCollector::stepDue() const noexcept
{
    // A script holding large weak-keyed tables has them checked less often, for as much allocated a
    // check, but never so rarely that the step's own work takes much of the call's limit.
    auto bytes = std::max (stepBytes, entriesChecked * bytesPerCheckedEntry);
    if (const double limitMs = sandbox.getTimeLimitMs(); limitMs > 0.0)
        bytes = std::min (bytes, std::max (stepBytes, (std::size_t) (limitMs * (double) stepBytesPerLimitMs)));
    return allocatedSinceStep >= bytes;
}

void ScriptCollector::collectIfDue (lua_State* L)
{
    if (fullCollectionWanted)
    {
        collect (L, true, 0);
        if (sandbox.getMemoryInUse() > sandbox.getMemoryLimit())
            sandbox.stopWith (LuaSandbox::StopReason::outOfMemory);
    }
    else if (stepDue())
    {
        // Twice the work of what was allocated, so a cycle ends before the garbage outgrows what lives.
        collect (L, false, (int) std::min (allocatedSinceStep / 512 + 1, (std::size_t) 1 << 20));
    }
}

bool ScriptCollector::collect (lua_State* L, bool full, int workKb)
{
    // No script code runs between the check and the step, so the step meets the tables checked. Once
    // the cycle sweeps, its chains are resolved: until it ends, no step needs the check.
    if (full || ! sweeping)
        checkWeakTables (L);
    allocatedSinceStep = 0;

    collecting = true;
    bool endedCycle = true;
    if (full)
    {
        fullCollectionWanted = false;
        lua_gc (L, LUA_GCCOLLECT, 0);
    }
    else
    {
        endedCycle = lua_gc (L, LUA_GCSTEP, std::max (workKb, 0)) != 0;
    }
    collecting = false;

    if (endedCycle)
    {
        sweeping = false;
        heldAfterCollection = sandbox.getMemoryInUse();
    }
    return endedCycle;
}

//==============================================================================
void ScriptCollector::chargeVisits (lua_State* L, std::int64_t visits)
{
    unpaidVisits += visits;
    if (unpaidVisits >= 256)
    {
        const auto visited = unpaidVisits;
        unpaidVisits = 0;
        LuaSandbox::charge (L, visited * visitCost);
    }
}

template <typename Function>
void ScriptCollector::forEachWeakKeyTable (lua_State* L, int metatables, Function&& fn)
{
    lua_pushnil (L);
    while (lua_next (L, metatables) != 0)
    {
        // metatable, its set of tables
        chargeVisits (L, 1);
        lua_pushliteral (L, "__mode"); // one of Lua's fixed names: finding it allocates nothing
        lua_rawget (L, -3);
        const bool weakKeysOnly = hasWeakKeysOnly (L, -1);
        lua_pop (L, 1);

        if (weakKeysOnly)
        {
            const int set = lua_gettop (L);
            lua_pushnil (L);
            while (lua_next (L, set) != 0)
            {
                lua_pop (L, 1);
                chargeVisits (L, 1);
                fn (set);
            }
        }
        lua_pop (L, 1);
    }
}

bool ScriptCollector::mayLeadToKeys (lua_State* L, int key, int value, int numTables, int probes, int& budget)
{
    const int type = lua_type (L, value);
    // The entry's own key is marked already when its value is.
    if (! isObject (type) || lua_rawequal (L, value, key))
        return false;
    // A userdata's value and a coroutine's stack can lead anywhere; so can anything past the budget.
    if ((type != LUA_TTABLE && type != LUA_TFUNCTION) || numTables > maxProbedTables || --budget < 0)
        return true;

    for (int i = 1; i <= numTables; ++i)
    {
        lua_rawgeti (L, probes, i);
        lua_pushvalue (L, value);
        lua_rawget (L, -2);
        const bool isKey = ! lua_isnil (L, -1);
        lua_pop (L, 2);
        if (isKey)
            return true;
    }

    luaL_checkstack (L, 4, "too deeply nested values");
    const auto leadsOn = [&] (int index)
    { return mayLeadToKeys (L, key, lua_absindex (L, index), numTables, probes, budget); };

    if (type == LUA_TFUNCTION)
    {
        // A function's upvalues; its code holds constants only.
        for (int n = 1; lua_getupvalue (L, value, n) != nullptr; ++n)
        {
            const bool leads = leadsOn (-1);
            lua_pop (L, 1);
            if (leads)
                return true;
        }
        return false;
    }

    if (lua_getmetatable (L, value) != 0)
    {
        const bool leads = leadsOn (-1);
        lua_pop (L, 1);
        if (leads)
            return true;
    }

    lua_pushnil (L);
    while (lua_next (L, value) != 0)
    {
        const bool leads = --budget < 0 || leadsOn (-1) || leadsOn (-2);
        lua_pop (L, 1);
        if (leads)
        {
            lua_pop (L, 1);
            return true;
        }
    }
    return false;
}

void ScriptCollector::checkWeakTables (lua_State* L)
{
    const double limitMs = sandbox.getTimeLimitMs();
    if (limitMs <= 0.0 || metatablesRef == LUA_NOREF)
        return; // a call without a time limit has nothing to keep

    luaL_checkstack (L, 16, "too many weak tables");
    const int top = lua_gettop (L);
    lua_rawgeti (L, LUA_REGISTRYINDEX, metatablesRef);
    const int metatables = top + 1;
    lua_rawgeti (L, LUA_REGISTRYINDEX, probesRef);
    const int probes = top + 2;

    // The first few weak-keyed tables go into the probes, to look values up in.
    int numTables = 0;
    forEachWeakKeyTable (L, metatables,
                         [&] (int)
                         {
                             if (++numTables <= maxProbedTables)
                             {
                                 lua_pushvalue (L, -1);
                                 lua_rawseti (L, probes, numTables);
                             }
                         });

    // The entries a pass of Lua's collector visits (in the tables it passes over again: those with a
    // collectable value), and those that may lead to further keys: each could cost one more pass.
    std::int64_t visits = 0, links = 0;
    std::size_t entries = 0;
    // Lua's collector passes over the weak-keyed tables once more for each link a pass resolves. Both
    // counts only grow, so the check ends as soon as they pass the bound. A call left a small part of
    // its block is judged as one of a millisecond: the longest chain allowed then takes about 0.2 ms,
    // within twice the share of the smallest block.
    const double allowedWork = linkedWorkPerLimitMs * std::max (limitMs, 1.0);
    const auto stopWhenTooLinked = [&] (std::int64_t visitsSoFar)
    {
        if ((double) links * (double) (visitsSoFar + passesWithoutLinks * visitsPerTable) > allowedWork)
        {
            sandbox.stopWith (LuaSandbox::StopReason::tooManyWeakLinks);
            LuaSandbox::raiseIfStopping (L);
        }
    };
    forEachWeakKeyTable (
        L, metatables,
        [&] (int set)
        {
            const int table = lua_gettop (L);
            // Lua passes over every slot a table has, and a table keeps its slots when its entries go:
            // the most it held (kept in its set, where replacing the number allocates nothing) stands
            // for its size.
            lua_pushvalue (L, table);
            lua_rawget (L, set);
            const auto heldBefore = (std::int64_t) lua_tointeger (L, -1);
            lua_pop (L, 1);
            std::int64_t tableEntries = 0;
            bool hasCollectable = false;
            lua_pushnil (L);
            while (lua_next (L, table) != 0)
            {
                ++tableEntries;
                hasCollectable = hasCollectable || isCollectable (lua_type (L, -1));
                // A key that is no object is marked from the start: its value starts no chain.
                if (isObject (lua_type (L, -2)))
                {
                    int budget = leafBudget;
                    if (mayLeadToKeys (L, lua_gettop (L) - 1, lua_gettop (L), numTables, probes, budget))
                        ++links;
                    chargeVisits (L, leafBudget - std::max (budget, 0));
                }
                lua_pop (L, 1);
                chargeVisits (L, 1);
                if ((tableEntries & 255) == 0 && hasCollectable)
                    stopWhenTooLinked (visits + 2 * std::max (heldBefore, tableEntries));
            }
            entries += (std::size_t) tableEntries;

            const auto mostHeld = std::max (heldBefore, tableEntries);
            lua_pushvalue (L, table);
            lua_pushinteger (L, (lua_Integer) mostHeld);
            lua_rawset (L, set);

            if (hasCollectable)
                visits += 2 * mostHeld + visitsPerTable;
            stopWhenTooLinked (visits);
        });

    // The lists themselves: a metatable and its set.
    lua_pushnil (L);
    while (lua_next (L, metatables) != 0)
    {
        lua_pop (L, 1);
        visits += 2;
    }

    for (int i = 1; i <= std::min (numTables, maxProbedTables); ++i)
    {
        lua_pushnil (L);
        lua_rawseti (L, probes, i);
    }
    lua_settop (L, top);
    // Counted only when the check ends: a check that a stop cut short says nothing of the rest.
    entriesChecked = entries;
    stopWhenTooLinked (visits);
}

//==============================================================================
int ScriptCollector::setMetatable (lua_State* L)
{
    // As Lua's setmetatable, step for step, with the list of tables of each metatable kept.
    const int type = lua_type (L, 2);
    luaL_checktype (L, 1, LUA_TTABLE);
    luaL_argcheck (L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield (L, 1, "__metatable"))
        return luaL_error (L, "cannot change a protected metatable");
    lua_settop (L, 2);

    if (type == LUA_TTABLE)
    {
        lua_pushliteral (L, "__gc");
        lua_rawget (L, 2);
        const bool hasFinalizer = ! lua_isnil (L, -1);
        lua_pop (L, 1);
        if (hasFinalizer)
            return luaL_error (L, "setmetatable: scripts may not use __gc metamethods");
    }

    auto& collector = LuaSandbox::from (L).getCollector();
    lua_rawgeti (L, LUA_REGISTRYINDEX, collector.metatablesRef);
    const int metatables = lua_gettop (L);

    // Off the list of the metatable it had.
    if (lua_getmetatable (L, 1) != 0)
    {
        lua_rawget (L, metatables);
        if (lua_istable (L, -1))
        {
            lua_pushvalue (L, 1);
            lua_pushnil (L);
            lua_rawset (L, -3);
        }
        lua_pop (L, 1);
    }

    // Onto the list of the new one.
    if (type == LUA_TTABLE)
    {
        lua_pushvalue (L, 2);
        lua_rawget (L, metatables);
        if (! lua_istable (L, -1))
        {
            lua_pop (L, 1);
            lua_newtable (L);
            lua_rawgeti (L, LUA_REGISTRYINDEX, collector.setModeRef);
            lua_setmetatable (L, -2);
            lua_pushvalue (L, 2);
            lua_pushvalue (L, -2);
            lua_rawset (L, metatables);
        }
        // With the most entries a check has seen it hold.
        lua_pushvalue (L, 1);
        lua_pushinteger (L, 0);
        lua_rawset (L, -3);
    }

    lua_settop (L, 2);
    lua_setmetatable (L, 1);
    return 1;
}

int ScriptCollector::collectGarbage (lua_State* L)
{
    static const char* const options[] = {"stop",      "restart",      "collect",     "count",
                                          "step",      "setpause",     "setstepmul",  "setmajorinc",
                                          "isrunning", "generational", "incremental", nullptr};
    enum
    {
        stop,
        restart,
        collectAll,
        count,
        step,
        setpause,
        setstepmul,
        setmajorinc,
        isrunning,
        generational,
        incremental
    };

    auto& sandbox = LuaSandbox::from (L);
    auto& collector = sandbox.getCollector();
    const int option = luaL_checkoption (L, 1, "collect", options);
    switch (option)
    {
    case stop:
    case restart:
        collector.scriptCollectorRunning = option == restart;
        lua_pushinteger (L, 0);
        return 1;
    case collectAll:
    case step:
    {
        // Visits the whole heap at worst.
        LuaSandbox::chargeBytes (L, (std::int64_t) sandbox.getMemoryInUse());
        const bool full = option == collectAll;
        const bool ended = collector.collect (
            L, full, (int) std::clamp (luaL_optinteger (L, 2, 0), (lua_Integer) 0, (lua_Integer) 1 << 20));
        if (full)
            lua_pushinteger (L, 0);
        else
            lua_pushboolean (L, ended);
        return 1;
    }
    case isrunning:
        lua_pushboolean (L, collector.scriptCollectorRunning);
        return 1;
    case generational:
    case incremental:
        // The collector stays incremental: a generational step is a whole collection.
        lua_pushinteger (L, 0);
        return 1;
    default:
        break;
    }

    // count, setpause, setstepmul and setmajorinc only read or set numbers.
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    return lua_gettop (L);
}
