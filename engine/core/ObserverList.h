#pragma once

#include <juce_core/juce_core.h>

/** An ordered list of observer pointers (not owned) that can be told something while observers come
    and go inside their own callbacks.

    It iterates like juce::ListenerList: every observer that is in the list when a call starts and stays
    in it until the call ends is called exactly once per entry, whoever is added or removed meanwhile.
    An observer removed during a call is not called afterwards in that call; one added during a call is
    not called until the next call. Calls may nest (an observer may start another call from inside one),
    and the list may be deleted from inside a call, which then stops.

    Observers are called from the first entry to the last, in order of registration. add() appends
    without looking for duplicates, so an observer added twice is called twice; addIfNotAlreadyThere()
    keeps one entry per observer. remove() takes out every entry of an observer.

    @code
    ObserverList<MyObserver> observers;
    observers.add (&page);
    observers.call ([] (MyObserver& o) { o.somethingChanged(); }); // page may remove itself here
    @endcode

    A list is not locked: adding, removing and calling happen on one thread. call() itself allocates
    nothing; add() may grow the array.
*/
template <typename ObserverType>
class ObserverList
{
public:
    ObserverList() = default;

    ~ObserverList()
    {
        // Calls running further up the stack stop without touching the deleted list.
        for (auto* it = activeCalls; it != nullptr; it = it->outer)
            it->list = nullptr;
    }

    //==============================================================================
    /** Appends an entry, even when the observer is already in the list. A null pointer is ignored. */
    void add (ObserverType* observer)
    {
        if (observer != nullptr)
            observers.add (observer);
    }

    /** Appends an entry unless the observer is already in the list. A null pointer is ignored. */
    void addIfNotAlreadyThere (ObserverType* observer)
    {
        if (observer != nullptr)
            observers.addIfNotAlreadyThere (observer);
    }

    /** Removes every entry of an observer; calls in progress skip none of the others. */
    void remove (ObserverType* observer)
    {
        for (int i = observers.size(); --i >= 0;)
            if (observers.getUnchecked (i) == observer)
                removeEntry (i);
    }

    /** Removes every entry; calls in progress end after their current observer. */
    void clear()
    {
        observers.clear();
        for (auto* it = activeCalls; it != nullptr; it = it->outer)
            it->next = it->end = 0;
    }

    int size() const noexcept { return observers.size(); }
    bool isEmpty() const noexcept { return observers.isEmpty(); }
    bool contains (ObserverType* observer) const noexcept { return observers.contains (observer); }

    /** Calls fn (ObserverType&) for every entry that stays in the list, first to last. */
    template <typename Fn>
    void call (Fn&& fn)
    {
        Iteration it (*this);
        while (it.list != nullptr && it.next < it.end)
            fn (*observers.getUnchecked (it.next++));
    }

    /** Calls fn (ObserverType&) for every entry that stays in the list and for which
        shouldCall (const ObserverType&) is true, first to last. */
    template <typename Predicate, typename Fn>
    void callIf (Predicate&& shouldCall, Fn&& fn)
    {
        call (
            [&] (ObserverType& observer)
            {
                if (shouldCall (static_cast<const ObserverType&> (observer)))
                    fn (observer);
            });
    }

private:
    /** One call in progress: the next entry to call and the end of the entries it started with. Lives
        on the caller's stack, linked from the list so removals can shift it. */
    struct Iteration
    {
        explicit Iteration (ObserverList& owner) noexcept
            : list (&owner)
            , end (owner.observers.size())
            , outer (owner.activeCalls)
        {
            owner.activeCalls = this;
        }

        ~Iteration()
        {
            if (list != nullptr)
                list->activeCalls = outer;
        }

        ObserverList* list;
        int next = 0;
        int end;
        Iteration* outer;

        JUCE_DECLARE_NON_COPYABLE (Iteration)
    };

    void removeEntry (int index)
    {
        observers.remove (index);
        for (auto* it = activeCalls; it != nullptr; it = it->outer)
        {
            // Entries after the removed one move down by one: so must the positions that point past it.
            if (index < it->next)
                --it->next;
            if (index < it->end)
                --it->end;
        }
    }

    juce::Array<ObserverType*> observers;
    Iteration* activeCalls = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ObserverList)
};
