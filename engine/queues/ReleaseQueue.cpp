#include "engine/queues/ReleaseQueue.h"

namespace
{
// An object whose count reached 0 is deleted by taking a reference again and dropping it, which is the
// only way to reach its protected destructor from outside.
void destroy (juce::ReferenceCountedObject* object)
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> last (object);
}
} // namespace

ReleaseQueue::~ReleaseQueue()
{
    releasePending();
}

void ReleaseQueue::release (juce::ReferenceCountedObject* object) noexcept
{
    if (object == nullptr || ! object->decReferenceCountWithoutDeleting())
        return;

    // A full queue would mean the message thread stopped emptying it while the audio thread kept
    // dropping last references; deleting here is then the only way not to leak.
    if (! queue.push (object))
    {
        jassertfalse;
        destroy (object);
    }
}

int ReleaseQueue::releasePending()
{
    int count = 0;
    juce::ReferenceCountedObject* object = nullptr;
    while (queue.pop (object))
    {
        destroy (object);
        ++count;
    }
    return count;
}
