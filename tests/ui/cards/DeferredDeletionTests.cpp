// Closing a component from inside its own callback: it is detached at once and deleted only after the
// callback, or when its owner's list goes first.
#include "support/ui/ComponentTesting.h"
#include "ui/cards/DeferredDeletion.h"

#include <gtest/gtest.h>

namespace
{
/** Says when it goes, and can hand something further to the list from its destructor. */
struct Watched : juce::Component
{
    Watched (bool& goneFlag, DeferredDeletion* handOnTo = nullptr, std::unique_ptr<juce::Component> more = {})
        : gone (goneFlag)
        , list (handOnTo)
        , further (std::move (more))
    {
    }
    ~Watched() override
    {
        gone = true;
        if (list != nullptr)
            list->add (std::move (further));
    }
    bool& gone;
    DeferredDeletion* list;
    std::unique_ptr<juce::Component> further;
};

TEST (DeferredDeletion, DetachesAtOnceAndDeletesAfterTheCallback)
{
    juce::Component parent;
    bool firstGone = false, secondGone = false, looseGone = false;
    DeferredDeletion list;

    auto first = std::make_unique<Watched> (firstGone, &list, std::make_unique<Watched> (secondGone));
    parent.addAndMakeVisible (*first);
    auto loose = std::make_unique<Watched> (looseGone);
    parent.addAndMakeVisible (*loose);

    list.add (std::move (first));
    deleteAfterCallback (std::move (loose));
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    EXPECT_FALSE (firstGone || looseGone);

    // The first one's destructor hands on another, which goes on a later turn too.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return firstGone && secondGone && looseGone; }));
}

TEST (DeferredDeletion, AnOwnerThatGoesFirstTakesItsComponentsWithIt)
{
    bool gone = false;
    {
        DeferredDeletion list;
        list.add (std::make_unique<Watched> (gone));
    }
    EXPECT_TRUE (gone);
    // The pending turn finds the list gone and does nothing.
    EXPECT_TRUE (runPendingMessages());
}
} // namespace
