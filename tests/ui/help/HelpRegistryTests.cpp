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
    registry.registerHelp (4, &target, &label, &panel);
    registerHelp (5, nullptr, &label); // no target: nothing to point at
    ASSERT_NE (registry.find (3), nullptr);
    EXPECT_EQ (registry.find (3)->anchor.getComponent(), &target);
    EXPECT_EQ (registry.find (3)->owner.getComponent(), &target);
    EXPECT_EQ (registry.find (4)->anchor.getComponent(), &label);
    EXPECT_EQ (registry.find (4)->owner.getComponent(), &panel);
    EXPECT_EQ (registry.find (5), nullptr);
    EXPECT_EQ (registry.getNumEntries(), 2);
}

TEST_F (HelpRegistryTest, APanelsPagesGoWithThePanelWithoutLightingIt)
{
    juce::Component strip, view;
    for (bool deletePanel : {true, false})
    {
        auto panel = std::make_unique<juce::Component>();
        registerHelp (21, &strip, {}, panel.get());
        registerHelp (22, &view, "bottom", panel.get());
        ASSERT_NE (registry.find (22), nullptr);
        EXPECT_EQ (registry.find (22)->target.getComponent(), &view);
        EXPECT_EQ (registry.find (22)->anchor.getComponent(), &view);
        EXPECT_EQ (registry.find (22)->owner.getComponent(), &view);
        EXPECT_EQ (registry.find (22)->panel, panel.get());
        if (deletePanel)
            panel.reset();
        else
            registry.unregisterOwner (panel.get());
        EXPECT_EQ (registry.getNumEntries(), 0) << deletePanel;
    }
}

TEST_F (HelpRegistryTest, TheLaterRegistrationWinsAndTheReplacedOneCannotEraseIt)
{
    auto first = std::make_unique<juce::Component>();
    juce::Component second;
    registerHelp (13, first.get());
    registerHelp (13, &second);
    ASSERT_NE (registry.find (13), nullptr);
    EXPECT_EQ (registry.find (13)->target.getComponent(), &second);
    EXPECT_EQ (registry.getNumEntries(), 1);

    first.reset(); // the replaced entry stopped listening to it
    ASSERT_NE (registry.find (13), nullptr);
    EXPECT_EQ (registry.find (13)->target.getComponent(), &second);
}

TEST_F (HelpRegistryTest, AnEntryGoesWhenAnyOfItsComponentsIsDeleted)
{
    for (int deleted = 0; deleted < 3; ++deleted)
    {
        std::unique_ptr<juce::Component> parts[3];
        for (auto& part : parts)
            part = std::make_unique<juce::Component>();
        juce::Component other;
        registry.registerHelp (20, parts[0].get(), parts[1].get(), parts[2].get());
        registry.registerHelp (21, &other, parts[1].get(), &other);
        parts[deleted].reset();
        EXPECT_EQ (registry.find (20), nullptr) << deleted;
        EXPECT_EQ (registry.find (21) == nullptr, deleted == 1) << deleted; // shares only the anchor
        registry.reset();
    }
}

TEST_F (HelpRegistryTest, UnregisterOwnerDropsOnlyThatOwnersPages)
{
    juce::Component page, other, button;
    registerHelp (3, &button, {}, &page);
    registerHelp (4, &button, {}, &other);
    registry.unregisterOwner (&page);
    EXPECT_EQ (registry.find (3), nullptr);
    EXPECT_NE (registry.find (4), nullptr);
}
} // namespace
