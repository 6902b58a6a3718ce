#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
class HelpRegistryTest : public ::testing::Test
{
protected:
    HelpRegistryTest() { registry.reset(); }
    ~HelpRegistryTest() override { registry.reset(); }

    HelpRegistry& registry = HelpRegistry::getInstance();
};

TEST_F (HelpRegistryTest, AnchorAndOwnerDefaultToTheTarget)
{
    juce::Component target, label, panel;
    registerHelp (3, &target);
    registerHelp (4, &target, &label, &panel);
    registerHelp (5, nullptr, &label, &panel); // no target: nothing to point at
    ASSERT_NE (registry.find (3), nullptr);
    EXPECT_EQ (registry.find (3)->anchor, &target);
    EXPECT_EQ (registry.find (3)->owner, &target);
    EXPECT_EQ (registry.find (4)->anchor, &label);
    EXPECT_EQ (registry.find (4)->owner, &panel);
    EXPECT_EQ (registry.find (5), nullptr);
    EXPECT_EQ (registry.getNumEntries(), 2);
}

TEST_F (HelpRegistryTest, TheLaterRegistrationWinsAndTheReplacedOneCannotEraseIt)
{
    auto first = std::make_unique<juce::Component>();
    juce::Component second;
    registerHelp (13, first.get());
    registerHelp (13, &second);
    ASSERT_NE (registry.find (13), nullptr);
    EXPECT_EQ (registry.find (13)->target, &second);
    EXPECT_EQ (registry.getNumEntries(), 1);

    first.reset(); // the replaced entry stopped listening to it
    ASSERT_NE (registry.find (13), nullptr);
    EXPECT_EQ (registry.find (13)->target, &second);
}

TEST_F (HelpRegistryTest, AnEntryGoesWhenAnyOfItsComponentsIsDeleted)
{
    for (int deleted = 0; deleted < 3; ++deleted)
    {
        std::unique_ptr<juce::Component> parts[3];
        for (auto& part : parts)
            part = std::make_unique<juce::Component>();
        juce::Component other;
        registerHelp (20, parts[0].get(), parts[1].get(), parts[2].get());
        registerHelp (21, &other, parts[1].get(), &other);
        parts[deleted].reset();
        EXPECT_EQ (registry.find (20), nullptr) << deleted;
        EXPECT_EQ (registry.find (21) == nullptr, deleted == 1) << deleted; // shares only the anchor
        registry.reset();
    }
}

TEST_F (HelpRegistryTest, UnregisterOwnerDropsOnlyThatOwnersPages)
{
    juce::Component page, other, button;
    registerHelp (3, &button, nullptr, &page);
    registerHelp (4, &button, nullptr, &other);
    registry.unregisterOwner (&page);
    EXPECT_EQ (registry.find (3), nullptr);
    EXPECT_NE (registry.find (4), nullptr);
}
} // namespace
