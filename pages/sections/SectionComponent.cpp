/*
 * Provides the background, title labels, MIDI-learn targets and help tour that section panels
 * share. The help runs on one list of anchors: a section declares it with setHelpAnchors,
 * registerHelpAnchors hands it to the registry at layout time, and showSectionHelp and
 * getHelpPageIds read page ids from it. The anchors hold plain pointers, so the components they
 * name must outlive their use here.
 */
#include "pages/sections/SectionComponent.h"

#include "ui/help/HelpRegistry.h"

SectionComponent::SectionComponent (const SectionContext& context, bool light)
    : KVComponent (context.resources, false)
    , parameters (context.parameters)
    , controller (&context.controller)
    , backgroundColour (light ? juce::Colour (200, 200, 200) : juce::Colour (0xff303030))
{
    repaint();
}

void SectionComponent::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 4.0f);
}

juce::Label* SectionComponent::addTitleLabel (const juce::String& text, const juce::String& componentID)
{
    auto* label = addLabel (text, {}, "bebas", componentID);
    // The text starts at the column's edge, as the header's does: JUCE's 5-pixel label border alone cut
    // titles such as "Instrument" beside Show.
    label->setBorderSize (titleLabelBorder);
    // On a dark background the factory's dark text would vanish.
    if (backgroundColour.getBrightness() < 0.5f)
        label->setColour (juce::Label::textColourId, juce::Colour (0xffb0b0b0));
    return label;
}

std::vector<MidiLearnTarget> SectionComponent::getMidiLearnTargets()
{
    // Asked at call time through the virtual getter, so a section that does not override it yields
    // an empty list.
    if (auto* attachments = getAttachments())
        return attachments->getMidiLearnTargets();
    return {};
}

std::vector<HelpPageId> SectionComponent::collectHelpIds (const std::vector<HelpPageId>& ids)
{
    std::vector<HelpPageId> pageIds;
    for (auto id : ids)
    {
        // Ids after the terminator are dropped: {a, b, helpListEnd, c} gives {a, b}.
        if (id == helpListEnd)
            break;
        pageIds.push_back (id);
    }
    return pageIds;
}

void SectionComponent::showHelpPages (const juce::String& title, std::initializer_list<HelpPageId> ids)
{
    const auto pageIds = collectHelpIds (ids);
    // A list that ends before its first page has nothing to show.
    if (! pageIds.empty())
        ::showHelpPages (resources, this, title, pageIds);
}

void SectionComponent::setHelpAnchors (std::vector<HelpAnchor> anchors)
{
    // Replaces the earlier list instead of adding to it, so a section must pass its pages in one
    // call.
    helpAnchors = std::move (anchors);
}

void SectionComponent::registerHelpAnchors()
{
    auto& help = HelpRegistry::getInstance();
    for (const auto& entry : helpAnchors)
        if (entry.target != nullptr)
            help.registerHelp (entry.page, entry.target, entry.anchor, entry.owner, this);
}

std::vector<HelpPageId> SectionComponent::getHelpPageIds() const
{
    std::vector<HelpPageId> ids;
    // Takes pages without a target too, unlike showSectionHelp. A RecognitionComponent2 without a
    // tuning list therefore reports three ids here, while its own tour opens two pages.
    for (const auto& entry : helpAnchors)
        ids.push_back (entry.page);
    return ids;
}

void SectionComponent::showSectionHelp (const juce::String& title)
{
    std::vector<HelpPageId> ids;
    for (const auto& entry : helpAnchors)
        if (entry.target != nullptr)
            ids.push_back (entry.page);
    if (! ids.empty())
        ::showHelpPages (resources, this, title, ids);
}
