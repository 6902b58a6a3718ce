#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class HelpRegistry;
class ResourceArchive;

/** One registration of the help registry: the control a help page is about (target) and two more
    components lit together with it (anchor, for example the row's title label, and owner). Anchor and
    owner are the target when none was given. None of them is owned.

    The entry listens to all three; when one of them is deleted the entry takes itself out of the
    registry, so a deleted control is never highlighted. */
class HelpComponents : private juce::ComponentListener
{
public:
    HelpComponents (HelpRegistry& registry, int pageId, juce::Component* target, juce::Component* anchor,
                    juce::Component* owner);
    ~HelpComponents() override;

    HelpRegistry* registry;
    int pageId;
    juce::Component* target;
    juce::Component* anchor;
    juce::Component* owner;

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
    registerHelp (23, patchBox.get(), patchLabel.get(), this);
    @endcode
    Message thread only. */
class HelpRegistry
{
public:
    static HelpRegistry& getInstance();

    /** Points the help page pageId at target (with anchor and owner lit beside it); a null target registers
        nothing. An earlier entry of the same id is deleted. */
    void registerHelp (int pageId, juce::Component* target, juce::Component* anchor = nullptr,
                       juce::Component* owner = nullptr);
    /** Drops every entry whose owner is owner. */
    void unregisterOwner (juce::Component* owner);
    /** The entry of pageId, or null. */
    const HelpComponents* find (int pageId) const;
    /** The number of registered page ids. */
    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** Takes entry out of the registry and deletes it, when it is the one stored under its id; an entry no
        longer stored there is left alone, so it can never erase its successor. */
    void erase (HelpComponents& entry);

    //==============================================================================
    /** Remembers a list of pages that was asked to be shown. */
    void recordRequest (const std::vector<int>& pageIds) { shownRequests.push_back (pageIds); }
    /** Every list of pages asked for (non-empty or not), oldest first. */
    const std::vector<std::vector<int>>& getShownRequests() const noexcept { return shownRequests; }

    /** Forgets every entry and request (for tests). */
    void reset();

private:
    HelpRegistry() = default;

    std::map<int, std::unique_ptr<HelpComponents>> entries;
    std::vector<std::vector<int>> shownRequests;
};

/** HelpRegistry::getInstance().registerHelp. */
void registerHelp (int pageId, juce::Component* target, juce::Component* anchor = nullptr,
                   juce::Component* owner = nullptr);

/** Opens the interactive help on pageIds, in order, over the main window that owner belongs to (the first
    child of its top-level component), closing the help that was open. An empty list opens nothing and
    leaves an open help as it is; so does an owner that lies in no window. The request is remembered by
    the registry either way. */
void showHelpPages (ResourceArchive* resources, juce::Component* owner, const juce::String& title,
                    const std::vector<int>& pageIds);
