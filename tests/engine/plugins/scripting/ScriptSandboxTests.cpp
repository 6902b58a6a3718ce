#include "support/engine/ScriptFixture.h"

#include <chrono>

namespace
{
using korvane::test::ScriptFixture;

class ScriptSandboxTest : public ScriptFixture
{
protected:
    /** Delivers one note to the loaded script; returns whether the script handled it, how long it took,
        and what it sent. */
    struct NoteResult
    {
        bool handled;
        double seconds;
        int numEvents;
    };

    NoteResult deliverNote()
    {
        juce::MidiBuffer out;
        const auto begin = std::chrono::steady_clock::now();
        const bool handled = api->callOnNote (0, 1, 60, 100, out);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        return {handled, elapsed.count(), out.getNumEvents()};
    }

    /** A script that stops in OnNote: the call ends quickly, says why, discards what it sent, and from
        then on the script reports no callbacks, so its machine passes MIDI through. */
    void expectStoppedInOnNote (const juce::String& script, const juce::String& reason)
    {
        ASSERT_EQ (load (script), "");

        const auto first = deliverNote();
        EXPECT_FALSE (first.handled);
        EXPECT_LT (first.seconds, 2.0);
        EXPECT_EQ (first.numEvents, 0);
        EXPECT_TRUE (api->isStopped());

        const auto lines = printed();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0], "Script stopped: OnNote " + reason + ". MIDI now passes through unchanged.");

        const auto second = deliverNote();
        EXPECT_FALSE (second.handled);
        EXPECT_TRUE (printed().empty());

        // The accessors of its controls still work.
        api->setGlobalNumber ("level", 3.0);
        EXPECT_EQ (api->getGlobalNumber ("level"), 3.0);
    }
};

const juce::String tooLong = "ran for more than 1000000 Lua instructions in one call";
const juce::String tooBig = "needed more than 32 MB of memory";

//==============================================================================
TEST_F (ScriptSandboxTest, OnlyTheSafeLibrariesAreThere)
{
    ASSERT_EQ (
        load (
            "local absent = {}\n"
            "for _, name in ipairs {'io', 'package', 'debug', 'require', 'dofile', 'loadfile', 'coroutine',\n"
            "                       'module', 'bit32' } do\n"
            "  if _G[name] ~= nil then absent[#absent + 1] = name end\n"
            "end\n"
            "for name in pairs (os) do\n"
            "  if name ~= 'clock' and name ~= 'time' and name ~= 'date' then absent[#absent + 1] = 'os.' .. name end\n"
            "end\n"
            "Print ('unexpected:', table.concat (absent, ','))\n"
            "Print (type (os.clock ()), type (os.time ()), type (os.date ('%Y')), math.floor (2.5), ('x'):rep (3),\n"
            "       table.concat ({1, 2}, '+'), select ('#', 1, 2), tostring (nil))"),
        "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"unexpected: ", "number number string 2 xxx 1+2 2 nil"}));
}

TEST_F (ScriptSandboxTest, ChunksLoadAsTextOnly)
{
    ASSERT_EQ (load ("local binary = string.dump (function () return 1 end)\n"
                     "local parts = { 'return ', '7' }\n"
                     "Print (load ('return 40 + 2') (), load (function () return table.remove (parts, 1) end) (),\n"
                     "       load ('return x', 'env', 't', { x = 5 }) ())\n"
                     "Print (load (binary))\n"
                     "Print (load (binary, 'b', 'b'))\n"
                     "Print (loadstring == nil or loadstring == load)"),
               "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"42 7 5", "nil attempt to load a binary chunk (mode is 't')",
                                                     "nil attempt to load a binary chunk (mode is 't')", "true"}));
}

TEST_F (ScriptSandboxTest, TheScriptTextCannotReachTheFileSystem)
{
    const auto secret = folder.getChildFile ("secret.txt");
    secret.replaceWithText ("secret");
    for (const auto* attempt : {"io.open ('secret.txt')", "dofile ('secret.txt')", "loadfile ('secret.txt')",
                                "require ('secret')", "os.remove ('secret.txt')", "os.execute ('true')"})
    {
        EXPECT_TRUE (load (attempt).contains ("attempt to")) << attempt;
        EXPECT_FALSE (api->isLoaded());
    }
    EXPECT_TRUE (secret.existsAsFile());
}

//==============================================================================
TEST_F (ScriptSandboxTest, AnEndlessLoopInOnNoteIsStopped)
{
    expectStoppedInOnNote ("function OnNote (c, p, v) Note (c, p, v) while true do end end", tooLong);
}

TEST_F (ScriptSandboxTest, AnEndlessLoopCannotHideBehindPcall)
{
    expectStoppedInOnNote ("function OnNote ()\n"
                           "  while true do\n"
                           "    pcall (function () while true do end end)\n"
                           "    xpcall (function () while true do end end, function (e) while true do end end)\n"
                           "  end\n"
                           "end",
                           tooLong);
}

TEST_F (ScriptSandboxTest, AnEndlessLoopInAnIncludedFileIsStopped)
{
    write ("Helpers/Spin.lua", "function spin () while true do end end");
    expectStoppedInOnNote ("Include ('Helpers/Spin.lua')\nfunction OnNote () spin () end", tooLong);
}

TEST_F (ScriptSandboxTest, AScriptThatEatsMemoryIsStopped)
{
    expectStoppedInOnNote ("hoard = {}\n"
                           "function OnNote ()\n"
                           "  for i = 1, 1e9 do hoard[i] = string.rep ('x', 4096) .. i end\n"
                           "end",
                           tooBig);
}

TEST_F (ScriptSandboxTest, AnEndlessRecursionIsStopped)
{
    // Every level holds a stack frame, so the cap ends it.
    expectStoppedInOnNote ("function deeper (n) return 1 + deeper (n + 1) end\nfunction OnNote () deeper (1) end",
                           tooBig);
}

TEST_F (ScriptSandboxTest, OneHugeAllocationIsStoppedEvenWhenCaught)
{
    expectStoppedInOnNote ("function OnNote () local ok = pcall (string.rep, 'x', 1e9) while true do end end", tooBig);
}

TEST_F (ScriptSandboxTest, StoppingTheCollectorDoesNotDefeatTheCap)
{
    expectStoppedInOnNote (
        "collectgarbage ('stop')\n"
        "function OnNote () local t = {} for i = 1, 1e9 do t[i] = string.rep ('x', 65536) .. i end end",
        tooBig);
}

TEST_F (ScriptSandboxTest, GarbageNearTheCapIsCollectedNotPunished)
{
    // 15 x 4 MB of short-lived strings is far above the cap in total, never at once; with the collector's
    // pause raised, the cap is reached and the emergency collection makes room.
    ASSERT_EQ (load ("collectgarbage ('setpause', 1000)\n"
                     "function OnNote () for i = 1, 15 do local s = string.rep ('y', 4 * 1024 * 1024) end end"),
               "");
    EXPECT_TRUE (deliverNote().handled);
    EXPECT_FALSE (api->isStopped());
    EXPECT_TRUE (printed().empty());
}

TEST_F (ScriptSandboxTest, AnEndlessScriptTextFailsTheLoad)
{
    const auto begin = std::chrono::steady_clock::now();
    const auto error = load ("while true do end");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ (error, "Script stopped: the script ran for more than 20000000 Lua instructions in one call. MIDI now "
                      "passes through unchanged.");
    EXPECT_FALSE (api->isLoaded());
    EXPECT_LT (elapsed.count(), 5.0);
}

TEST_F (ScriptSandboxTest, FinalizersAreRefused)
{
    // Lua runs __gc with hooks off, so an endless finalizer could never be stopped.
    const auto error = load ("setmetatable ({}, { __gc = function () while true do end end })");
    EXPECT_TRUE (error.endsWith (":1: setmetatable: scripts may not use __gc metamethods")) << error;

    ASSERT_EQ (load ("local t = setmetatable ({}, { __index = function () return 5 end }) Print (t.anything)"), "");
    EXPECT_EQ (printed(), (std::vector<juce::String>{"5"}));
}

TEST_F (ScriptSandboxTest, AHostileGlobalsTableCannotHangTheAccessors)
{
    ASSERT_EQ (load ("setmetatable (_G, { __index = function () while true do end end })"), "");
    EXPECT_EQ (api->getGlobalNumber ("missing"), 0.0);
    EXPECT_TRUE (api->isStopped());
    const auto lines = printed();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0].startsWith ("Script stopped: a control's global ran for more than")) << lines[0];
}

TEST_F (ScriptSandboxTest, AnEndlessOnEndDoesNotHangDestruction)
{
    ASSERT_EQ (load ("function OnEnd () while true do end end"), "");
    EXPECT_FALSE (api->callOnEnd (0));
    api.reset();
}

//==============================================================================
// The binding relies on Lua built as C++: an error raised from a C function unwinds the C++ objects
// of that call (the C build jumps over their destructors).
struct Guard
{
    static inline int alive = 0;
    Guard() { ++alive; }
    ~Guard() { --alive; }
};

int raiseWithGuard (lua_State* L)
{
    Guard guard;
    juce::String text ("a heap string that must be freed");
    return luaL_error (L, "raised with %d guard", Guard::alive);
}

TEST (ScriptSandboxUnwinding, ARaisedErrorRunsTheDestructorsOfTheCall)
{
    LuaSandbox sandbox (1 << 20);
    LuaSandbox::CallScope scope (sandbox, 1000);

    const int status = sandbox.protectedCall (
        [] (lua_State* L)
        {
            lua_pushcfunction (L, raiseWithGuard);
            lua_call (L, 0, 0);
        });

    EXPECT_EQ (status, LUA_ERRRUN);
    ScriptLine message;
    LuaSandbox::takeError (sandbox.getState(), message);
    EXPECT_EQ (message.toString(), "raised with 1 guard");
    EXPECT_EQ (Guard::alive, 0);
    EXPECT_EQ (lua_gettop (sandbox.getState()), 0);
}

} // namespace
