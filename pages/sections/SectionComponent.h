#pragma once

#include "ui/widgets/KVComponent.h"

#include <vector>

class KorvaneInterface;

/** The frame of every section panel: a rounded box in the theme's grey that knows the controller, makes
    the rows' title labels and opens the section's help tour. What goes inside is each section's business;
    its resized follows the grid of RowLayout. */
class SectionComponent : public KVComponent
{
public:
    /** Takes the resource archive from controller; every section passes light = true. */
    SectionComponent (KorvaneInterface& controller, bool light);

    void paint (juce::Graphics& g) override;

    /** A row's title label, added as a child; the section owns and deletes it. */
    juce::Label* addTitleLabel (const juce::String& text);

    /** Opens the help pages firstPageId, furtherIds... in order, up to the first 66 (the terminator, not
        a page). */
    template <typename... Ids>
    void showHelpPages (const juce::String& title, int firstPageId, Ids... furtherIds)
    {
        showHelpPageList (title, collectHelpIds ({firstPageId, static_cast<int> (furtherIds)...}));
    }

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    static constexpr int helpListEnd = 66;
    /** The ids before the first helpListEnd. */
    static std::vector<int> collectHelpIds (const std::vector<int>& ids);

protected:
    KorvaneInterface* controller;
    juce::Colour backgroundColour;

private:
    void showHelpPageList (const juce::String& title, const std::vector<int>& pageIds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};
