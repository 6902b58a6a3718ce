#pragma once

#include "ui/help/HelpPageId.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class HelpRegistry;
class ResourceArchive;

/** One registration of the help registry: the control a help page is about (target) and two more
    components lit together with it (anchor, for example the row's title label, and owner); anchor and owner
    are the target when none was given. The panel that registered it, when given, is not lit: the page
    simply goes with it. None of them is owned.

    The entry listens to all of them; when one is deleted the entry takes itself out of the registry, so a
    deleted control is never highlighted. */
class HelpComponents : private juce::ComponentListener
{
public:
    HelpComponents (HelpRegistry& registry, HelpPageId pageId, juce::Component* target, juce::Component* anchor,
                    juce::Component* owner, juce::Component* panel);
    ~HelpComponents() override;

    HelpRegistry* registry;
    HelpPageId pageId;
    juce::Component::SafePointer<juce::Component> target, anchor, owner;
    /** The panel that registered the page, or null. */
    juce::Component* panel;

private:
    void componentBeingDeleted (juce::Component& component) override;
    void stopListening();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpComponents)
};

//==============================================================================
/** Which control illustrates which help page: one entry per page id, the latest registration winning.
    Pages register their controls after creating them; the entries go by themselves when a control is
    deleted. The interactive help looks its pages up here.
    @code
    registerHelp (patchHelp, patchBox.get(), patchLabel.get(), this);
    @endcode
    Message thread only. */
class HelpRegistry
{
public:
    static HelpRegistry& getInstance();

    /** Points the help page pageId at target (with anchor and owner lit beside it, and the page going with
        panel when one is given); a null target registers nothing. An earlier entry of the same id is
        deleted. */
    void registerHelp (HelpPageId pageId, juce::Component* target, juce::Component* anchor = nullptr,
                       juce::Component* owner = nullptr, juce::Component* panel = nullptr);
    /** Drops every entry that panel registered (or whose owner it is); panels may call it as they go. */
    void unregisterOwner (juce::Component* panel);
    /** The entry of pageId, or null. */
    const HelpComponents* find (HelpPageId pageId) const;
    /** The number of registered page ids. */
    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** Takes entry out of the registry and deletes it, when it is the one stored under its id; an entry no
        longer stored there is left alone, so it can never erase its successor. */
    void erase (HelpComponents& entry);

    //==============================================================================
    /** Remembers a list of pages that was asked to be shown. */
    void recordRequest (const std::vector<HelpPageId>& pageIds) { shownRequests.push_back (pageIds); }
    /** Every list of pages asked for (non-empty or not), oldest first. */
    const std::vector<std::vector<HelpPageId>>& getShownRequests() const noexcept { return shownRequests; }

    /** Forgets every entry and request (for tests). */
    void reset();

private:
    HelpRegistry() = default;

    std::map<HelpPageId, std::unique_ptr<HelpComponents>> entries;
    std::vector<std::vector<HelpPageId>> shownRequests;
};

/** HelpRegistry::getInstance().registerHelp: the page pageId explains target, lit with anchor (the target
    when null). */
void registerHelp (HelpPageId pageId, juce::Component* target, juce::Component* anchor = nullptr);
/** The panels' form: the page explains target and goes when panel goes. The side word a panel may give
    ("bottom") does not place the card, which goes wherever it fits. */
void registerHelp (HelpPageId pageId, juce::Component* target, const juce::String& side, juce::Component* panel);

/** Opens the interactive help on pageIds, in order, over the content of the window that owner lies in,
    closing the help that was open. An empty list opens nothing and leaves an open help as it is; so does an
    owner that lies in no window (a panel on its own has nothing to lie over). The request is remembered by
    the registry either way. */
void showHelpPages (ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                    const std::vector<HelpPageId>& pageIds);
/** The same over the window of the first listed page that is registered, with that window's archive (its
    content being a KVComponent); nothing opens when no listed page is registered. */
void showHelpPages (const std::vector<HelpPageId>& pageIds);
