#pragma once

#include "engine/queues/LockFreeFifo.h"

/** Lets the audio thread give up references to shared objects without ever destroying one there.

    The audio thread calls release for a reference it holds. When that was not the last reference the
    count simply drops; when it was, the object is queued instead of deleted, and the message thread
    deletes it at its next releasePending. Processors, recognisers and devices can then run their
    teardown (script shutdown, thread joins, plug-in unloading) where blocking is allowed.

    @code
    object->incReferenceCount();                   // audio thread, at the start of a block
    ...
    releaseQueue.release (object);                 // audio thread, at the end of the block
    releaseQueue.releasePending();                 // message thread, from a timer or an update
    @endcode

    One thread releases and one thread deletes.
*/
class ReleaseQueue
{
public:
    ReleaseQueue() = default;
    /** Deletes whatever is still waiting; the audio thread must be done with the queue. */
    ~ReleaseQueue();

    /** Drops one reference to object; a last reference is queued for the message thread. Audio thread. */
    void release (juce::ReferenceCountedObject* object) noexcept;

    /** Deletes every object queued so far; returns how many. Message thread. */
    int releasePending();

    /** The number of objects waiting to be deleted. */
    int getNumPending() const noexcept { return queue.getNumReady(); }

private:
    // At most the few processors of one block wait between two passes of the message thread.
    LockFreeFifo<juce::ReferenceCountedObject*, 64> queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseQueue)
};
