#include "ui/help/HelpRegistry.h"

#include "ui/help/HelpComponent.h"

HelpComponents::HelpComponents (HelpRegistry& registryToUse, int id, juce::Component* targetToUse,
                                juce::Component* anchorToUse, juce::Component* ownerToUse)
    : registry (&registryToUse)
    , pageId (id)
    , target (targetToUse)
    , anchor (anchorToUse != nullptr ? anchorToUse : targetToUse)
    , owner (ownerToUse != nullptr ? ownerToUse : targetToUse)
{
    for (auto* component : {target, anchor, owner})
        component->addComponentListener (this); // a listener is added once, however often it is named
}

HelpComponents::~HelpComponents()
{
    stopListening();
}

void HelpComponents::stopListening()
{
    for (auto* component : {target, anchor, owner})
        if (component != nullptr)
            component->removeComponentListener (this);
    target = anchor = owner = nullptr;
}

void HelpComponents::componentBeingDeleted (juce::Component&)
{
    // The dying component drops its listeners by itself; removing this one from it as well is harmless.
    stopListening();
    registry->erase (*this); // deletes this
}

//==============================================================================
HelpRegistry& HelpRegistry::getInstance()
{
    static HelpRegistry registry;
    return registry;
}

void HelpRegistry::registerHelp (int pageId, juce::Component* target, juce::Component* anchor, juce::Component* owner)
{
    if (target == nullptr)
        return;
    // The replaced entry is deleted with its listeners, so it can neither leak nor outlive its successor.
    entries[pageId] = std::make_unique<HelpComponents> (*this, pageId, target, anchor, owner);
}

void HelpRegistry::unregisterOwner (juce::Component* owner)
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second->owner == owner ? entries.erase (it) : std::next (it);
}

const HelpComponents* HelpRegistry::find (int pageId) const
{
    const auto found = entries.find (pageId);
    return found != entries.end() ? found->second.get() : nullptr;
}

void HelpRegistry::erase (HelpComponents& entry)
{
    const auto found = entries.find (entry.pageId);
    if (found == entries.end() || found->second.get() != &entry)
        return;
    const int pageId = entry.pageId;
    entries.erase (found);
    helpTargetRemoved (pageId);
}

void HelpRegistry::reset()
{
    entries.clear();
    shownRequests.clear();
}

void registerHelp (int pageId, juce::Component* target, juce::Component* anchor, juce::Component* owner)
{
    HelpRegistry::getInstance().registerHelp (pageId, target, anchor, owner);
}
