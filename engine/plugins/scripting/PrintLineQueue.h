#pragma once

#include "engine/plugins/scripting/ScriptLine.h"

/** The waiting lines a MIDI Machine script printed or raised as errors, for the script editor to show.

    A ring of six slots of which at most five hold lines; pushing into a full queue drops the oldest
    line. It does no locking of its own: the owning binding holds its own mutex around every push and
    pop, so dropping the oldest line never races with a read on the message thread. Both sides copy
    into fixed slots, so a push from the audio thread never allocates.
*/
class PrintLineQueue
{
public:
    static constexpr int numSlots = 6;
    static constexpr int maxWaiting = numSlots - 1;

    //==============================================================================
    /** Queues one line (cut to ScriptLine::maxBytes), dropping the oldest when five are waiting. */
    void push (const char* utf8, std::size_t length) noexcept
    {
        if (count == maxWaiting)
        {
            first = (first + 1) % numSlots;
            --count;
        }

        slots[(first + count) % numSlots].assign (utf8, length);
        ++count;
    }

    void push (const ScriptLine& line) noexcept { push (line.bytes, (std::size_t)line.size); }

    /** Takes the oldest waiting line into out; false when none is waiting. */
    bool pop (ScriptLine& out) noexcept
    {
        if (count == 0)
            return false;

        const auto& slot = slots[first];
        out.assign (slot.bytes, (std::size_t)slot.size);
        first = (first + 1) % numSlots;
        --count;
        return true;
    }

    int getNumWaiting() const noexcept { return count; }

private:
    ScriptLine slots[numSlots];
    int first = 0;
    int count = 0;
};
