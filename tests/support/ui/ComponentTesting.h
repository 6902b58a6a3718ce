#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <stdexcept>

/** The component painted at its size with its children, as it would show on screen. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Runs the message loop for a while, so clicks, async values and timers arrive. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until done() or the time limit; false when the limit came first. */
template <typename Done>
bool runMessageLoopUntil (Done&& done, int timeLimitMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        runMessageLoop (10);
    }
    return true;
}

/** Runs the message loop until every message posted before this call has been handled (a deferred
    deletion, an async update, a posted callback); false when the time limit came first. */
inline bool runPendingMessages (int timeLimitMs = 30000)
{
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return runMessageLoopUntil ([handled] { return *handled; }, timeLimitMs);
}

/** The first component below root (at any depth) whose component id is id, as T; null when there is none
    or it is of another type. The widget factories set the ids, so tests need no getters. */
template <typename T = juce::Component>
T* findControl (juce::Component& root, const juce::StringRef id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            if (auto* found = dynamic_cast<T*> (child))
                return found;
        if (auto* found = findControl<T> (*child, id))
            return found;
    }
    return nullptr;
}

/** As findControl, for a control the test cannot go on without: a missing one throws, which fails the
    test with the id in the message. */
template <typename T = juce::Component>
T& control (juce::Component& root, const juce::String& id)
{
    if (auto* found = findControl<T> (root, id))
        return *found;
    throw std::logic_error ("no control \"" + id.toStdString() + "\"");
}
