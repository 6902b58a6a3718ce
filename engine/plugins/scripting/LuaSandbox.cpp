#include "engine/plugins/scripting/LuaSandbox.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The libraries a script may use, opened as globals.
const luaL_Reg openedLibraries[] = {
    {"_G", luaopen_base},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_MATHLIBNAME, luaopen_math},
};

// Base functions that reach the file system.
const char* const removedBaseFunctions[] = {"dofile", "loadfile"};

// The only os functions a script keeps: none of them touches files, processes or the environment.
const char* const keptOsFunctions[] = {"clock", "time", "date"};

const char stopMessage[] = "script stopped";
} // namespace

//==============================================================================
LuaSandbox::LuaSandbox (std::size_t memoryLimitBytes)
    : memoryLimit (memoryLimitBytes)
{
    state = lua_newstate (&LuaSandbox::allocate, this);
    if (state == nullptr)
        return;

    lua_atpanic (state, &LuaSandbox::panic);
    lua_sethook (state, &LuaSandbox::countInstructions, LUA_MASKCOUNT, hookInterval);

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
}

//==============================================================================
LuaSandbox::CallScope::CallScope (LuaSandbox& sandbox, std::int64_t budget) noexcept
    : owner (sandbox)
{
    if (owner.callDepth++ == 0)
    {
        owner.instructionBudget = budget;
        owner.instructionsUsed = 0;
        owner.stopReason = StopReason::none;
        owner.lastRefusal = {};
    }
}

LuaSandbox::CallScope::~CallScope()
{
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
        lua_pushstring (L, stopMessage);
        lua_error (L);
    }
}

//==============================================================================
void* LuaSandbox::allocate (void* userData, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto& sandbox = *static_cast<LuaSandbox*> (userData);
    // For a new block Lua passes the kind of object in oldSize.
    const std::size_t heldSize = block != nullptr ? oldSize : 0;

    if (newSize == 0)
    {
        std::free (block);
        sandbox.memoryInUse -= heldSize;
        return nullptr;
    }

    if (newSize > heldSize && sandbox.memoryInUse - heldSize + newSize > sandbox.memoryLimit)
    {
        sandbox.refuse (block, oldSize, newSize);
        return nullptr;
    }

    ++sandbox.systemAllocations;
    void* result = std::realloc (block, newSize);

    if (result == nullptr)
    {
        if (newSize <= heldSize)
            return block; // Lua may not see a shrink fail; keep the larger block.

        sandbox.refuse (block, oldSize, newSize);
        return nullptr;
    }

    sandbox.memoryInUse = sandbox.memoryInUse - heldSize + newSize;
    if (newSize > heldSize)
        sandbox.lastRefusal.pending = false;
    return result;
}

void LuaSandbox::refuse (void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    // Lua answers a refusal with an emergency collection and asks once more for the same block; only
    // when that retry fails too (or no collection can run) is the script really out of memory.
    const bool isRetry = lastRefusal.pending && lastRefusal.block == block && lastRefusal.oldSize == oldSize &&
                         lastRefusal.newSize == newSize;
    const bool collectorRunning = state != nullptr && lua_gc (state, LUA_GCISRUNNING, 0) != 0;

    if (isRetry || ! collectorRunning)
    {
        if (stopReason == StopReason::none)
            stopReason = StopReason::outOfMemory;
        lastRefusal.pending = false;
    }
    else
    {
        lastRefusal = {block, oldSize, newSize, true};
    }
}

void LuaSandbox::countInstructions (lua_State* L, lua_Debug*)
{
    auto& sandbox = from (L);
    sandbox.instructionsUsed += hookInterval;

    if (sandbox.instructionsUsed > sandbox.instructionBudget && sandbox.stopReason == StopReason::none)
        sandbox.stopReason = StopReason::tooManyInstructions;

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
    // The original pcall or xpcall is upvalue 1; a stop must not end inside the script's own handler.
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    raiseIfStopping (L);
    return lua_gettop (L);
}

int LuaSandbox::textOnlyLoad (lua_State* L)
{
    // load (chunk [, chunkname [, mode [, env]]]) with the mode forced to text: compiled chunks could
    // break the virtual machine.
    const int n = lua_gettop (L);
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_pushvalue (L, 1);
    if (n >= 2)
        lua_pushvalue (L, 2);
    else
        lua_pushnil (L);
    lua_pushliteral (L, "t");
    int numArgs = 3;
    if (n >= 4)
    {
        lua_pushvalue (L, 4);
        ++numArgs;
    }
    lua_call (L, numArgs, LUA_MULTRET);
    return lua_gettop (L) - n;
}

int LuaSandbox::setMetatableWithoutFinalizer (lua_State* L)
{
    if (lua_type (L, 2) == LUA_TTABLE)
    {
        lua_pushliteral (L, "__gc");
        lua_rawget (L, 2);
        const bool hasFinalizer = ! lua_isnil (L, -1);
        lua_pop (L, 1);
        if (hasFinalizer)
            return luaL_error (L, "setmetatable: scripts may not use __gc metamethods");
    }

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    return lua_gettop (L);
}

void LuaSandbox::openLibraries()
{
    auto* L = state;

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
    lua_getglobal (L, "load");
    lua_pushcclosure (L, &LuaSandbox::textOnlyLoad, 1);
    lua_pushvalue (L, -1);
    lua_setglobal (L, "load");
    lua_getglobal (L, "loadstring");
    const bool hasLoadString = ! lua_isnil (L, -1);
    lua_pop (L, 1);
    if (hasLoadString)
        lua_setglobal (L, "loadstring");
    else
        lua_pop (L, 1);

    const struct
    {
        const char* name;
        lua_CFunction wrapper;
    } wrapped[] = {
        {"pcall", &LuaSandbox::guardedProtectedCall},
        {"xpcall", &LuaSandbox::guardedProtectedCall},
        {"setmetatable", &LuaSandbox::setMetatableWithoutFinalizer},
    };

    for (const auto& w : wrapped)
    {
        lua_getglobal (L, w.name);
        lua_pushcclosure (L, w.wrapper, 1);
        lua_setglobal (L, w.name);
    }

    // A fresh os table with the harmless functions only; the full one is never made reachable.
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
}
