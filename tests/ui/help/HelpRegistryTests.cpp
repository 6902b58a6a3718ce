/*
 * Checks the registry that links help pages to the components they explain: which component stands
 * in as anchor or owner, and when an entry disappears. Every test works on the one shared
 * HelpRegistry instance, so the fixture empties it before and after each test. Entries are made
 * through the free registerHelp or the registry's own method, then read back with find and
 * getNumEntries.
 */
#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
class HelpRegistryTest : public ::testing::Test
{
protected:
    // The registry member is bound before this body runs. The destructor's reset runs after the
    // test's local components are gone.
    HelpRegistryTest() { registry.reset(); }
    ~HelpRegistryTest() override { registry.reset(); }

    HelpRegistry& registry = HelpRegistry::getInstance();
};

TEST_F (HelpRegistryTest, AnchorAndOwnerDefaultToTheTarget)
{
    juce::Component target, label, panel;
    registerHelp (pluginInWorkstationHelp, &target);
    // Three distinct components show that neither anchor nor owner falls back to the target once
    // it is given.
    registry.registerHelp (standaloneWithBundledHostHelp, &target, &label, &panel);
    registerHelp (trackingIssuesHelp, nullptr, &label); // no target: nothing to point at
    ASSERT_NE (registry.find (pluginInWorkstationHelp), nullptr);
    EXPECT_EQ (registry.find (pluginInWorkstationHelp)->anchor.getComponent(), &target);
    EXPECT_EQ (registry.find (pluginInWorkstationHelp)->owner.getComponent(), &target);
    EXPECT_EQ (registry.find (standaloneWithBundledHostHelp)->anchor.getComponent(), &label);
    EXPECT_EQ (registry.find (standaloneWithBundledHostHelp)->owner.getComponent(), &panel);
    EXPECT_EQ (registry.find (trackingIssuesHelp), nullptr);
    EXPECT_EQ (registry.getNumEntries(), 2);
}

TEST_F (HelpRegistryTest, APanelsPagesGoWithThePanelWithoutLightingIt)
{
    juce::Component strip, view;
    // Two routes must empty the registry: deleting the panel, then unregistering it while it still
    // lives. The targets strip and view outlive both rounds, so only the panel can take the
    // entries away.
    for (bool deletePanel : {true, false})
    {
        auto panel = std::make_unique<juce::Component>();
        registerHelp (noteButtonsHelp, &strip, {}, panel.get());
        registerHelp (visualisationsHelp, &view, "bottom", panel.get());
        ASSERT_NE (registry.find (visualisationsHelp), nullptr);
        EXPECT_EQ (registry.find (visualisationsHelp)->target.getComponent(), &view);
        EXPECT_EQ (registry.find (visualisationsHelp)->anchor.getComponent(), &view);
        EXPECT_EQ (registry.find (visualisationsHelp)->owner.getComponent(), &view);
        EXPECT_EQ (registry.find (visualisationsHelp)->panel, panel.get());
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
    registerHelp (midiInputsHelp, first.get());
    registerHelp (midiInputsHelp, &second);
    ASSERT_NE (registry.find (midiInputsHelp), nullptr);
    EXPECT_EQ (registry.find (midiInputsHelp)->target.getComponent(), &second);
    EXPECT_EQ (registry.getNumEntries(), 1);

    first.reset(); // the replaced entry stopped listening to it
    ASSERT_NE (registry.find (midiInputsHelp), nullptr);
    EXPECT_EQ (registry.find (midiInputsHelp)->target.getComponent(), &second);
}

TEST_F (HelpRegistryTest, AnEntryGoesWhenAnyOfItsComponentsIsDeleted)
{
    for (int deleted = 0; deleted < 3; ++deleted)
    {
        std::unique_ptr<juce::Component> parts[3];
        for (auto& part : parts)
            part = std::make_unique<juce::Component>();
        juce::Component other;
        // Index 0 is the target, 1 the anchor and 2 the owner, so each round deletes a different
        // role.
        registry.registerHelp (tuningHelp, parts[0].get(), parts[1].get(), parts[2].get());
        registry.registerHelp (noteButtonsHelp, &other, parts[1].get(), &other);
        parts[deleted].reset();
        EXPECT_EQ (registry.find (tuningHelp), nullptr) << deleted;
        EXPECT_EQ (registry.find (noteButtonsHelp) == nullptr, deleted == 1) << deleted; // shares only the anchor
        // noteButtonsHelp survives rounds 0 and 2 and would otherwise still be registered when
        // other is destroyed.
        registry.reset();
    }
}

TEST_F (HelpRegistryTest, UnregisterOwnerDropsOnlyThatOwnersPages)
{
    juce::Component page, other, button;
    // Both entries share one button, so matching on the target rather than the component passed
    // last would drop both.
    registerHelp (pluginInWorkstationHelp, &button, {}, &page);
    registerHelp (standaloneWithBundledHostHelp, &button, {}, &other);
    registry.unregisterOwner (&page);
    EXPECT_EQ (registry.find (pluginInWorkstationHelp), nullptr);
    EXPECT_NE (registry.find (standaloneWithBundledHostHelp), nullptr);
}
} // namespace
