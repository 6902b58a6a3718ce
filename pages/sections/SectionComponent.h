#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "pages/sections/SectionContext.h"
#include "ui/help/HelpPageTable.h"
#include "ui/widgets/KVComponent.h"

#include <initializer_list>
#include <vector>

/** The frame of every section panel: a rounded box in the theme's grey that knows its context (the patch
    parameters, the resources, the controller), makes the rows' title labels and opens the section's help
    tour. What goes inside is each section's business; its resized follows the grid of RowLayout. */
class SectionComponent : public KVComponent
{
public:
    /** Draws from the context's resources; every section passes light = true. */
    SectionComponent (const SectionContext& context, bool light);

    void paint (juce::Graphics& g) override;

    /** A row's title label, added as a child; the section owns and deletes it. */
    juce::Label* addTitleLabel (const juce::String& text, const juce::String& componentID = {});

    /** Opens the help pages of ids in order, up to the first helpListEnd (the terminator, not a page); the list
        carries its own length, so a list without the terminator ends where it ends.
        @code
        showHelpPages ("MIDI Output", {bufferSizeHelp, midiInputsHelp, SectionComponent::helpListEnd});
        @endcode */
    void showHelpPages (const juce::String& title, std::initializer_list<HelpPageId> ids);

    /** The attachments of the section's patch parameters; none by default. */
    virtual ParameterAttachments* getAttachments() { return nullptr; }
    /** The controls of the section's patch parameters, for the MIDI-learn overlay. */
    std::vector<MidiLearnTarget> getMidiLearnTargets();

    static constexpr HelpPageId helpListEnd = helpPageListEnd;
    /** The ids before the first helpListEnd. */
    static std::vector<HelpPageId> collectHelpIds (const std::vector<HelpPageId>& ids);

    //==============================================================================
    /** One page of the section's help: it explains target, lit with anchor (the target when null). */
    struct HelpAnchor
    {
        HelpPageId page;
        juce::Component* target;
        juce::Component* anchor = nullptr;
        juce::Component* owner = nullptr;
    };

    /** The section's help pages in layout order, for the Settings page's tour. */
    std::vector<HelpPageId> getHelpPageIds() const;

protected:
    /** Declares the section's help pages once, in layout order (the constructor does it): resized
        registers them, the header opens them as the section's tour and the Settings page's tour reads
        their ids. A page without a target (a row this edition lacks) is left out of the section's tour. */
    void setHelpAnchors (std::vector<HelpAnchor> anchors);
    /** Registers every declared page that has a target; resized calls it. */
    void registerHelpAnchors();
    /** The section's own tour: the declared pages that have a target. */
    void showSectionHelp (const juce::String& title);

    PatchParameterStore& parameters;
    KorvaneInterface* controller;
    juce::Colour backgroundColour;

private:
    std::vector<HelpAnchor> helpAnchors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};
