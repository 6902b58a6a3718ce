#pragma once

#include <lua.hpp>

/** The pattern functions of a MIDI Machine's string library: string.find, string.match, string.gmatch
    and string.gsub, with Lua 5.2's pattern syntax and every matching step counted against the script's
    instruction budget.

    Lua's own matcher backtracks inside C without running an instruction, so a pattern of a dozen "a*"
    items could hold a callback for many seconds. This one charges its steps, the text it builds and
    the replacements it makes to the sandbox (LuaSandbox::charge) as it goes, so such a pattern ends
    with the stop of the call that ran it.

    The syntax is that of the Lua 5.2 manual: the classes %a %c %d %g %l %p %s %u %w %x and their
    upper-case complements, %x for any other character x, sets [...] and [^...] with ranges and classes,
    ".", the single-character repetitions * + - ?, captures, position captures "()", back-references
    %1 to %9, %bxy, %f[set], and the anchors ^ (not in gmatch) and $.

    Only a LuaSandbox state can use them: install them once, after the string library is open.
*/
namespace LuaPatterns
{
/** Sets the four functions in the state's string table and in the table strings index (s:find). */
void install (lua_State* L);

/** The most captures one pattern may have. */
constexpr int maxCaptures = 32;

/** How deeply the matcher may nest (captures and repetitions that backtrack); beyond it a pattern is
    refused as too complex. */
constexpr int maxDepth = 200;
} // namespace LuaPatterns
