/*
 * Runs one Lua script in a sandbox and carries MIDI, tracked notes and control values between it
 * and the program. Construction registers the script's functions, runs its text and then stores
 * its callbacks in the registry; after that, events go through deliver, which sets the limits,
 * calls the function and gathers what it sends in callOutput. The functions a script calls find
 * their LuaAPI through an upvalue and rely on state set just before the call, such as
 * currentOutput, declaringControls and runningName. A sandbox stop sets stopped, after which
 * deliver refuses callbacks while globals stay reachable by raw access.
 */
#include "engine/plugins/scripting/LuaAPI.h"

#include "engine/files/FileSafety.h"
#include "engine/files/UnicodeText.h"
#include "engine/plugins/scripting/ScriptTime.h"
#include "engine/processors/Processor2.h"
#include "engine/queues/MidiBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Indexed by Callback, so the rows must keep the order of that enum. The flag selects the audio
// limits and the block share in deliver, and bars Include while the callback runs.
const LuaAPI::CallbackInfo LuaAPI::callbackInfo[LuaAPI::numCallbacks] = {
    {"OnStart", false}, {"OnEnd", false},    {"OnFrame", true},       {"OnNote", true},
    {"OnBend", true},   {"OnControl", true}, {"OnFileLoaded", false}, {"OnGenerateSound", true},
};

namespace
{
// The fields of a pooled note table, with the values a new one starts with.
const struct
{
    // fillNoteTable pairs its values with these rows by position. The static_assert there compares
    // the counts alone, so two swapped rows would still compile and fill the wrong fields.
    const char* key;
    lua_Number initial;
} noteFields[] = {
    {"channel", 1}, {"pitch", 0},    {"bend", 0},     {"velocity", 0},
    {"frames", 0},  {"duration", 0}, {"loudness", 0}, {"brightness", 0},
};

//==============================================================================
// Script arguments: non-numbers read as 0, fractions truncated, out-of-range values clamped first so
// that a huge or non-finite number cannot overflow the conversion.
template <typename Integer>
Integer readInteger (lua_State* L, int index) noexcept
{
    int isNumber = 0;
    const auto x = (double) lua_tonumberx (L, index, &isNumber);
    if (isNumber == 0 || std::isnan (x))
        return 0;

    // As a double, the largest 64-bit integer rounds up to 2^63, which the type cannot hold. The
    // comparison below therefore has to be >= and not >: an argument of exactly 2^63 is clamped
    // instead of reaching the cast. In range, 3.9 gives 3 and -3.9 gives -3.
    constexpr auto lowest = (double) std::numeric_limits<Integer>::lowest();
    constexpr auto highest = (double) std::numeric_limits<Integer>::max();
    if (x <= lowest)
        return std::numeric_limits<Integer>::lowest();
    if (x >= highest)
        return std::numeric_limits<Integer>::max();
    return (Integer) x;
}

// Text that Lua can convert counts as a number, so "2.5" gives 2.5 and a table gives 0. NaN and
// infinity pass through, and dealing with them is left to the caller.
double readNumber (lua_State* L, int index) noexcept
{
    return (double) lua_tonumberx (L, index, nullptr);
}

/** The text of argument index; raises "bad argument" unless it is a string or a number of at most
    LuaAPI::maxControlTextBytes: the program keeps a copy of every control's texts. */
std::string readName (lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring (L, index, &length);
    // The length is tested before the copy is made, so an oversized text is refused without being
    // duplicated.
    if (length > LuaAPI::maxControlTextBytes)
        luaL_argerror (L, index, lua_pushfstring (L, "longer than %d bytes", (int) LuaAPI::maxControlTextBytes));
    return std::string (text, length);
}

/** Pushes the global name; once the script is stopped it is read raw, so no script code runs. */
void pushGlobal (lua_State* L, const char* name, bool raw)
{
    // lua_getglobal honours a metatable on the globals table, so an __index function set by the
    // script could run here.
    if (! raw)
    {
        lua_getglobal (L, name);
        return;
    }
    // The stack goes from table, name to table, value; removing the table leaves the value alone
    // on top, just as lua_getglobal does, so callers need not know which way was taken.
    lua_pushglobaltable (L);
    lua_pushstring (L, name);
    lua_rawget (L, -2);
    lua_remove (L, -2);
}

/** Pops the value on top into the global name; raw once the script is stopped. */
void popIntoGlobal (lua_State* L, const char* name, bool raw)
{
    if (! raw)
    {
        lua_setglobal (L, name);
        return;
    }
    // lua_rawset wants table, key, value from the bottom up, but the value is already there. The
    // two inserts slide the new items beneath it: value, then table value, then table name value.
    // The last pop removes the table.
    lua_pushglobaltable (L);
    lua_insert (L, -2);
    lua_pushstring (L, name);
    lua_insert (L, -2);
    lua_rawset (L, -3);
    lua_pop (L, 1);
}

// Two 64-bit numbers can overflow only when they have the same sign, so the sign of b tells which
// end to stop at. A clock of 1000 plus the largest delay stays at the largest value; a wrapped sum
// would be negative, and moveDue would release the message at once.
std::int64_t saturatingAdd (std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow (a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::lowest();
    return sum;
}

/** A Lua string as text. Lua strings are bytes: one that is not valid UTF-8 would make a juce::String
    whose characters run past its end, and encoded surrogate halves pass JUCE's own check, so the text is
    made valid Unicode (UnicodeText::fromUtf8). */
juce::String textFromLua (const char* text, std::size_t length)
{
    return UnicodeText::fromUtf8 (text, length);
}

bool hasControlCharacter (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}
} // namespace

//==============================================================================
LuaAPI::LuaAPI (const juce::File& script, const juce::File& folderIn, juce::String& error)
    : sandbox (std::make_unique<LuaSandbox> (memoryLimitBytes))
    , folder (folderIn)
{
    // Reserved on construction so that gathering a callback's messages on the audio thread need
    // not allocate as long as they fit.
    callOutput.ensureSize (outputBufferBytes);

    // The early returns here leave callbacks null, and deliver then answers false for events, so
    // the caller falls back on its own handling.
    if (sandbox->getState() == nullptr)
    {
        error = "Lua could not start: not enough memory";
        return;
    }

    registerFunctions (error);
    if (error.isNotEmpty())
        return;

    // Under its path with every symbolic link followed, as Include resolves the files it is given.
    const auto resolvedScript = FileSafety::resolveInside (folder, script);
    // Entered before the script runs, so a file that includes the main script finds it listed
    // already. The plain path serves when the script cannot be resolved inside the folder.
    includedFiles.add ((resolvedScript != juce::File() ? resolvedScript : script).getFullPathName());

    juce::String text;
    if (! readScriptText (folder, script, text, error))
        return;

    // Callbacks are taken once, after the top-level code has had its chance to define them. A
    // function the script assigns to OnNote later on is not picked up.
    if (runScript (text, error))
        captureCallbacks (error);
}

LuaAPI::~LuaAPI()
{
    // The registry handles can be given back only while the Lua state exists, so this comes before
    // the sandbox goes.
    releaseCallbacks();
    sandbox.reset();
}

//==============================================================================
bool LuaAPI::runScript (const juce::String& text, juce::String& error)
{
    // Include gets here while a script is already running. Only the outermost run takes the name
    // "the script", clears the counters and turns a stop into a lasting one; an included file
    // shares the name and the message count of the call around it.
    const bool outermost = sandbox->getCallDepth() == 0;
    LuaSandbox::CallScope scope (*sandbox, messageCallInstructionLimit, messageCallTimeLimitMs);

    if (outermost)
    {
        runningName = "the script";
        eventsThisCall = 0;
        reportedFullOutput = reportedFullSchedule = false;
    }

    const int status = sandbox->protectedCall (
        [&text] (lua_State* L)
        {
            // Named by its own text, as luaL_loadstring names a chunk; text mode only.
            const char* utf8 = text.toRawUTF8();
            if (luaL_loadbufferx (L, utf8, std::strlen (utf8), utf8, "t") != LUA_OK)
                lua_error (L);
            lua_call (L, 0, LUA_MULTRET);
        });

    if (status == LUA_OK)
        return true;

    ScriptLine message;
    LuaSandbox::takeError (sandbox->getState(), message);

    const auto reason = sandbox->getStopReason();
    // In a nested run the stop is left to the outer call, which luaInclude reaches by raising it
    // again. Outermost, the description replaces Lua's own error text, so the user reads which
    // limit was passed.
    if (outermost && reason != LuaSandbox::StopReason::none)
    {
        describeStop (reason, message);
        stopped = true;
    }

    error = message.toString();
    return false;
}

void LuaAPI::addListener (Listener* listener)
{
    // Controls are announced while OnStart runs and are not kept here for later, so a listener
    // must be added before callOnStart to hear of them.
    listeners.add (listener);
}

//==============================================================================
void LuaAPI::registerFunctions (juce::String& error)
{
    static const luaL_Reg functions[] = {
        {"Print", &LuaAPI::luaPrint},
        {"Note", &LuaAPI::luaNote},
        {"Bend", &LuaAPI::luaBend},
        {"Control", &LuaAPI::luaControl},
        {"Harmonic", &LuaAPI::luaHarmonic},
        {"Text", &LuaAPI::luaText},
        {"Knob", &LuaAPI::luaKnob},
        {"List", &LuaAPI::luaList},
        {"File", &LuaAPI::luaFile},
        {"Include", &LuaAPI::luaInclude},
        // Lua's own print would write to the console, from the audio thread too; it queues a line instead.
        {"print", &LuaAPI::luaPrint},
    };

    LuaSandbox::CallScope scope (*sandbox, messageCallInstructionLimit);
    const int status = sandbox->protectedCall (
        [this] (lua_State* L)
        {
            for (const auto& f : functions)
            {
                // The object travels as the function's upvalue, which from reads back. Its address
                // must therefore hold for as long as the Lua state lives.
                lua_pushlightuserdata (L, this);
                lua_pushcclosure (L, f.func, 1);
                lua_setglobal (L, f.name);
            }
            // Noted before any of the script's code runs, so luaPrint can tell later whether the
            // script has put its own function in place of tostring.
            lua_getglobal (L, "tostring");
            luasOwnToString = lua_tocfunction (L, -1);
            lua_pop (L, 1);
        });

    if (status != LUA_OK)
    {
        ScriptLine message;
        LuaSandbox::takeError (sandbox->getState(), message);
        error = message.toString();
    }
}

void LuaAPI::captureCallbacks (juce::String& error)
{
    // Filled as a separate record and handed over only on success, so deliver does not meet a
    // half-filled set of handles.
    auto record = std::make_unique<Callbacks>();

    LuaSandbox::CallScope scope (*sandbox, messageCallInstructionLimit);
    const int status = sandbox->protectedCall (
        [&record] (lua_State* L)
        {
            // Raw reads: taking the callbacks runs none of the script's code.
            lua_pushglobaltable (L);
            for (int i = 0; i < numCallbacks; ++i)
            {
                lua_pushstring (L, callbackInfo[i].name);
                lua_rawget (L, -2);
                // The type has to be read first, because luaL_ref pops the value. A missing
                // callback stores nil, for which luaL_ref gives LUA_REFNIL; luaL_unref ignores
                // that handle, so releaseCallbacks needs no test. A stored function stays alive
                // even if the script clears its global.
                record->isFunction[i] = lua_type (L, -1) == LUA_TFUNCTION;
                record->functions[i] = luaL_ref (L, LUA_REGISTRYINDEX);
            }
            lua_pop (L, 1);

            // The tables are sized for exactly these fields while the script loads, and the
            // registry handle keeps each one alive between frames even when the script holds no
            // reference to it.
            for (auto& handle : record->noteTables)
            {
                lua_createtable (L, 0, (int) std::size (noteFields));
                for (const auto& field : noteFields)
                {
                    lua_pushnumber (L, field.initial);
                    lua_setfield (L, -2, field.key);
                }
                handle = luaL_ref (L, LUA_REGISTRYINDEX);
            }
        });

    if (status != LUA_OK)
    {
        ScriptLine message;
        LuaSandbox::takeError (sandbox->getState(), message);
        if (const auto reason = sandbox->getStopReason(); reason != LuaSandbox::StopReason::none)
            describeStop (reason, message);
        error = message.toString();
        return;
    }

    callbacks = std::move (record);
}

void LuaAPI::releaseCallbacks() noexcept
{
    if (callbacks == nullptr)
        return;

    LuaSandbox::CallScope scope (*sandbox, messageCallInstructionLimit);
    const int status = sandbox->protectedCall (
        [this] (lua_State* L)
        {
            for (const int handle : callbacks->functions)
                luaL_unref (L, LUA_REGISTRYINDEX, handle);
            for (const int handle : callbacks->noteTables)
                luaL_unref (L, LUA_REGISTRYINDEX, handle);
        });

    // The error is dropped unread: the caller is the destructor, which closes the state next.
    if (status != LUA_OK)
        lua_pop (sandbox->getState(), 1);

    callbacks.reset();
}

//==============================================================================
template <typename PushArguments, typename AfterCall>
bool LuaAPI::deliver (Callback which, juce::MidiBuffer* output, PushArguments&& pushArguments,
                      AfterCall&& afterCall) noexcept
{
    // Tested before any state changes, so an event without a callback enters no Lua code and uses
    // none of the block's share.
    if (callbacks == nullptr || ! callbacks->isFunction[which] || stopped)
        return false;

    const auto& info = callbackInfo[which];
    double timeLimitMs = info.processesMidi ? audioCallTimeLimitMs : messageCallTimeLimitMs;
    limitedByBlockShare = false;
    // The calls of one block draw on a single allowance. With a share of 2 ms and 1.5 ms used,
    // this call gets 0.5 ms if the fixed limit is longer than that. A share of 0, which beginBlock
    // sets for an unusable length, leaves the fixed limit alone in force.
    if (info.processesMidi && blockShareMs > 0.0 && blockShareMs - blockUsedMs < timeLimitMs)
    {
        // What the block's earlier calls left of it, on the thread's own clock: only a script that really
        // ran its share leaves the next call nothing, which then stops at its first look at the clock.
        timeLimitMs = std::max (blockShareMs - blockUsedMs, 0.001);
        limitedByBlockShare = true;
    }

    // The functions the script calls read this state: runningName goes into messages,
    // declaringControls lets Knob and the like act, and processingMidi makes Include refuse. All
    // of it must be in place before protectedCall.
    runningName = info.name;
    declaringControls = which == onStart;
    processingMidi = info.processesMidi;
    eventsThisCall = 0;
    reportedFullOutput = reportedFullSchedule = false;

    // Messages are gathered apart from the caller's buffer and copied over once the call has
    // succeeded. A script that sends two notes and then raises an error leaves output as it was.
    if (output != nullptr)
    {
        callOutput.clear();
        currentOutput = &callOutput;
    }

    ScriptLine message;
    bool failed = false;
    int status = LUA_OK;
    {
        LuaSandbox::CallScope scope (
            *sandbox, info.processesMidi ? audioCallInstructionLimit : messageCallInstructionLimit, timeLimitMs);
        status = sandbox->protectedCall (
            [&] (lua_State* L)
            {
                // Marks the stack top before the call, so afterCall can find a value that
                // pushArguments slipped in beneath the function.
                const int base = lua_gettop (L);
                lua_rawgeti (L, LUA_REGISTRYINDEX, callbacks->functions[which]);
                const int numArguments = pushArguments (L);

                if (lua_pcall (L, numArguments, 1, 0) != LUA_OK)
                {
                    // A stop goes on to the outer level; an ordinary error ends only this call.
                    LuaSandbox::raiseIfStopping (L);
                    LuaSandbox::takeError (L, message);
                    failed = true;
                    return;
                }

                afterCall (L, base);
            });
    }

    if (info.processesMidi)
    {
        // The scope has ended: the time includes the collector's step after the script. The share is drawn
        // on what the thread ran, never on time it spent preempted; the report of late blocks, which
        // stops nothing, sees the time with waits.
        ScriptTime::add (sandbox->getLastCallWallNs());
        // The factor turns nanoseconds into milliseconds: a run of 250000 ns adds 0.25, which the
        // next deliver in this block finds missing from its share.
        blockUsedMs += (double) sandbox->getLastCallNs() * 1.0e-6;
    }

    // Taken back after failures too. Reading a global can run the script's code through a
    // metatable, and with this state left over such code could still write into callOutput or
    // declare controls.
    currentOutput = nullptr;
    declaringControls = false;
    processingMidi = false;

    if (status != LUA_OK)
    {
        // Errors outside the script's own call (a refused allocation while building its arguments).
        LuaSandbox::takeError (sandbox->getState(), message);
        failed = true;
    }

    // A stop outranks an ordinary failure: it silences the script for good and prints its own
    // line, so the message taken above is not shown.
    if (const auto reason = sandbox->getStopReason(); reason != LuaSandbox::StopReason::none)
    {
        stopScript (reason);
        return false;
    }

    // A failing call sends nothing and counts as missing, so its MIDI passes on unchanged; a run of
    // failures (one per note, say) prints its first error only.
    if (failed)
    {
        if (! failing[which])
            pushPrintLine (message);
        failing[which] = true;
        return false;
    }
    // A success arms the report again, so the callback's next failure is printed. The flags are
    // kept per callback: a failing OnNote does not hide the first error of OnBend.
    failing[which] = false;

    if (output != nullptr)
        MidiBlock::appendAll (*output, callOutput);

    return true;
}

namespace
{
const auto nothingAfter = [] (lua_State*, int) {};
}

bool LuaAPI::callOnStart (double time, juce::String& description, juce::String& link)
{
    // The mutex is not taken, since the machine is not shared yet; printing takes it for itself.
    currentTime = time;

    return deliver (
        onStart, nullptr,
        [] (lua_State* L)
        {
            // info stays below the function, so it can be read once the call returns.
            lua_newtable (L);
            // The stack goes from function, info to info, function, info. lua_pcall consumes the
            // upper two and leaves its result, so the first copy is still at base + 1 for the code
            // below.
            lua_pushvalue (L, -1);
            lua_insert (L, -3);
            return 1;
        },
        [&description, &link] (lua_State* L, int base)
        {
            const int info = base + 1;
            const std::pair<const char*, juce::String*> fields[] = {{"description", &description}, {"link", &link}};
            for (const auto& field : fields)
            {
                // The script may have given info a metatable, in which case this read runs its
                // code. That is why the fields are read inside the protected call and under its
                // limits.
                lua_getfield (L, info, field.first);
                // A number is not taken as text here, and a missing field leaves the caller's
                // string unchanged.
                if (lua_type (L, -1) == LUA_TSTRING)
                {
                    std::size_t length = 0;
                    const char* text = lua_tolstring (L, -1, &length);
                    *field.second = textFromLua (text, length);
                }
                lua_pop (L, 1);
            }
        });
}

bool LuaAPI::callOnEnd (double time)
{
    currentTime = time;
    // No output is passed, so a Note, Bend or Control without a delay finds currentOutput null in
    // OnEnd and is dropped.
    return deliver (
        onEnd, nullptr, [] (lua_State*) { return 0; }, nothingAfter);
}

bool LuaAPI::callOnFrame (double time, float framePeriodMs, const NoteTracker& notes, juce::MidiBuffer& output) noexcept
{
    // The lock is re-entrant, so pushPrintLine can take it again on this thread while the script
    // runs.
    const juce::ScopedLock sl (mutex);
    currentTime = time;

    const bool hasFunction = deliver (
        onFrame, &output,
        [&] (lua_State* L)
        {
            // A new table every frame, so one the script kept from an earlier frame stays as it was; only
            // the note tables in it are pooled. Lua makes it in the script's own memory.
            const int count = std::min ((int) notes.notes.size(), notePoolSize);
            // Notes beyond notePoolSize are left out. Note k goes under key k + 1, because Lua
            // lists start at 1.
            lua_createtable (L, count, 0);
            for (int k = 0; k < count; ++k)
            {
                // Pool entry k belongs to the k-th note of the current frame and not to one note
                // over time. A script that keeps an entry may find another note's values in it
                // once the list changes.
                fillNoteTable (L, callbacks->noteTables[k], notes.notes[(std::size_t) k], framePeriodMs);
                lua_rawseti (L, -2, k + 1);
            }
            return 1;
        },
        nothingAfter);

    // Runs even when OnFrame is missing or failed, since other callbacks may have messages
    // waiting. It follows the call so that a stop, which empties the queue, takes effect first and
    // messages just scheduled can already be released.
    scheduled.moveDue (time, output);
    return hasFunction;
}

void LuaAPI::fillNoteTable (lua_State* L, int handle, const FrameNote& note, float framePeriodMs)
{
    // Rounded to the nearest whole number and held to 1 to 127: 63.5 gives 64, 127.6 rounds to 128
    // and gives 127, and 0.3 gives 1, because a velocity of 0 means a note-off to scripts.
    const double velocity = std::floor ((double) note.velocity + 0.5);
    // In the order of noteFields. The bend is the distance from the note's own pitch, so pitch 60
    // with a newest pitch of 60.25 gives 0.25; the duration is in milliseconds, so 10 frames of 5
    // ms give 50.
    const lua_Number values[] = {
        (lua_Number) note.channel,
        (lua_Number) note.pitch,
        (lua_Number) (note.newestPitch() - (float) note.pitch),
        (lua_Number) (velocity >= 128.0 ? 127.0 : (velocity <= 0.0 ? 1.0 : velocity)),
        (lua_Number) note.frames,
        (lua_Number) ((double) note.frames * (double) framePeriodMs),
        (lua_Number) note.loudness,
        (lua_Number) note.brightness,
    };
    static_assert (std::size (values) == std::size (noteFields));

    // The table is still on the stack when this method returns, where lua_rawseti in callOnFrame
    // takes it.
    lua_rawgeti (L, LUA_REGISTRYINDEX, handle);
    for (std::size_t i = 0; i < std::size (values); ++i)
    {
        // Raw sets of keys the table already has: no metamethod, no allocation.
        lua_pushstring (L, noteFields[i].key);
        lua_pushnumber (L, values[i]);
        lua_rawset (L, -3);
    }
}

namespace
{
/** Pushes the arguments of a callback that takes numbers only. */
auto pushNumbers (std::initializer_list<double> arguments)
{
    // Capturing an initializer_list copies the view and not the numbers, which live until the
    // caller's full expression ends. The closure must be used within that call, as deliver does,
    // and must not be stored.
    return [arguments] (lua_State* L)
    {
        for (const double a : arguments)
            lua_pushnumber (L, (lua_Number) a);
        return (int) arguments.size();
    };
}
} // namespace

bool LuaAPI::deliverEvent (Callback which, double time, juce::MidiBuffer& output,
                           std::initializer_list<double> arguments) noexcept
{
    const juce::ScopedLock sl (mutex);
    // Set under the lock, because send reads it to turn a delay into a due time.
    currentTime = time;
    return deliver (which, &output, pushNumbers (arguments), nothingAfter);
}

bool LuaAPI::deliverSound (double time, float* spectrum, std::initializer_list<double> arguments) noexcept
{
    currentTime = time;
    // Harmonic has no other way to reach the caller's array. Clearing the pointer afterwards makes
    // a later Harmonic, from OnNote for instance, return without touching memory the caller may
    // have given up.
    synthesisSpectrum = spectrum;
    const bool hasFunction = deliver (onGenerateSound, nullptr, pushNumbers (arguments), nothingAfter);
    synthesisSpectrum = nullptr;
    return hasFunction;
}

bool LuaAPI::callOnNote (double time, int channel, int pitch, int velocity, juce::MidiBuffer& output) noexcept
{
    return deliverEvent (onNote, time, output, {(double) channel, (double) pitch, (double) velocity});
}

bool LuaAPI::callOnBend (double time, int channel, double semitones, juce::MidiBuffer& output) noexcept
{
    return deliverEvent (onBend, time, output, {(double) channel, semitones});
}

bool LuaAPI::callOnControl (double time, int channel, int controller, int value, juce::MidiBuffer& output) noexcept
{
    return deliverEvent (onControl, time, output, {(double) channel, (double) controller, (double) value});
}

bool LuaAPI::callOnGenerateSound (double time, float* spectrum) noexcept
{
    return deliverSound (time, spectrum, {time});
}

bool LuaAPI::callOnGenerateSoundWithValue (double time, int value, float* spectrum) noexcept
{
    return deliverSound (time, spectrum, {time, (double) value});
}

bool LuaAPI::callOnFileLoaded (const juce::String& name, const juce::StringArray& lines)
{
    const juce::ScopedLock sl (mutex);

    // There is no time argument, so currentTime keeps its value and a delay given in OnFileLoaded
    // counts from the last call that carried a time.
    return deliver (
        onFileLoaded, nullptr,
        [&] (lua_State* L)
        {
            lua_pushstring (L, name.toRawUTF8());
            lua_createtable (L, lines.size(), 0);
            for (int i = 0; i < lines.size(); ++i)
            {
                const auto& line = lines[i];
                lua_pushlstring (L, line.toRawUTF8(), line.getNumBytesAsUTF8());
                lua_rawseti (L, -2, i + 1);
            }
            return 2;
        },
        nothingAfter);
}

//==============================================================================
template <typename Function>
void LuaAPI::runAccessor (Function&& fn) noexcept
{
    // A metatable on the globals can turn a plain read or write into script code, so the accessors
    // run under the limits of a message-thread callback. On an error a line is printed and the
    // getters keep their starting value. Callers hold the mutex.
    LuaSandbox::CallScope scope (*sandbox, messageCallInstructionLimit, messageCallTimeLimitMs);
    runningName = "a control's global";

    if (sandbox->protectedCall (fn) != LUA_OK)
    {
        ScriptLine message;
        LuaSandbox::takeError (sandbox->getState(), message);

        if (const auto reason = sandbox->getStopReason(); reason != LuaSandbox::StopReason::none)
            stopScript (reason);
        else
            pushPrintLine (message);
    }
}

double LuaAPI::getGlobalNumber (const juce::String& name)
{
    const juce::ScopedLock sl (mutex);
    // Remains 0 when the global is missing, holds another type or cannot be read. Text such as "5"
    // is not converted here, unlike the arguments of the script's functions.
    double result = 0.0;

    runAccessor (
        [&] (lua_State* L)
        {
            pushGlobal (L, name.toRawUTF8(), stopped);
            if (lua_type (L, -1) == LUA_TNUMBER)
                result = (double) lua_tonumber (L, -1);
        });

    return result;
}

juce::String LuaAPI::getGlobalText (const juce::String& name)
{
    const juce::ScopedLock sl (mutex);
    juce::String result;

    runAccessor (
        [&] (lua_State* L)
        {
            pushGlobal (L, name.toRawUTF8(), stopped);
            if (lua_type (L, -1) == LUA_TSTRING)
            {
                std::size_t length = 0;
                const char* text = lua_tolstring (L, -1, &length);
                result = textFromLua (text, length);
            }
        });

    return result;
}

void LuaAPI::setGlobalNumber (const juce::String& name, double value)
{
    const juce::ScopedLock sl (mutex);

    runAccessor (
        [&] (lua_State* L)
        {
            lua_pushnumber (L, (lua_Number) value);
            popIntoGlobal (L, name.toRawUTF8(), stopped);
        });
}

void LuaAPI::setGlobalText (const juce::String& name, const juce::String& text)
{
    const juce::ScopedLock sl (mutex);

    runAccessor (
        [&] (lua_State* L)
        {
            lua_pushlstring (L, text.toRawUTF8(), text.getNumBytesAsUTF8());
            popIntoGlobal (L, name.toRawUTF8(), stopped);
        });
}

//==============================================================================
double LuaAPI::shareOfBlock (double blockMs) noexcept
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // lengths.
    if (! (blockMs > 0.0) || ! std::isfinite (blockMs))
        return 0.0;
    // The proportional share has a floor for short blocks, and that floor is itself capped at a
    // third of the block: for a block of 3 ms it is at most 1 ms.
    return std::max (blockMs * blockShare, std::min (smallestBlockShareMs, blockMs / 3.0));
}

void LuaAPI::beginBlock (double blockMs) noexcept
{
    // An unusable length becomes 0, for which shareOfBlock gives 0 and deliver applies its fixed
    // limit. Clearing the used time is what opens a new allowance, so this has to run before the
    // block's events.
    const bool isBlock = blockMs > 0.0 && std::isfinite (blockMs);
    blockLengthMs = isBlock ? blockMs : 0.0;
    blockShareMs = shareOfBlock (blockLengthMs);
    blockUsedMs = 0.0;
}

//==============================================================================
void LuaAPI::pushPrintLine (const char* text, std::size_t length) noexcept
{
    ScriptLine line;
    line.assign (text, length);
    pushPrintLine (line);
}

void LuaAPI::pushPrintLine (const ScriptLine& line) noexcept
{
    // The reader takes the same lock, so dropping the oldest line never races with a read.
    const juce::ScopedLock sl (mutex);
    // push answers false when there is no room. Giving up the oldest line keeps the newest, such
    // as the report of why a script stopped.
    if (! printLines.push (line))
    {
        ScriptLine oldest;
        printLines.pop (oldest);
        printLines.push (line);
    }
}

void LuaAPI::addPrintLine (const char* utf8Text) noexcept
{
    pushPrintLine (utf8Text, utf8Text != nullptr ? std::strlen (utf8Text) : 0);
}

bool LuaAPI::popPrintLine (juce::String& out)
{
    ScriptLine line;
    {
        // The lock covers the pop alone. Turning the line into a juce::String allocates, and doing
        // that outside keeps the audio thread from waiting for it.
        const juce::ScopedLock sl (mutex);
        if (! printLines.pop (line))
            return false;
    }

    out = line.toString();
    return true;
}

void LuaAPI::describeStop (LuaSandbox::StopReason reason, ScriptLine& out) const noexcept
{
    // A fixed array, since a stop can happen in an audio callback, where building a juce::String
    // would allocate. snprintf cuts a text that is too long and still terminates it.
    char text[256];
    if (reason == LuaSandbox::StopReason::outOfMemory)
        std::snprintf (text, sizeof (text),
                       "Script stopped: %s needed more than %d MB of memory. MIDI now passes through unchanged.",
                       runningName, (int) (memoryLimitBytes / (1024 * 1024)));
    else if (reason == LuaSandbox::StopReason::tooManyWeakLinks)
        std::snprintf (text, sizeof (text),
                       "Script stopped: %s linked the entries of its tables with weak keys in chains too long for "
                       "the garbage collector to clear in time. MIDI now passes through unchanged.",
                       runningName);
    else if (reason == LuaSandbox::StopReason::tooMuchTime && limitedByBlockShare)
        std::snprintf (text, sizeof (text),
                       "Script stopped: %s went past its share of the audio block (%.3g ms of %.3g ms). MIDI now "
                       "passes through unchanged.",
                       runningName, blockShareMs, blockLengthMs);
    else if (reason == LuaSandbox::StopReason::tooMuchTime)
        std::snprintf (text, sizeof (text),
                       "Script stopped: %s ran for more than %g ms in one call. MIDI now passes through unchanged.",
                       runningName, sandbox->getTimeLimitMs());
    else
        std::snprintf (text, sizeof (text),
                       "Script stopped: %s ran for more than %lld Lua instructions in one call. MIDI now passes "
                       "through unchanged.",
                       runningName, (long long) sandbox->getInstructionBudget());
    out.assign (text, std::strlen (text));
}

void LuaAPI::stopScript (LuaSandbox::StopReason reason) noexcept
{
    ScriptLine line;
    describeStop (reason, line);
    // Nothing here sets this back, so a stopped script stays silent for the life of the object.
    stopped = true;
    // What the script meant to send later would start notes nothing ends any more.
    scheduled.clear();
    pushPrintLine (line);
}

//==============================================================================
LuaAPI& LuaAPI::from (lua_State* L) noexcept
{
    // Works only inside a function that registerFunctions installed, because the upvalue belongs
    // to the function now running on L.
    return *static_cast<LuaAPI*> (lua_touserdata (L, lua_upvalueindex (1)));
}

void LuaAPI::send (lua_State* L, const juce::MidiMessage& message, int delayArgument) noexcept
{
    // The presence of the argument decides, not its value. Note (1, 60, 100) joins this call's
    // output, while Note (1, 60, 100, 0) goes through the queue and leaves with a later moveDue;
    // an explicit nil also counts as a delay of 0.
    if (lua_gettop (L) >= delayArgument)
    {
        // The clock is rounded to whole milliseconds: a delay of 5 falls due at 105 when the time
        // is 100.3, and at 106 when it is 100.7. The bounds lie just inside the 64-bit limits of
        // about 9.22e18, so clock values beyond them are clamped before the cast.
        const auto now = std::floor (currentTime + 0.5);
        const auto base = now >= 9.0e18
                              ? std::numeric_limits<std::int64_t>::max()
                              : (now <= -9.0e18 ? std::numeric_limits<std::int64_t>::lowest() : (std::int64_t) now);
        // A negative delay gives a time already past, so that message leaves with the next
        // moveDue.
        if (scheduled.add (saturatingAdd (base, readInteger<std::int64_t> (L, delayArgument)), message))
            return;
        MidiBlock::countDropped (MidiBlock::DropPlace::machineDelay);
        // Each refused message is counted, but only the first in a call prints a line; deliver
        // clears the flag for the next call.
        if (! reportedFullSchedule)
        {
            reportedFullSchedule = true;
            char text[160];
            std::snprintf (text, sizeof (text), "Too many delayed messages are waiting (%d); %s dropped later ones.",
                           DelayedMidiQueue::capacity, runningName);
            pushPrintLine (text, std::strlen (text));
        }
        return;
    }

    // While the script loads, and in callbacks without an output such as OnStart, a message sent
    // at once has nowhere to go and is dropped without a report.
    if (currentOutput == nullptr)
        return;

    // Limits the messages sent at once. Delayed ones have returned above and are bounded by the
    // queue's capacity instead.
    if (eventsThisCall >= maxEventsPerCall)
    {
        MidiBlock::countDropped (MidiBlock::DropPlace::machineCall);
        if (! reportedFullOutput)
        {
            reportedFullOutput = true;
            char text[160];
            std::snprintf (text, sizeof (text), "%s sent more than %d messages in one call; the rest were dropped.",
                           runningName, maxEventsPerCall);
            pushPrintLine (text, std::strlen (text));
        }
        return;
    }

    ++eventsThisCall;
    MidiBlock::append (*currentOutput, message, 0);
}

int LuaAPI::luaPrint (lua_State* L)
{
    auto& api = from (L);
    // Counted before tostring is pushed, so the loop covers the arguments alone. Each pass pops
    // what it added, which leaves tostring on top for the next one.
    const int n = lua_gettop (L);

    ScriptLine line;
    line.clear();
    lua_getglobal (L, "tostring");
    // While tostring is Lua's own, what it does (luaL_tolstring, __tostring included) is done here without
    // a call for every argument: a machine that prints every event prints on the audio thread.
    const bool isLuasOwn = api.luasOwnToString != nullptr && lua_tocfunction (L, -1) == api.luasOwnToString;

    for (int i = 1; i <= n; ++i)
    {
        std::size_t length = 0;
        const char* text = nullptr;
        if (isLuasOwn)
        {
            text = luaL_tolstring (L, i, &length);
        }
        else
        {
            lua_pushvalue (L, -1);
            lua_pushvalue (L, i);
            lua_call (L, 1, 1);
            text = lua_tolstring (L, -1, &length);
        }
        // A replaced tostring can return something that is neither a string nor a number, which
        // lua_tolstring reports as null.
        if (text == nullptr)
            return luaL_error (L, "'tostring' must return a string to 'print'");

        if (i > 1)
            line.append (" ", 1);
        // Copied before the pop, since the collector may free the string once it has left the
        // stack.
        line.append (text, length);
        lua_pop (L, 1);
    }

    api.pushPrintLine (line);
    return 0;
}

int LuaAPI::luaNote (lua_State* L)
{
    if (lua_gettop (L) < 3)
        return 0;

    const int channel = readInteger<int> (L, 1);
    const int pitch = readInteger<int> (L, 2);
    // A wrong channel or pitch drops the note, because clamping it would play a different one. The
    // velocity is clamped instead: 200 becomes 127, and -5 becomes 0 and so a note-off. A
    // non-number channel reads as 0 and is refused here.
    if (channel < 1 || channel > 16 || pitch < 0 || pitch > 127)
        return 0;

    const int velocity = std::clamp (readInteger<int> (L, 3), 0, 127);
    // The last argument is where an optional delay would stand, one past those that Note requires;
    // Bend passes 3 because it requires two.
    from (L).send (L,
                   velocity == 0 ? juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0)
                                 : juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity),
                   4);
    return 0;
}

int LuaAPI::luaBend (lua_State* L)
{
    if (lua_gettop (L) < 2)
        return 0;

    const int channel = readInteger<int> (L, 1);
    if (channel < 1 || channel > 16)
        return 0;

    const double semitones = readNumber (L, 2);
    // NaN is replaced by 0 semitones before the conversion to a wheel value.
    const int value = Processor2::pitchWheelValueForSemitones (std::isnan (semitones) ? 0.0 : semitones);
    from (L).send (L, juce::MidiMessage::pitchWheel (channel, value), 3);
    return 0;
}

int LuaAPI::luaControl (lua_State* L)
{
    if (lua_gettop (L) < 3)
        return 0;

    const int channel = readInteger<int> (L, 1);
    const int controller = readInteger<int> (L, 2);
    if (channel < 1 || channel > 16 || controller < 0 || controller > 127)
        return 0;

    const int value = std::clamp (readInteger<int> (L, 3), 0, 127);
    from (L).send (L, juce::MidiMessage::controllerEvent (channel, controller, value), 4);
    return 0;
}

int LuaAPI::luaHarmonic (lua_State* L)
{
    if (lua_gettop (L) >= 3)
        addHarmonic (from (L).synthesisSpectrum, readNumber (L, 1), readNumber (L, 2), readNumber (L, 3));
    return 0;
}

// Hands the object out only when a control may be declared; on null the calling function does
// nothing, so Knob with a valid name has no effect in OnNote. textArgument is the position of the
// control's text: 2 for Text, 1 for the others.
LuaAPI* LuaAPI::declarer (lua_State* L, int textArgument)
{
    // The text is checked at any time, so a wrong name is an error wherever the call is made; the
    // control is declared only while OnStart runs.
    const int n = lua_gettop (L);
    if (n < 1)
        return nullptr;
    // The returned text is thrown away; the call is made for the error it raises.
    if (n >= textArgument)
        readName (L, textArgument);

    auto& api = from (L);
    return api.declaringControls ? &api : nullptr;
}

void LuaAPI::holdControl (lua_State* L, std::size_t textBytes)
{
    // Callers come here before they tell the listeners, so a control beyond the limit is not
    // announced to any of them.
    if (numControls >= maxControls)
        luaL_error (L, "a MIDI Machine can declare at most %d controls", maxControls);

    // The copies the machine keeps count as the script's memory.
    constexpr std::size_t controlBytes = 128;
    // A fixed 128 bytes are added to the texts, so a Knob with a name of 20 bytes counts as 148.
    if (! sandbox->holdOutside (L, controlBytes + textBytes))
        LuaSandbox::raiseIfStopping (L);
    ++numControls;
}

int LuaAPI::luaText (lua_State* L)
{
    if (auto* api = declarer (L, 2))
    {
        // Text takes its group first and the text second, the reverse of the other controls. With
        // the group alone it declares an empty text.
        const int group = readInteger<int> (L, 1);
        const auto text = lua_gettop (L) >= 2 ? readName (L, 2) : std::string();
        api->holdControl (L, text.size());
        for (auto* listener : api->listeners)
            listener->addTextWidget (text, group);
    }
    return 0;
}

int LuaAPI::luaKnob (lua_State* L)
{
    if (auto* api = declarer (L, 1))
    {
        // Defaults depend on how many arguments were given, not on their values. Knob ("a") gets
        // group 0, the range 0 to 1 and a step of 0.01, but a nil in the place of the maximum
        // counts as given and reads as 0.
        const int n = lua_gettop (L);
        const auto name = readName (L, 1);
        const int group = n >= 2 ? readInteger<int> (L, 2) : 0;
        const double min = n >= 3 ? readNumber (L, 3) : 0.0;
        const double max = n >= 4 ? readNumber (L, 4) : 1.0;
        const double step = n >= 5 ? readNumber (L, 5) : 0.01;
        api->holdControl (L, name.size());
        for (auto* listener : api->listeners)
            listener->addKnob (name, min, max, step, group);
    }
    return 0;
}

int LuaAPI::luaList (lua_State* L)
{
    if (auto* api = declarer (L, 1))
    {
        const int n = lua_gettop (L);
        const auto name = readName (L, 1);
        const int group = n >= 2 ? readInteger<int> (L, 2) : 0;

        // The items start at the third argument. Testing their number first refuses an oversized
        // list before any text is copied; with a name alone n - 2 is -1 and the loop below does
        // not run.
        if (n - 2 > maxListItems)
            return luaL_error (L, "a List can have at most %d items", maxListItems);

        std::vector<std::string> items;
        std::size_t textBytes = name.size();
        for (int i = 3; i <= n; ++i)
        {
            // Numbers are taken as text. Any other type becomes "?" instead of being skipped, so
            // the items after it keep their positions.
            items.push_back (lua_isstring (L, i) ? readName (L, i) : std::string ("?"));
            // The string object is counted along with its bytes, so a long list of empty items
            // still uses up the script's memory allowance.
            textBytes += items.back().size() + sizeof (std::string);
        }

        api->holdControl (L, textBytes);
        for (auto* listener : api->listeners)
            listener->addList (name, group, items);
    }
    return 0;
}

int LuaAPI::luaFile (lua_State* L)
{
    if (auto* api = declarer (L, 1))
    {
        const auto name = readName (L, 1);
        const int group = lua_gettop (L) >= 2 ? readInteger<int> (L, 2) : 0;
        api->holdControl (L, name.size());
        for (auto* listener : api->listeners)
            listener->addFileWidget (name, group);
    }
    return 0;
}

int LuaAPI::luaInclude (lua_State* L)
{
    if (lua_gettop (L) < 1)
        return 0;

    auto& api = from (L);
    std::size_t length = 0;
    const char* rawPath = luaL_checklstring (L, 1, &length);

    // Reading a file would stall the audio thread.
    if (api.processingMidi)
        return luaL_error (L, "Include: files can only be included while the script loads or in OnStart");

    // A Lua string may hold a zero byte, at which C functions would cut it short. The path "a",
    // zero, "b" has length 3 but strlen gives 1, so the mismatch exposes it.
    if (std::strlen (rawPath) != length)
        return luaL_error (L, "Include: the path contains control characters");

    // Finding and reading a file is work the instruction count does not see.
    LuaSandbox::charge (L, includeInstructionCost);

    juce::File file;
    juce::String error, text;
    if (! resolveIncludePath (api.folder, textFromLua (rawPath, length), file, error))
        return luaL_error (L, "Include: %s", error.toRawUTF8());

    // Each file runs at most once in a load (the script itself counts as run), so a file that includes
    // itself, or a circle of files, ends.
    const auto key = file.getFullPathName(); // resolved, links followed
    if (api.includedFiles.contains (key))
        return 0;

    if (! readScriptText (api.folder, file, text, error))
        return luaL_error (L, "Include: %s", error.toRawUTF8());
    // Listed before the text runs; doing it afterwards would let a file that includes itself
    // recurse. A missing file reads as empty text and is listed as well, so a second Include of it
    // returns early.
    api.includedFiles.add (key);

    if (text.isEmpty())
        return 0;
    // Compiling takes time in proportion to the text and executes no Lua instructions, so the size
    // is charged before the text runs.
    LuaSandbox::chargeBytes (L, (std::int64_t) text.getNumBytesAsUTF8());

    // An error in the included text ends it silently; a stop goes on.
    juce::String ignored;
    api.runScript (text, ignored);
    LuaSandbox::raiseIfStopping (L);
    return 0;
}

//==============================================================================
void LuaAPI::addHarmonic (float* spectrum, double f, double a, double w) noexcept
{
    if (spectrum == nullptr || ! std::isfinite (f) || ! std::isfinite (a) || ! std::isfinite (w) || f <= 0.0 ||
        w <= 0.0)
        return;

    // Both values are fractions of 44100 Hz: d is the line's centre, c half the distance from f up
    // to the frequency w cents above it. For f = 441 and w = 100, d is 0.01 and c about 0.000297.
    const float c = (float) ((std::pow (2.0, w / 1200.0) - 1.0) * f) / 88200.0f;
    const float d = (float) (f / 44100.0);
    // A very small width can come out as 0 after rounding, and c is a divisor below.
    if (! std::isfinite (c) || c <= 0.0f)
        return;

    constexpr float binsPerUnit = 262144.0f;
    // The range reaches four times c to either side of the centre. In the example above the centre
    // is bin 2621.44 and the bounds are about 2310 and 2933.
    const float low = (d - 4.0f * c) * binsPerUnit;
    const float high = (d + 4.0f * c) * binsPerUnit;
    // The negated comparison also turns away NaN. A line that starts above the last bin adds
    // nothing.
    if (! (low < (float) spectrumSize) || ! std::isfinite (high))
        return;

    // Each bound is compared as a float before it is converted, so a negative low becomes 0 and a
    // very large high becomes spectrumSize without an overflowing cast.
    const int lo = low > 0.0f ? (int) low : 0;
    const int hi = high + 1.0f >= (float) spectrumSize ? spectrumSize : (int) high + 1;

    for (int i = lo; i < hi; ++i)
    {
        const float h = ((float) i * (1.0f / binsPerUnit) - d) / c;
        const float h2 = h * h;
        // This cuts the bell curve where h is about 3.84 and the exponential has fallen to about
        // 4e-7. That lies inside the four widths chosen for lo and hi, so the loop covers the bins
        // that count.
        if (h2 > 14.71280603f)
            continue;
        // Added to what is there, so lines from several Harmonic calls overlap. Dividing by c
        // keeps the area under a line the same for a given a: twice the width gives half the
        // height.
        spectrum[i] = (float) ((double) spectrum[i] + std::exp (-(double) h2) * a / (double) c);
    }
}

//==============================================================================
bool LuaAPI::resolveIncludePath (const juce::File& folder, const juce::String& path, juce::File& result,
                                 juce::String& error)
{
    const auto refuse = [&error] (const char* why)
    {
        error = why;
        return false;
    };

    // The tests on the path's text come before those that look at the disk, and the first one that
    // fails decides the message.
    if (path.isEmpty())
        return refuse ("the path is empty");
    if (hasControlCharacter (path))
        return refuse ("the path contains control characters");
    if (path.containsChar ('\\'))
        return refuse ("the path may only use '/' between folder names");
    if (juce::File::isAbsolutePath (path))
        return refuse ("the path must be relative to the MIDI Machine folder");

    // Every name between separators must be a real name: no empty, "." or ".." steps, nothing hidden.
    for (int start = 0;;)
    {
        // "lib/a.lua" gives the names "lib" and "a.lua". A doubled slash gives an empty name in
        // the middle and a trailing one an empty name at the end, so both are refused.
        const int end = path.indexOfChar (start, '/');
        const auto name = path.substring (start, end < 0 ? path.length() : end);
        if (! FileSafety::isSafeName (name))
            return refuse (name.isEmpty() || name == "." || name == ".."
                               ? "the path must stay inside the MIDI Machine folder"
                               : "the path must not name hidden files or folders");
        if (end < 0)
            break;
        start = end + 1;
    }

    if (! folder.isDirectory())
        return refuse ("the path cannot be resolved");
    // The names alone cannot show where a symbolic link leads, so the resolved file is tested
    // against the folder once more. luaInclude uses the resolved path as its key, which makes two
    // spellings through a link count as one file.
    result = FileSafety::resolveInside (folder, folder.getChildFile (path));
    if (result == juce::File())
        return refuse ("the path leads outside the MIDI Machine folder");
    return true;
}

bool LuaAPI::readControlFile (const juce::File& file, const juce::Array<juce::File>& userFolders,
                              juce::StringArray& lines, juce::String& error)
{
    // Cleared first, so that a failure leaves no lines of an earlier file behind.
    lines.clear();
    // The first folder that contains the file is kept and not merely tested for, because
    // readInside below is bound to that same folder.
    const auto* userFolder =
        std::find_if (userFolders.begin(), userFolders.end(),
                      [&] (const juce::File& f) { return FileSafety::resolveInside (f, file) != juce::File(); });
    if (userFolder == userFolders.end())
    {
        error = file.getFullPathName() + " is not inside the user's folders";
        return false;
    }

    juce::String text;
    // Any status other than ok is a failure here, a missing file included, whereas readScriptText
    // accepts a missing file as empty.
    if (FileSafety::readInside (*userFolder, file, (size_t) maxScriptFileBytes, text, error) !=
        FileSafety::ReadStatus::ok)
        return false;
    lines.addLines (text);
    return true;
}

bool LuaAPI::readScriptText (const juce::File& folder, const juce::File& file, juce::String& text, juce::String& error)
{
    switch (FileSafety::readInside (folder, file, (size_t) maxScriptFileBytes, text, error))
    {
    case FileSafety::ReadStatus::ok:
        return true;
    case FileSafety::ReadStatus::missing:
        // A missing script or included file runs as an empty one.
        error.clear();
        return true;
    // For the remaining statuses the text that readInside put into error is passed on to the
    // caller.
    default:
        return false;
    }
}
