/*
 * Checks the scripting sandbox's Lua pattern matching by running short Lua expressions and
 * comparing their results, turned into text, with fixed strings. The fixture loads a Lua helper,
 * show, before each test; evaluate wraps an expression in it, runs it and hands back either the
 * joined results or the error text. Two tests walk tables of expressions, one for results and one
 * for error messages, while the third checks that large substitutions count against the
 * instruction budget. Rows of a table share one Lua state, so their helper variables are declared
 * local.
 */
#include "support/engine/ScriptFixture.h"

namespace
{
using korvane::test::ScriptFixture;

/** Runs Lua expressions through the sandbox's own string.find, match, gmatch and gsub; show () turns
    all their results into one text. */
class LuaPatternsTest : public ScriptFixture
{
protected:
    // The base fixture goes first because load needs what it prepares. A failed ASSERT_EQ here is
    // fatal, so googletest skips the test body rather than running every row without show.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // table.pack records the argument count in n, so nil results are kept, even at the end,
        // where the # operator could miss them. tostring is needed since table.concat refuses nil
        // and booleans: a failed find becomes "nil", and 'b', 2 becomes "b,2". No results at all
        // and one empty string both come out as "".
        ASSERT_EQ (load ("function show (...)\n"
                         "  local t = table.pack (...)\n"
                         "  for i = 1, t.n do t[i] = tostring (t[i]) end\n"
                         "  return table.concat (t, ',')\n"
                         "end"),
                   "");
    }

    /** The shown results of expression, or "error: " and the message. */
    juce::String evaluate (const char* expression)
    {
        // The expression is the last argument of show, so Lua passes on all of its values. It has
        // to be an expression, not a statement, which is why rows needing a loop wrap it in a
        // function called on the spot. The global is read only after a successful run, so a
        // failing row can't pick up the result of the row before it.
        juce::String error;
        if (! api->runScript ("result = show (" + juce::String (expression) + ")", error))
            return "error: " + error;
        return api->getGlobalText ("result");
    }
};

//==============================================================================
// Expected results as Lua 5.2's own string library gives them.
TEST_F (LuaPatternsTest, MatchesAsLuaDoes)
{
    // Positions count from 1 and ends are inclusive, so an empty match ends one before it starts:
    // finding '' in 'hello' from 6 gives 6,5, while 7 is past the last allowed start and gives
    // nil. A negative start counts from the end, -2 meaning 4 here, and -100 is clamped to 1. In
    // gmatch a leading ^ is an ordinary character, unlike in find, match and gsub. A nil or false
    // replacement keeps the matched text but still counts as a match.
    const struct
    {
        // \134 is C++ octal for a backslash and takes no more than three digits, so \1340 reaches
        // Lua as the escape \0, and \134195 as \195.
        const char* expression;
        // Results joined by commas, read as UTF-8: the octal bytes \303\251 are the 195 and 169
        // written in decimal on the Lua side.
        const char* expected;
    } cases[] = {
        {"string.find ('hello world', 'o w')", "5,7"},
        {"string.find ('hello world', 'l+')", "3,4"},
        {"string.find ('hello', 'l', -2)", "4,4"},
        {"string.find ('hello', 'l', 10)", "nil"},
        {"string.find ('hello', '', 6)", "6,5"},
        {"string.find ('hello', '', 7)", "nil"},
        {"string.find ('a.b', '.', 1, true)", "2,2"},
        {"string.find ('a+b', '+', 1, true)", "2,2"},
        {"string.find ('abc', 'b', -100)", "2,2"},
        {"string.find ('key = value', '(%w+)%s*=%s*(%w+)')", "1,11,key,value"},
        {"string.find ('abc', '()b()')", "2,2,2,3"},
        {"string.match ('2024-05-17', '(%d+)-(%d+)-(%d+)')", "2024,05,17"},
        {"string.match ('  trim  ', '^%s*(.-)%s*$')", "trim"},
        {"string.match ('hello', '.-')", ""},
        {"string.match ('hello', '^h')", "h"},
        {"string.match ('hello', '^e')", "nil"},
        {"string.match ('hello', 'o$')", "o"},
        {"string.match ('a$b', '$b')", "$b"},
        {"string.match ('x^y', 'x^y')", "x^y"},
        {"string.match ('THE (quick) fox', '%((%a+)%)')", "quick"},
        {"string.match ('f(a(b)c)d', '%b()')", "(a(b)c)"},
        {"string.match ('[[x]]', '%b[]')", "[[x]]"},
        {"string.match ('THE (quick) fox', '%f[%a]%a+', 5)", "quick"},
        {"string.match ('hello world', '%f[%w]%w+$')", "world"},
        {"string.match ('abcABC123', '%u+')", "ABC"},
        {"string.match ('abcABC123', '%l+')", "abc"},
        {"string.match ('abcABC123', '%d+')", "123"},
        {"string.match ('a1 b2', '%a%d%s%a%d')", "a1 b2"},
        {"string.match ('a,b;c', '%p')", ","},
        {"string.match ('tab\134there', '%c')", "\011"},
        {"string.match ('x  y', '%S+')", "x"},
        {"string.match ('0x1F', '0x(%x+)')", "1F"},
        {"string.match ('hello!', '%W')", "!"},
        {"string.match ('abc', '%A*')", ""},
        {"string.match ('a-b', '[a-]+')", "a-"},
        {"string.match ('a]b', '[]a]+')", "a]"},
        {"string.match ('a]b', '[^]]+')", "a"},
        {"string.match ('hello123', '[%a]+')", "hello"},
        {"string.match ('hello123', '[^%a]+')", "123"},
        {"string.match ('m-z', '[a-c-z]+')", "-z"},
        {"string.match ('zebra', '[x-z]')", "z"},
        {"string.match ('aaa', 'a-b')", "nil"},
        {"string.match ('aaab', 'a-b')", "aaab"},
        {"string.match ('ab', 'a?b')", "ab"},
        {"string.match ('b', 'a?b')", "b"},
        {"string.match ('aab', 'a?ab')", "aab"},
        {"string.match ('abab', '(ab)%1')", "ab"},
        {"string.match ('abba', '(a)(b)%2%1')", "a,b"},
        {"string.match ('xyzxyz', '^(x(y)z)%1$')", "xyz,y"},
        {"string.match ('hello', '()ll()')", "3,5"},
        {"string.match ('abc', '((a)(b))')", "ab,a,b"},
        {"string.match ('', 'a*')", ""},
        {"string.match ('aaa', '^a*$')", "aaa"},
        {"string.match ('%d', '%%d')", "%d"},
        {"string.match ('a.b', '%.')", "."},
        {"string.match ('x=1, y=2', 'y=(%d)')", "2"},
        {"string.match ('  x', '^%s+()')", "3"},
        {"string.match ('The Lua', '%g+', 4)", "Lua"},
        {"string.match ('ab\1340cd', 'b%z') == 'b\1340'", "true"},
        {"string.match ('ab\1340cd', 'b\1340c') == 'b\1340c'", "true"},
        {"string.gsub ('hello world', 'o', '0')", "hell0 w0rld,2"},
        {"string.gsub ('hello world', 'o', '0', 1)", "hell0 world,1"},
        {"string.gsub ('hello', '', '-')", "-h-e-l-l-o-,6"},
        {"string.gsub ('abc', 'x*', '-')", "-a-b-c-,4"},
        {"string.gsub ('hello world', '(%w+)', '<%1>')", "<hello> <world>,2"},
        {"string.gsub ('hello world', '%w+', '%0 %0')", "hello hello world world,2"},
        {"string.gsub ('hello', 'l', '%%')", "he%%o,2"},
        {"string.gsub ('$name is $age', '%$(%w+)', {name = 'Ann', age = 30})", "Ann is 30,2"},
        {"string.gsub ('$name is $x', '%$(%w+)', {name = 'Ann'})", "Ann is $x,2"},
        {"string.gsub ('a b c', '%a', function (c) return c:upper () end)", "A B C,3"},
        {"string.gsub ('a b c', '%a', function (c) if c == 'b' then return false end return 'x' end)", "x b x,3"},
        {"string.gsub ('abc', '^a', 'X')", "Xbc,1"},
        {"string.gsub ('aaa', '^a', 'X')", "Xaa,1"},
        {"string.gsub ('abc', '.', {a = 1, b = true and 2})", "12c,3"},
        {"string.gsub ('one two', '(%w+) (%w+)', '%2 %1')", "two one,1"},
        {"string.gsub ('abc', '()', '%1')", "1a2b3c4,4"},
        {"string.gsub ('hello', 'l+', function () end)", "hello,1"},
        {"string.gsub ('x', 'x', '%1')", "x,1"},
        {"string.gsub ('a1b2', '%d', 7)", "a7b7,2"},
        {"string.gsub ('f(x) g(y)', '%b()', '[]')", "f[] g[],2"},
        {"string.gsub ('THE (quick) fox', '%f[%a]%a+', 'W')", "W (W) W,3"},
        {"string.gsub ('abc', '%w', '%0%0', 2)", "aabbc,2"},
        {"(function () local t = {} for w in string.gmatch ('one two three', '%a+') do t[#t + 1] = w end return "
         "table.concat (t, '|') end) ()",
         "one|two|three"},
        {"(function () local t = {} for k, v in string.gmatch ('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat (t, '|') end) ()",
         "a1|b2"},
        {"(function () local t = {} for w in string.gmatch ('abc', '%a*') do t[#t + 1] = '[' .. w .. ']' end return "
         "table.concat (t) end) ()",
         "[abc][]"},
        {"(function () local t = {} for w in string.gmatch ('^a^a', '^a') do t[#t + 1] = w end return table.concat (t, "
         "'|') end) ()",
         "^a|^a"},
        {"(function () local t = {} for p in string.gmatch ('hello', '()l') do t[#t + 1] = p end return table.concat "
         "(t, '|') end) ()",
         "3|4"},
        {"(function () local t = {} for w in string.gmatch ('', 'x*') do t[#t + 1] = '[' .. w .. ']' end return "
         "table.concat (t) end) ()",
         "[]"},
        {"('hello'):find ('l')", "3,3"},
        {"('hello'):match ('(h)(e)')", "h,e"},
        {"('hello'):gsub ('l', 'L')", "heLLo,2"},
        {"select ('#', ('x'):gmatch ('x') ())", "1"},
        {"string.match ('aaa', 'a+', 2)", "aa"},
        {"string.match ('hello', '(h)(.)(.)(.)(.)')", "h,e,l,l,o"},
        {"string.find ('a\134nb', '\134n')", "2,2"},
        {"string.match ('caf\134195\134169', '[\134128-\134255]+')", "\303\251"},
        {"string.find (12345, 34)", "3,4"},
        {"string.gsub (12345, '3', 'x')", "12x45,1"},
    };

    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed expression tells
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (evaluate (c.expression), juce::String::fromUTF8 (c.expected)) << c.expression;
}

// Covers errors in the pattern, in the replacement and in the argument types. Some depend on
// context: %1 in a replacement means the whole match when there are no captures, but in a pattern
// it needs a finished capture, so '(a%1)' fails because group 1 is still open. The 300 optional
// items each match an 'a', which nests the matcher deeper with every item until it must give up.
TEST_F (LuaPatternsTest, MalformedPatternsAndReplacementsAreErrors)
{
    const struct
    {
        const char* expression;
        // A fragment of the error, so wording around it may change without breaking the row.
        const char* message;
    } cases[] = {
        {"string.find ('a', '%')", "malformed pattern (ends with '%')"},
        {"string.find ('a', '[a')", "malformed pattern (missing ']')"},
        {"string.find ('a', '[a%')", "malformed pattern (missing ']')"},
        {"string.match ('a', '(a')", "unfinished capture"},
        {"string.match ('a', 'a)')", "invalid pattern capture"},
        {"string.match ('a', '%1')", "invalid capture index %1"},
        {"string.match ('a', '(a%1)')", "invalid capture index %1"},
        {"string.gsub ('a', 'a', '%2')", "invalid capture index %2"},
        {"string.gsub ('a', 'a', '%x')", "invalid use of '%' in replacement string"},
        {"string.gsub ('a', 'a', '%')", "invalid use of '%' in replacement string"},
        {"string.gsub ('a', 'a', {a = {}})", "invalid replacement value (a table)"},
        {"string.gsub ('a', 'a', true)", "string/function/table expected"},
        {"string.match ('a', '%f')", "missing '[' after '%f' in pattern"},
        {"string.match ('a', '%bx')", "missing arguments to '%b'"},
        {"string.match ('a', string.rep ('(', 40))", "too many captures"},
        {"string.match (string.rep ('a', 300), string.rep ('a?', 300))", "pattern too complex"},
        {"string.find ({}, 'a')", "bad argument #1"},
    };

    for (const auto& c : cases)
    {
        const auto result = evaluate (c.expression);
        // The prefix matters as well as the fragment: it shows that the script failed, not that it
        // returned similar text.
        EXPECT_TRUE (result.startsWith ("error: ") && result.contains (c.message)) << c.expression << ": " << result;
    }
}

// The budget works out at ten instructions per match, 20,000,000 over 2,000,000, so text
// replacement must be charged less than that on average and the other two kinds more. select (2,
// ...) drops the two-million-character string and leaves just the count to compare.
TEST_F (LuaPatternsTest, EachReplacementByTableOrFunctionIsCharged)
{
    // Two million matches pass the message thread's budget of twenty million instructions when their
    // replacement is text; made by a table or a function, each costs far more and the call is stopped.
    EXPECT_EQ (evaluate ("select (2, string.gsub (string.rep ('a', 2000000), 'a', 'b'))"), "2000000");
    // The table yields the same 'b' as the text replacement above, so only the kind of replacement
    // differs. Neither row has a Lua loop or a Lua function of its own that could use up the
    // budget, so the charge has to come from the substitution.
    for (const auto* expression : {"string.gsub (string.rep ('a', 2000000), 'a', {a = 'b'})",
                                   "string.gsub (string.rep ('a', 2000000), '.', string.upper)"})
    {
        const auto result = evaluate (expression);
        EXPECT_TRUE (result.contains ("ran for more than 20000000 Lua instructions")) << expression << ": " << result;
    }
}

} // namespace
