#include "ui/help/HelpRegistry.h"

#include <algorithm>

HelpRegistry& HelpRegistry::getInstance()
{
    static HelpRegistry registry;
    return registry;
}

void HelpRegistry::registerHelp (int pageId, juce::Component* target, const juce::String& anchor,
                                 juce::Component* owner)
{
    HelpRegistration entry{pageId, target, anchor, owner};
    for (auto& r : registrations)
        if (r.pageId == pageId)
        {
            r = entry;
            return;
        }
    registrations.push_back (entry);
}

void HelpRegistry::unregisterOwner (juce::Component* owner)
{
    registrations.erase (std::remove_if (registrations.begin(), registrations.end(),
                                         [owner] (const HelpRegistration& r) { return r.owner == owner; }),
                         registrations.end());
}

const HelpRegistration* HelpRegistry::find (int pageId) const
{
    for (auto& r : registrations)
        if (r.pageId == pageId)
            return &r;
    return nullptr;
}

void HelpRegistry::showHelpPages (std::initializer_list<int> pageIds)
{
    shownRequests.emplace_back (pageIds);
}

void HelpRegistry::showHelpPages (const std::vector<int>& pageIds)
{
    shownRequests.push_back (pageIds);
}

void HelpRegistry::reset()
{
    registrations.clear();
    shownRequests.clear();
}

void registerHelp (int pageId, juce::Component* target, const juce::String& anchor, juce::Component* owner)
{
    HelpRegistry::getInstance().registerHelp (pageId, target, anchor, owner);
}

void showHelpPages (std::initializer_list<int> pageIds)
{
    HelpRegistry::getInstance().showHelpPages (pageIds);
}

void showHelpPages (const std::vector<int>& pageIds)
{
    HelpRegistry::getInstance().showHelpPages (pageIds);
}
