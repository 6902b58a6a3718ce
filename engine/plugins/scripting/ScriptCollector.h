#pragma once

#include <juce_core/juce_core.h>

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

class LuaSandbox;

/** Runs the garbage collector of one sandboxed script's state, in place of Lua's own pacing.

    Lua's collector works with no hook and no clock, so nothing could stop a step that took too long:
    the sandbox stops Lua's own collector for the life of the state, and this class takes its steps
    instead, from the counting hook and at the end of each call (charged to the call either way), once
    the script has allocated stepBytes since the last step, within a bound set by the call's time
    limit. collectgarbage ("collect") and ("step") from the script do the same; "stop" and "restart"
    only change what "isrunning" answers.

    Weak tables keep their meaning in Lua 5.2: weak keys, weak values and ephemerons are collected as
    Lua collects them, and a metatable's __mode reads back what the script set. One arrangement of them
    could stall a step past any limit, though: where the values of tables with weak keys and strong
    values lead to the keys of other such entries, Lua's collector resolves one link of the chain for
    each pass over all of them, in one piece of work that nothing interrupts. So before a step that may
    hold that work (any step until the cycle sweeps) the collector reads every table whose metatable asks
    for weak keys only (setmetatable, the only way a script gives a table a metatable, keeps a list of
    the tables of each metatable): the slots a pass visits, and the entries whose values may lead to
    further keys (a value that reaches, through its entries, metatables and upvalues, a weak key other
    than its own entry's, a userdata or a coroutine, or more objects than a check reads). Their product
    bounds the work; past what the call's time limit allows, the script is stopped
    (StopReason::tooManyWeakLinks) before the step is taken. Caches whose values are numbers, strings,
    booleans, or small tables and closures of them, are never counted, whatever their size.

    A table keeps its slots when its entries go, so each counts at the most entries a check saw in it;
    slots a table constructor made for explicit nils are the one thing a check cannot see.
*/
class ScriptCollector
{
public:
    /** Bytes a script may allocate between two steps, at least. */
    static constexpr std::size_t stepBytes = 64 * 1024;
    /** The chain work allowed for each millisecond of a call's time limit (a limit under 1 ms counts as
        1 ms): slots visited, times the entries that may lead to further keys. One visit takes 2 to 4 ns:
        the longest chain allowed takes 0.8 to 1.2 ms in a note's call (5 ms), about 0.24 ms in one
        left the share of a 64-sample block (bench_script_collector). */
    static constexpr double linkedWorkPerLimitMs = 100000.0;

    explicit ScriptCollector (LuaSandbox& owner) noexcept;

    //==============================================================================
    /** Stops Lua's own collector and makes the lists of metatables; once, as the state opens. */
    void open (lua_State* L);

    /** Counts bytes the state grew by during a call. */
    void noteGrowth (std::size_t bytes) noexcept { allocatedSinceStep += bytes; }

    /** Counts a block the state freed: freed by the collector, it shows the cycle sweeps (the collector
        frees nothing before its atomic step, where the chains of weak keys are resolved). */
    void noteFree() noexcept { sweeping = sweeping || collecting; }

    /** A request went past the cap: the next chance collects everything. */
    void wantFullCollection() noexcept { fullCollectionWanted = true; }

    /** What the last full collection (or the last finished cycle) left in the state. */
    std::size_t getHeldAfterCollection() const noexcept { return heldAfterCollection; }

    /** Whether a step or a full collection is due. */
    bool isDue() const noexcept { return fullCollectionWanted || stepDue(); }

    /** Takes the due step (or the full collection), on thread L, charged to the script. */
    void collectIfDue (lua_State* L);

    /** A full collection, or one step of the collector of about workKb of work, after the weak tables
        are checked. True when a cycle of the collector ended. */
    bool collect (lua_State* L, bool full, int workKb);

    //==============================================================================
    /** setmetatable as scripts have it: as Lua's, but refusing a metatable with a __gc field (Lua runs
        finalizers with hooks switched off, so one that never returned could not be stopped), and
        keeping each table on the list of its metatable. */
    static int setMetatable (lua_State* L);

    /** collectgarbage as scripts have it; upvalue 1 is Lua's own, for the options that only read or set
        numbers. */
    static int collectGarbage (lua_State* L);

private:
    //==============================================================================
    bool stepDue() const noexcept;
    /** Stops the script when the chains of its weak-keyed tables could take a step past the limit. */
    void checkWeakTables (lua_State* L);
    /** Calls fn (stack index of its metatable's set) with each table whose metatable asks for weak keys
        only on top of the stack. */
    template <typename Function>
    void forEachWeakKeyTable (lua_State* L, int metatables, Function&& fn);
    /** Whether marking the value of an entry (at stack index value, its key at key) could mark further
        keys, reading no more than budget objects and entries of it; the first numTables weak-keyed tables
        are in the table at probes. */
    bool mayLeadToKeys (lua_State* L, int key, int value, int numTables, int probes, int& budget);
    void chargeVisits (lua_State* L, std::int64_t visits);

    LuaSandbox& sandbox;
    std::size_t allocatedSinceStep = 0;  // bytes of growth since the last step
    std::size_t heldAfterCollection = 0; // what the last full collection (or finished cycle) left
    bool fullCollectionWanted = false;
    bool collecting = false;            // a step or collection runs
    bool sweeping = false;              // the cycle under way has passed its atomic step
    bool scriptCollectorRunning = true; // what collectgarbage ("isrunning") answers
    int metatablesRef = LUA_NOREF;      // registry: metatable -> its tables -> the most each held
    int setModeRef = LUA_NOREF;         // registry: the metatable of those sets (weak keys)
    int probesRef = LUA_NOREF;          // registry: room for the first weak-keyed tables of a check
    std::size_t entriesChecked = 0;     // entries the last whole check walked
    std::int64_t unpaidVisits = 0;

    JUCE_DECLARE_NON_COPYABLE (ScriptCollector)
};
