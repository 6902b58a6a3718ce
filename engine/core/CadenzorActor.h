#pragma once

#include "engine/processors/Processor2.h"

namespace juce
{
class Component;
}

/** A processor that the engine runs every block: the engine itself and each of its players.

    The engine keeps its actors in a fixed list built in its constructor and runs them in order; each
    block takes its own reference to an actor for the length of the block.
*/
class CadenzorActor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CadenzorActor>;

    ~CadenzorActor() override;

    /** A component the actor offers for an argument, or null; nothing in the program calls it. */
    virtual juce::Component* getSubComponent (void* argument) = 0;

protected:
    CadenzorActor() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CadenzorActor)
};
