#include "engine/plugins/scripting/LuaPatterns.h"

#include "engine/plugins/scripting/LuaSandbox.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace
{
constexpr char escape = '%';
constexpr char specials[] = "^$*+?.([%-";

// Steps are counted locally and charged in batches, so the budget is consulted rarely.
constexpr int stepsPerCharge = 1024;
// What one table or function replacement of gsub costs beside its match, in instructions.
constexpr int replacementCallCost = 16;

// A capture's length while it is still open, and the length that marks a position capture.
constexpr std::ptrdiff_t openCapture = -1;
constexpr std::ptrdiff_t positionCapture = -2;

inline int byteAt (const char* p) noexcept
{
    return (unsigned char) *p;
}

/** Whether c belongs to the class letter (a, d, s ...); an upper-case letter is the complement, and
    any other character stands for itself. */
bool inClass (int c, int letter) noexcept
{
    bool result = false;
    switch (std::tolower (letter))
    {
    case 'a':
        result = std::isalpha (c) != 0;
        break;
    case 'c':
        result = std::iscntrl (c) != 0;
        break;
    case 'd':
        result = std::isdigit (c) != 0;
        break;
    case 'g':
        result = std::isgraph (c) != 0;
        break;
    case 'l':
        result = std::islower (c) != 0;
        break;
    case 'p':
        result = std::ispunct (c) != 0;
        break;
    case 's':
        result = std::isspace (c) != 0;
        break;
    case 'u':
        result = std::isupper (c) != 0;
        break;
    case 'w':
        result = std::isalnum (c) != 0;
        break;
    case 'x':
        result = std::isxdigit (c) != 0;
        break;
    case 'z':
        result = c == 0;
        break; // the zero byte, still accepted from older scripts
    default:
        return letter == c;
    }
    return std::isupper (letter) ? ! result : result;
}

/** The state of one search: the subject, the pattern, the captures of the attempt under way and the
    steps not yet charged. */
class Matcher
{
public:
    Matcher (lua_State* state, const char* subject, std::size_t subjectLength, const char* pattern,
             std::size_t patternLength) noexcept
        : L (state)
        , subjectStart (subject)
        , subjectEnd (subject + subjectLength)
        , patternEnd (pattern + patternLength)
    {
    }

    /** Tries the pattern from p at position s with no captures; the end of the match, or null. */
    const char* matchAt (const char* s, const char* p)
    {
        level = 0;
        depth = 0;
        return match (s, p);
    }

    /** Pushes capture i of the match [s, e); the whole match when the pattern has no captures and i is 0. */
    void pushCapture (int i, const char* s, const char* e)
    {
        if (i >= level)
        {
            if (i != 0)
                luaL_error (L, "invalid capture index %%%d", i + 1);
            lua_pushlstring (L, s, (std::size_t) (e - s));
            return;
        }

        const auto& capture = captures[i];
        if (capture.length == openCapture)
            luaL_error (L, "unfinished capture");
        if (capture.length == positionCapture)
            lua_pushinteger (L, (lua_Integer) (capture.start - subjectStart + 1));
        else
            lua_pushlstring (L, capture.start, (std::size_t) capture.length);
    }

    /** Pushes every capture (or the whole match when there is none and s is not null); returns how many. */
    int pushCaptures (const char* s, const char* e)
    {
        const int count = level == 0 && s != nullptr ? 1 : level;
        luaL_checkstack (L, count, "too many captures");
        for (int i = 0; i < count; ++i)
            pushCapture (i, s, e);
        return count;
    }

    /** Finds the plain text p (length n) in [s, subjectEnd); null when it is not there. */
    const char* findPlain (const char* s, const char* p, std::size_t n)
    {
        if (n == 0)
            return s;
        if (n > (std::size_t) (subjectEnd - s))
            return nullptr;

        const char* last = subjectEnd - n;
        for (const char* c = s; c <= last; ++c)
        {
            c = static_cast<const char*> (std::memchr (c, *p, (std::size_t) (last - c) + 1));
            if (c == nullptr)
                return nullptr;
            count (1 + (int) (n / LuaSandbox::bytesPerInstruction));
            if (std::memcmp (c + 1, p + 1, n - 1) == 0)
                return c;
        }
        return nullptr;
    }

    void count (int steps)
    {
        pendingSteps += steps;
        if (pendingSteps >= stepsPerCharge)
            charge();
    }

    /** Charges the steps counted so far; raises the stop when the budget is spent. */
    void charge()
    {
        const int steps = pendingSteps;
        pendingSteps = 0;
        LuaSandbox::charge (L, steps);
    }

    lua_State* const L;
    const char* const subjectStart;
    const char* const subjectEnd;

private:
    struct Capture
    {
        const char* start;
        std::ptrdiff_t length;
    };

    [[noreturn]] void fail (const char* why) const
    {
        luaL_error (L, "%s", why);
        __builtin_unreachable(); // Lua built as C++ throws
    }

    const char* match (const char* s, const char* p)
    {
        if (++depth > LuaPatterns::maxDepth)
            fail ("pattern too complex");
        const char* result = matchHere (s, p);
        --depth;
        return result;
    }

    /** The end of the single-character item at p (a character, ".", a %class or a [set]). */
    const char* itemEnd (const char* p) const
    {
        const char c = *p++;
        if (c == escape)
        {
            if (p >= patternEnd)
                fail ("malformed pattern (ends with '%')");
            return p + 1;
        }
        if (c != '[')
            return p;

        if (p < patternEnd && *p == '^')
            ++p;
        // The first character of a set is a member even when it is ']'.
        for (bool first = true;; first = false)
        {
            if (p >= patternEnd)
                fail ("malformed pattern (missing ']')");
            if (*p == ']' && ! first)
                return p + 1;
            if (*p == escape && ++p >= patternEnd)
                fail ("malformed pattern (missing ']')");
            ++p;
        }
    }

    /** Whether c is in the set from '[' at p to its closing ']' at close. */
    static bool inSet (int c, const char* p, const char* close) noexcept
    {
        ++p;
        bool complement = false;
        if (*p == '^')
        {
            complement = true;
            ++p;
        }

        while (p < close)
        {
            if (*p == escape)
            {
                if (inClass (c, byteAt (p + 1)))
                    return ! complement;
                p += 2;
            }
            else if (p + 2 < close && p[1] == '-')
            {
                if (byteAt (p) <= c && c <= byteAt (p + 2))
                    return ! complement;
                p += 3;
            }
            else
            {
                if (byteAt (p) == c)
                    return ! complement;
                ++p;
            }
        }
        return complement;
    }

    /** Whether the byte at s matches the item [p, ep); false at the end of the subject. */
    bool itemMatches (const char* s, const char* p, const char* ep) const noexcept
    {
        if (s >= subjectEnd)
            return false;

        const int c = byteAt (s);
        switch (*p)
        {
        case '.':
            return true;
        case escape:
            return inClass (c, byteAt (p + 1));
        case '[':
            return inSet (c, p, ep - 1);
        default:
            return byteAt (p) == c;
        }
    }

    const char* matchHere (const char* s, const char* p)
    {
        for (;;)
        {
            count (1);
            if (p == patternEnd)
                return s;

            switch (*p)
            {
            case '(':
                if (p + 1 < patternEnd && p[1] == ')')
                    return openAndMatch (s, p + 2, positionCapture);
                return openAndMatch (s, p + 1, openCapture);

            case ')':
                return closeAndMatch (s, p + 1);

            case '$':
                if (p + 1 == patternEnd)
                    return s == subjectEnd ? s : nullptr;
                break; // elsewhere an ordinary character

            case escape:
                if (p + 1 >= patternEnd)
                    break; // itemEnd reports it
                if (p[1] == 'b')
                {
                    s = matchBalanced (s, p + 2);
                    if (s == nullptr)
                        return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f')
                {
                    p += 2;
                    if (p >= patternEnd || *p != '[')
                        fail ("missing '[' after '%f' in pattern");
                    const char* ep = itemEnd (p);
                    // The subject's start and end count as the zero byte.
                    const int before = s == subjectStart ? 0 : byteAt (s - 1);
                    const int here = s < subjectEnd ? byteAt (s) : 0;
                    if (inSet (before, p, ep - 1) || ! inSet (here, p, ep - 1))
                        return nullptr;
                    p = ep;
                    continue;
                }
                if (std::isdigit (byteAt (p + 1)))
                {
                    s = matchBackReference (s, byteAt (p + 1) - '1');
                    if (s == nullptr)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;

            default:
                break;
            }

            // A single-character item, perhaps repeated.
            const char* ep = itemEnd (p);
            const char repetition = ep < patternEnd ? *ep : 0;

            switch (repetition)
            {
            case '?':
                if (itemMatches (s, p, ep))
                    if (const char* end = match (s + 1, ep + 1))
                        return end;
                p = ep + 1;
                continue;

            case '+':
                return itemMatches (s, p, ep) ? matchLongestFirst (s + 1, p, ep) : nullptr;

            case '*':
                return matchLongestFirst (s, p, ep);

            case '-':
                return matchShortestFirst (s, p, ep);

            default:
                if (! itemMatches (s, p, ep))
                    return nullptr;
                ++s;
                p = ep;
                continue;
            }
        }
    }

    /** item* : as many repetitions as match, then fewer until the rest of the pattern matches. */
    const char* matchLongestFirst (const char* s, const char* p, const char* ep)
    {
        std::ptrdiff_t n = 0;
        while (itemMatches (s + n, p, ep))
        {
            ++n;
            count (1);
        }

        for (; n >= 0; --n)
            if (const char* end = match (s + n, ep + 1))
                return end;
        return nullptr;
    }

    /** item- : as few repetitions as let the rest of the pattern match. */
    const char* matchShortestFirst (const char* s, const char* p, const char* ep)
    {
        for (;;)
        {
            if (const char* end = match (s, ep + 1))
                return end;
            if (! itemMatches (s, p, ep))
                return nullptr;
            ++s;
        }
    }

    /** %bxy at s: from an x to the y that balances it. */
    const char* matchBalanced (const char* s, const char* p)
    {
        if (p + 1 >= patternEnd)
            fail ("malformed pattern (missing arguments to '%b')");
        if (s >= subjectEnd || *s != p[0])
            return nullptr;

        const char open = p[0], close = p[1];
        int depthOfNesting = 1;
        for (const char* c = s + 1; c < subjectEnd; ++c)
        {
            count (1);
            if (*c == close)
            {
                if (--depthOfNesting == 0)
                    return c + 1;
            }
            else if (*c == open)
            {
                ++depthOfNesting;
            }
        }
        return nullptr;
    }

    /** %1 to %9: the text of an earlier, closed capture again. */
    const char* matchBackReference (const char* s, int index)
    {
        if (index < 0 || index >= level || captures[index].length == openCapture)
            luaL_error (L, "invalid capture index %%%d", index + 1);

        // A position capture holds no text, so it never matches again.
        const auto length = captures[index].length;
        if (length < 0 || length > subjectEnd - s)
            return nullptr;

        count (1 + (int) (length / LuaSandbox::bytesPerInstruction));
        return std::memcmp (captures[index].start, s, (std::size_t) length) == 0 ? s + length : nullptr;
    }

    const char* openAndMatch (const char* s, const char* p, std::ptrdiff_t kind)
    {
        if (level >= LuaPatterns::maxCaptures)
            fail ("too many captures");

        captures[level] = {s, kind};
        ++level;
        const char* end = match (s, p);
        if (end == nullptr)
            --level;
        return end;
    }

    const char* closeAndMatch (const char* s, const char* p)
    {
        int open = level - 1;
        while (open >= 0 && captures[open].length != openCapture)
            --open;
        if (open < 0)
            fail ("invalid pattern capture");

        captures[open].length = s - captures[open].start;
        const char* end = match (s, p);
        if (end == nullptr)
            captures[open].length = openCapture;
        return end;
    }

    const char* const patternEnd;
    Capture captures[LuaPatterns::maxCaptures] = {};
    int level = 0;
    int depth = 0;
    int pendingSteps = 0;
};

/** The 1-based start position argument, counted from the end when negative, as an offset into a subject
    of the given length; -1 when it lies past the end (no match is possible). */
std::ptrdiff_t startOffset (lua_State* L, int argument, std::size_t length)
{
    const lua_Integer given = luaL_optinteger (L, argument, 1);
    const auto size = (lua_Integer) length;
    lua_Integer position = given >= 0 ? given : (given < -size ? 0 : size + given + 1);
    if (position < 1)
        position = 1;
    return position > size + 1 ? -1 : (std::ptrdiff_t) (position - 1);
}

bool hasSpecials (const char* p, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
        if (std::strchr (specials, p[i]) != nullptr && p[i] != 0)
            return true;
    return false;
}

int findOrMatch (lua_State* L, bool isFind)
{
    std::size_t subjectLength = 0, patternLength = 0;
    const char* subject = luaL_checklstring (L, 1, &subjectLength);
    const char* pattern = luaL_checklstring (L, 2, &patternLength);
    const auto offset = startOffset (L, 3, subjectLength);
    if (offset < 0)
    {
        lua_pushnil (L);
        return 1;
    }

    Matcher matcher (L, subject, subjectLength, pattern, patternLength);

    if (isFind && (lua_toboolean (L, 4) || ! hasSpecials (pattern, patternLength)))
    {
        const char* found = matcher.findPlain (subject + offset, pattern, patternLength);
        matcher.charge();
        if (found == nullptr)
        {
            lua_pushnil (L);
            return 1;
        }
        lua_pushinteger (L, (lua_Integer) (found - subject + 1));
        lua_pushinteger (L, (lua_Integer) (found - subject) + (lua_Integer) patternLength);
        return 2;
    }

    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* body = pattern + (anchored ? 1 : 0);
    const char* start = subject + offset;

    for (;;)
    {
        if (const char* end = matcher.matchAt (start, body))
        {
            matcher.charge();
            if (! isFind)
                return matcher.pushCaptures (start, end);

            lua_pushinteger (L, (lua_Integer) (start - subject + 1));
            lua_pushinteger (L, (lua_Integer) (end - subject));
            return 2 + matcher.pushCaptures (nullptr, nullptr);
        }
        if (anchored || start >= matcher.subjectEnd)
            break;
        ++start;
    }

    matcher.charge();
    lua_pushnil (L);
    return 1;
}

int find (lua_State* L)
{
    return findOrMatch (L, true);
}

int match (lua_State* L)
{
    return findOrMatch (L, false);
}

int nextMatch (lua_State* L)
{
    // Upvalues: the subject, the pattern and the offset to search from.
    std::size_t subjectLength = 0, patternLength = 0;
    const char* subject = lua_tolstring (L, lua_upvalueindex (1), &subjectLength);
    const char* pattern = lua_tolstring (L, lua_upvalueindex (2), &patternLength);
    const auto offset = (std::ptrdiff_t) lua_tointeger (L, lua_upvalueindex (3));

    Matcher matcher (L, subject, subjectLength, pattern, patternLength);
    for (const char* start = subject + offset; start <= matcher.subjectEnd; ++start)
    {
        if (const char* end = matcher.matchAt (start, pattern))
        {
            // After an empty match the next search starts one further on.
            lua_pushinteger (L, (lua_Integer) (end - subject) + (end == start ? 1 : 0));
            lua_replace (L, lua_upvalueindex (3));
            matcher.charge();
            return matcher.pushCaptures (start, end);
        }
    }

    // Nothing more: later calls end at once.
    lua_pushinteger (L, (lua_Integer) subjectLength + 1);
    lua_replace (L, lua_upvalueindex (3));
    matcher.charge();
    return 0;
}

int gmatch (lua_State* L)
{
    luaL_checkstring (L, 1);
    luaL_checkstring (L, 2);
    lua_settop (L, 2);
    lua_pushinteger (L, 0);
    lua_pushcclosure (L, &nextMatch, 3);
    return 1;
}

/** Appends the replacement text (argument 3) for the match [s, e), with %0 to %9 and %% expanded. */
void addExpanded (Matcher& matcher, luaL_Buffer& out, const char* s, const char* e)
{
    lua_State* L = matcher.L;
    std::size_t length = 0;
    const char* text = lua_tolstring (L, 3, &length);

    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] != escape)
        {
            luaL_addchar (&out, text[i]);
            continue;
        }

        const int c = ++i < length ? byteAt (text + i) : 0;
        if (c == escape)
        {
            luaL_addchar (&out, escape);
        }
        else if (c == '0')
        {
            luaL_addlstring (&out, s, (std::size_t) (e - s));
        }
        else if (std::isdigit (c))
        {
            matcher.pushCapture (c - '1', s, e);
            luaL_addvalue (&out);
        }
        else
        {
            luaL_error (L, "invalid use of '%c' in replacement string", escape);
        }
    }
}

/** Appends what replaces the match [s, e): the expanded text, or the value the table or function
    gives, or the match itself when that value is false or nil. */
void addReplacement (Matcher& matcher, luaL_Buffer& out, const char* s, const char* e, int replacementType)
{
    lua_State* L = matcher.L;
    if (replacementType == LUA_TSTRING || replacementType == LUA_TNUMBER)
    {
        addExpanded (matcher, out, s, e);
        return;
    }

    // Making the capture's string and looking it up cost far more than a step of the match: charged
    // as such, so that a long subject of many matches is stopped within the call's time.
    matcher.count (replacementCallCost + (int) ((std::size_t) (e - s) / (std::size_t) LuaSandbox::bytesPerInstruction));

    // Script code runs here (the function, or the table's __index): charging first raises the stop of a
    // call that is over its budget, so it never runs in a stopped call.
    matcher.charge();

    if (replacementType == LUA_TFUNCTION)
    {
        lua_pushvalue (L, 3);
        const int n = matcher.pushCaptures (s, e);
        lua_call (L, n, 1);
    }
    else
    {
        matcher.pushCapture (0, s, e);
        lua_gettable (L, 3);
    }

    if (! lua_toboolean (L, -1))
    {
        lua_pop (L, 1);
        lua_pushlstring (L, s, (std::size_t) (e - s));
    }
    else if (! lua_isstring (L, -1))
    {
        luaL_error (L, "invalid replacement value (a %s)", luaL_typename (L, -1));
    }
    luaL_addvalue (&out);
}

int gsub (lua_State* L)
{
    std::size_t subjectLength = 0, patternLength = 0;
    const char* subject = luaL_checklstring (L, 1, &subjectLength);
    const char* pattern = luaL_checklstring (L, 2, &patternLength);
    const int replacementType = lua_type (L, 3);
    luaL_argcheck (L,
                   replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                       replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                   3, "string/function/table expected");
    const lua_Integer maxReplacements = luaL_optinteger (L, 4, (lua_Integer) subjectLength + 1);

    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* body = pattern + (anchored ? 1 : 0);

    Matcher matcher (L, subject, subjectLength, pattern, patternLength);
    luaL_Buffer out;
    luaL_buffinit (L, &out);

    const char* s = subject;
    lua_Integer replacements = 0;
    while (replacements < maxReplacements)
    {
        const char* end = matcher.matchAt (s, body);
        if (end != nullptr)
        {
            ++replacements;
            const auto before = out.n;
            addReplacement (matcher, out, s, end, replacementType);
            matcher.count ((int) ((out.n - before) / (std::size_t) LuaSandbox::bytesPerInstruction));
        }

        if (end != nullptr && end > s)
            s = end;
        else if (s < matcher.subjectEnd)
            luaL_addchar (&out, *s++);
        else
            break;

        if (anchored)
            break;
    }

    luaL_addlstring (&out, s, (std::size_t) (matcher.subjectEnd - s));
    matcher.count ((int) ((std::size_t) (matcher.subjectEnd - s) / (std::size_t) LuaSandbox::bytesPerInstruction));
    matcher.charge();

    luaL_pushresult (&out);
    lua_pushinteger (L, replacements);
    return 2;
}
} // namespace

//==============================================================================
void LuaPatterns::install (lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"find", &find},
        {"match", &match},
        {"gmatch", &gmatch},
        {"gsub", &gsub},
    };

    const auto setIn = [L] (int table)
    {
        for (const auto& f : functions)
        {
            lua_pushcfunction (L, f.func);
            lua_setfield (L, table, f.name);
        }
    };

    lua_getglobal (L, LUA_STRLIBNAME);
    setIn (lua_gettop (L));

    // Strings index the string table itself; should their __index be another table, it gets them too.
    lua_pushliteral (L, "");
    if (lua_getmetatable (L, -1) != 0)
    {
        lua_getfield (L, -1, "__index");
        if (lua_type (L, -1) == LUA_TTABLE && ! lua_rawequal (L, -1, -4))
            setIn (lua_gettop (L));
        lua_pop (L, 2);
    }
    lua_pop (L, 2);
}
