/*
 * Keeps one entry per help page id, naming the controls to light for it, and drops an entry as
 * soon as one of its components dies. registerHelp stores a HelpComponents, which listens to its
 * components from construction to destruction. When one of them is deleted, the entry detaches
 * itself and asks the registry to erase it, and the registry then reports the id through
 * helpTargetRemoved. The free functions forward to the single registry instance.
 */
#include "ui/help/HelpRegistry.h"

#include "ui/help/HelpComponent.h"

HelpComponents::HelpComponents (HelpRegistry& registryToUse, HelpPageId id, juce::Component* targetToUse,
                                juce::Component* anchorToUse, juce::Component* ownerToUse, juce::Component* panelToUse)
    : registry (&registryToUse)
    , pageId (id)
    , target (targetToUse)
    , anchor (anchorToUse != nullptr ? anchorToUse : targetToUse)
    , owner (ownerToUse != nullptr ? ownerToUse : targetToUse)
    , panel (panelToUse)
{
    // A listener is added once, however often it is named.
    for (auto* component : {target.getComponent(), anchor.getComponent(), owner.getComponent(), panel})
        if (component != nullptr)
            component->addComponentListener (this);
}

HelpComponents::~HelpComponents()
{
    // After componentBeingDeleted this finds four null pointers and does nothing, so both ways of
    // ending an entry can share it.
    stopListening();
}

void HelpComponents::stopListening()
{
    for (auto* component : {target.getComponent(), anchor.getComponent(), owner.getComponent(), panel})
        if (component != nullptr)
            component->removeComponentListener (this);
    // Clearing the pointers makes a second call harmless. It matters most for panel, a plain
    // pointer that does not turn null when its component dies.
    target = anchor = owner = nullptr;
    panel = nullptr;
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

void HelpRegistry::registerHelp (HelpPageId pageId, juce::Component* target, juce::Component* anchor,
                                 juce::Component* owner, juce::Component* panel)
{
    if (target == nullptr)
        return;
    // Panels register again on every layout: the same registration stays as it is.
    if (const auto* existing = find (pageId); existing != nullptr && existing->target == target &&
                                              existing->anchor == (anchor != nullptr ? anchor : target) &&
                                              existing->owner == (owner != nullptr ? owner : target) &&
                                              existing->panel == panel)
        return;
    // The replaced entry is deleted with its listeners, so it can neither leak nor outlive its successor.
    entries[pageId] = std::make_unique<HelpComponents> (*this, pageId, target, anchor, owner, panel);
}

// Panel must not be null, since null would match the entries registered without a panel. An entry
// registered without an owner holds its target there, so passing that target removes it too.
void HelpRegistry::unregisterOwner (juce::Component* panel)
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        const auto& entry = *it->second;
        it = (entry.panel == panel || entry.owner == panel) ? entries.erase (it) : std::next (it);
    }
}

const HelpComponents* HelpRegistry::find (HelpPageId pageId) const
{
    const auto found = entries.find (pageId);
    return found != entries.end() ? found->second.get() : nullptr;
}

void HelpRegistry::erase (HelpComponents& entry)
{
    const auto found = entries.find (entry.pageId);
    if (found == entries.end() || found->second.get() != &entry)
        return;
    // The id is copied first because erasing destroys entry. By the time helpTargetRemoved runs,
    // find already gives null for this id.
    const HelpPageId pageId = entry.pageId;
    entries.erase (found);
    helpTargetRemoved (pageId);
}

void HelpRegistry::reset()
{
    entries.clear();
    shownRequests.clear();
}

void registerHelp (HelpPageId pageId, juce::Component* target, juce::Component* anchor)
{
    HelpRegistry::getInstance().registerHelp (pageId, target, anchor);
}

void registerHelp (HelpPageId pageId, juce::Component* target, const juce::String&, juce::Component* panel)
{
    HelpRegistry::getInstance().registerHelp (pageId, target, nullptr, nullptr, panel);
}
