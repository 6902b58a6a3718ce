#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Deletes components after the callback that asked for it has returned: a card, page or help window
    may ask to be closed from inside its own button handler.

    A component handed over is taken off its parent and hidden at once; it is deleted on a later turn of
    the message loop, or when the list goes, whichever comes first (an owner whose children point back at
    it keeps a list, so none of them outlives it). deleteAfterCallback does the same without an owner.
    @code
    DeferredDeletion retired;                 // a member of the owner
    retired.add (std::move (page));           // from inside the page's own click
    @endcode
    Message thread only.
*/
class DeferredDeletion
{
public:
    DeferredDeletion() = default;
    /** Deletes what is still waiting. */
    ~DeferredDeletion() { deleteNow(); }

    /** Detaches and hides component and deletes it after the current callback. */
    void add (std::unique_ptr<juce::Component> component)
    {
        if (component == nullptr)
            return;
        detach (*component);
        waiting.push_back (std::move (component));

        juce::MessageManager::callAsync (
            [alive = std::weak_ptr<DeferredDeletion*> (self)]
            {
                if (const auto list = alive.lock())
                    (*list)->deleteNow();
            });
    }

    /** Deletes everything waiting now (a destructor that hands over something further is safe). */
    void deleteNow()
    {
        auto dying = std::move (waiting);
        waiting.clear();
        dying.clear();
    }

    /** Takes component off its parent and hides it. */
    static void detach (juce::Component& component)
    {
        component.setVisible (false);
        if (auto* parent = component.getParentComponent())
            parent->removeChildComponent (&component);
    }

private:
    std::vector<std::unique_ptr<juce::Component>> waiting;
    std::shared_ptr<DeferredDeletion*> self = std::make_shared<DeferredDeletion*> (this);

    JUCE_DECLARE_NON_COPYABLE (DeferredDeletion)
};

/** Detaches component at once and deletes it on a later turn of the message loop, after the callback that
    asked has returned (it may be the component's own). */
inline void deleteAfterCallback (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    DeferredDeletion::detach (*component);
    std::shared_ptr<juce::Component> held (std::move (component));
    juce::MessageManager::callAsync ([held]() mutable { held.reset(); });
}
