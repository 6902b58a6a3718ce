#pragma once

#include <cstddef>

/** Fixed storage for the C++ exceptions that carry Lua errors, so that raising an error in a script
    allocates nothing on the audio thread.

    The scripts run on Lua built as C++: every error, one a script raises and one Lua raises for it
    (a stop included), is thrown as a C++ exception, and the C++ runtime takes each exception object
    from the heap. This file replaces the runtime's allocation of exception objects: while a Scope is
    open on a thread, an exception thrown on it takes one of numSlots fixed slots instead; anything
    else, and anything larger than a slot or thrown while every slot is taken, goes to the runtime as
    before. Unwinding, catching and destructors work as with any exception.

    @code
    {
        ScriptExceptionPool::Scope scope;
        lua_pcall (L, 0, 0, 0); // an error raised inside takes a slot, and gives it back when caught
    }
    @endcode
*/
class ScriptExceptionPool
{
public:
    /** Exceptions thrown on this thread while a Scope is open take slots. Scopes nest. */
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** Exceptions that can be alive at once in the pool (errors raised while others unwind, on any
        thread). */
    static constexpr int numSlots = 16;
    /** The bytes of one slot: the runtime's header and the thrown object. */
    static constexpr std::size_t slotBytes = 256;

    /** How many slots hold an exception now. */
    static int getNumSlotsInUse() noexcept;
};
