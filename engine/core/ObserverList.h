#pragma once

#include <juce_core/juce_core.h>

#include <memory>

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

    A list is not locked: adding, removing and calling happen on one thread. call() allocates nothing
    unless calls nest more than four deep for the first time; add() may grow the array.
*/
template <typename ObserverType>
class ObserverList
{
public:
    ObserverList() { positions.ensureStorageAllocated (4); }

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
        for (int depth = 0; depth < numActiveCalls; ++depth)
            positions.getReference (depth) = {};
    }

    int size() const noexcept { return observers.size(); }
    bool isEmpty() const noexcept { return observers.isEmpty(); }
    bool contains (ObserverType* observer) const noexcept { return observers.contains (observer); }

    /** Calls fn (ObserverType&) for every entry that stays in the list, first to last. */
    template <typename Fn>
    void call (Fn&& fn)
    {
        const ActiveCall active (*this);
        for (;;)
        {
            auto& position = positions.getReference (active.depth);
            if (position.next >= position.end)
                return;
            fn (*observers.getUnchecked (position.next++));
            if (active.isListDeleted())
                return;
        }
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
    /** Where a call in progress stands: the next entry to call and the end of the entries it started with. */
    struct Position
    {
        int next = 0, end = 0;
    };

    /** Registers a call at the next nesting depth for its length. It keeps only an index into the list
        and a weak token, so a list deleted by an observer is noticed without being touched. */
    struct ActiveCall
    {
        explicit ActiveCall (ObserverList& owner)
            : list (owner)
            , listAlive (owner.aliveToken)
            , depth (owner.numActiveCalls++)
        {
            // Grows only the first time calls nest deeper than ever before.
            if (list.positions.size() <= depth)
                list.positions.resize (depth + 1);
            list.positions.getReference (depth) = {0, list.observers.size()};
        }

        ~ActiveCall()
        {
            if (! isListDeleted())
                --list.numActiveCalls;
        }

        bool isListDeleted() const noexcept { return listAlive.expired(); }

        ObserverList& list;
        const std::weak_ptr<const bool> listAlive;
        const int depth;

        JUCE_DECLARE_NON_COPYABLE (ActiveCall)
    };

    void removeEntry (int index)
    {
        observers.remove (index);
        for (int depth = 0; depth < numActiveCalls; ++depth)
        {
            // Entries after the removed one move down by one: so must the positions that point past it.
            auto& position = positions.getReference (depth);
            if (index < position.next)
                --position.next;
            if (index < position.end)
                --position.end;
        }
    }

    juce::Array<ObserverType*> observers;
    juce::Array<Position> positions; // one per call in progress, outermost first
    int numActiveCalls = 0;
    const std::shared_ptr<const bool> aliveToken = std::make_shared<const bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ObserverList)
};
