#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <stdexcept>
#include <vector>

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

/** Runs the message loop until every message posted before the call (clicks, asynchronous values) has
    been delivered: the queue is first in, first out, so a marker posted now arrives after them. */
inline bool runPendingMessages (int timeLimitMs = 30000)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessageLoopUntil ([delivered] { return *delivered; }, timeLimitMs);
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

/** Every component below root (at any depth) that is a T, parents before their children, in child order. */
template <typename T>
std::vector<T*> findControls (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.push_back (match);
        for (auto* inner : findControls<T> (*child))
            found.push_back (inner);
    }
    return found;
}

/** Every component below root (at any depth) whose component id is id and that is a T, in the order of
    findControls: the members of a row of like controls, such as tabs, that share one id. */
template <typename T>
std::vector<T*> findControls (juce::Component& root, const juce::StringRef id)
{
    std::vector<T*> found;
    for (auto* control : findControls<T> (root))
        if (control->getComponentID() == id)
            found.push_back (control);
    return found;
}

/** The control below root whose component id is id, as T, for a test that cannot go on without it: when
    there is none, the exception ends the test as a failure that names the id. */
template <typename T = juce::Component>
T& requireControl (juce::Component& root, const juce::String& id)
{
    if (auto* found = findControl<T> (root, id))
        return *found;
    throw std::runtime_error ("no control with the id \"" + id.toStdString() + "\"");
}
