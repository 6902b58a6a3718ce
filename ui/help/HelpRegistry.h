#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

/** Where a help page points: the component it explains, the anchor word that places its bubble, and
    the panel that registered it (so the panel's help goes when the panel goes). */
struct HelpRegistration
{
    int pageId = 0;
    juce::Component::SafePointer<juce::Component> target;
    juce::String anchor;
    juce::Component* owner = nullptr;
};

/** The program's help pages as panels register them, and the pages asked for. The interactive tours
    are built on this; until then showHelpPages records what a panel asked to show.
    Message thread only. */
class HelpRegistry
{
public:
    static HelpRegistry& getInstance();

    /** Registers (or re-points) the help page pageId at target. */
    void registerHelp (int pageId, juce::Component* target, const juce::String& anchor, juce::Component* owner);
    /** Drops every page that owner registered; panels call it from their destructors. */
    void unregisterOwner (juce::Component* owner);
    /** The registration of pageId, or null. */
    const HelpRegistration* find (int pageId) const;

    void showHelpPages (std::initializer_list<int> pageIds);
    void showHelpPages (const std::vector<int>& pageIds);
    /** Every request of showHelpPages, oldest first. */
    const std::vector<std::vector<int>>& getShownRequests() const noexcept { return shownRequests; }

    /** Forgets everything (for tests). */
    void reset();

private:
    std::vector<HelpRegistration> registrations;
    std::vector<std::vector<int>> shownRequests;
};

/** HelpRegistry::getInstance().registerHelp. */
void registerHelp (int pageId, juce::Component* target, const juce::String& anchor, juce::Component* owner);
/** HelpRegistry::getInstance().showHelpPages. */
void showHelpPages (std::initializer_list<int> pageIds);
/** The same for a list collected at run time. */
void showHelpPages (const std::vector<int>& pageIds);
