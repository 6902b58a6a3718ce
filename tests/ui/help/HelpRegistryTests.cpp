#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

TEST (HelpRegistry, RecordsPagesAndRequests)
{
    auto& registry = HelpRegistry::getInstance();
    registry.reset();
    juce::Component page, other, button;
    registerHelp (3, &button, "left", &page);
    registerHelp (4, &button, "top", &other);
    registerHelp (3, &other, "right", &page); // re-pointed, not doubled
    ASSERT_NE (registry.find (3), nullptr);
    EXPECT_EQ (registry.find (3)->target.getComponent(), &other);
    EXPECT_EQ (registry.find (3)->anchor, "right");

    registry.unregisterOwner (&page);
    EXPECT_EQ (registry.find (3), nullptr);
    EXPECT_NE (registry.find (4), nullptr);

    showHelpPages ({4, 1});
    showHelpPages ({});
    EXPECT_EQ (registry.getShownRequests(), (std::vector<std::vector<int>>{{4, 1}, {}}));
    registry.reset();
}
