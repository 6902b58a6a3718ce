#include "pages/editor/AudioProcessorEditorMode2.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "pages/MainComponent.h"
#include "ui/resources/ThemeColours.h"

AudioProcessorEditorMode2::AudioProcessorEditorMode2 (MainComponent* mainComponentToUse,
                                                      KorvaneInterface& controllerToUse,
                                                      VSTHostProcessor::Ptr processorToUse, int maximumEditorWidth,
                                                      int maximumHeight, const juce::String& listedName)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , mainComponent (mainComponentToUse)
    , controller (&controllerToUse)
    , maximumWidth (maximumEditorWidth + 30)
    , processor (std::move (processorToUse))
{
    const auto name = processor->getName();
    setName (name);
    // A hosted plug-in's own name is often a code ("allpass_c"): the title is the name the user chose.
    titleLabel.reset (
        addLabel (listedName.isNotEmpty() ? listedName : name, {}, ThemeColours::defaultTypefaceName, "title"));

    // A hosted plug-in whose own window this card stands in for says why, where a built-in gives its
    // description; the technical cause goes to the log (showSlotEditor).
    auto description = processor->getDescription();
    if (description.isEmpty())
        description = processor->getParameterCardReason();
    if (description.isNotEmpty())
    {
        descriptionEditor.reset (addTextEditor (description, 14, {}, false, true, "description"));
        descriptionEditor->setColour (juce::TextEditor::backgroundColourId, ThemeColours::grey);
    }

    viewport = std::make_unique<VSTEditorViewport> (getResources(), processor, maximumEditorWidth);
    viewport->setComponentID ("viewport");
    scroller = std::make_unique<juce::Viewport>();
    scroller->setComponentID ("scroller");
    scroller->setViewedComponent (viewport.get(), false);
    scroller->setScrollBarsShown (true, false);
    addAndMakeVisible (*scroller);

    juce::StringArray programs;
    processor->getProgramNames (programs);
    if (programs.size() > 1)
    {
        programList.reset (addList (this, "Select a program", "programs"));
        for (int i = 0; i < programs.size(); ++i)
            programList->addItem (programs[i], i + 1);
        programList->setSelectedIndex (processor->getCurrentProgram(), false);
    }

    fitHeight (maximumHeight);
    if (mainComponent != nullptr)
    {
        mainComponent->addComponentListener (this);
    }
}

AudioProcessorEditorMode2::~AudioProcessorEditorMode2()
{
    controller->log ("Close AudioProcessorEditor Mode");
    if (mainComponent != nullptr)
        mainComponent->removeComponentListener (this);
    if (programList != nullptr)
        programList->removeListener (this);
}

int AudioProcessorEditorMode2::getKnobsTop() const
{
    // The knobs start 20 px below the description.
    return descriptionEditor != nullptr ? 60 + descriptionHeight + 20 : 80;
}

int AudioProcessorEditorMode2::getTitleRoom (int pageWidth) const
{
    // The title's text stays 10 px clear of the program list, or of the card's close square in the
    // top-right corner (40 px from the edge).
    return (programList != nullptr ? pageWidth - 220 : pageWidth - 40) - 10 - 10;
}

int AudioProcessorEditorMode2::getTitleWidth (int textHeight) const
{
    // The look and feel draws a label's text as high as the label; a little room after the text keeps its
    // last letter clear of the area's end.
    const juce::Font font (titleLabel->getFont().getTypefaceName(), (float) textHeight, juce::Font::plain);
    return (int) std::ceil (font.getStringWidthFloat (titleLabel->getText())) + 2 +
           titleLabel->getBorderSize().getLeftAndRight();
}

int AudioProcessorEditorMode2::fitTitle (int room, int largestHeight, int smallestHeight) const
{
    for (int height = largestHeight; height >= smallestHeight; --height)
        if (getTitleWidth (height) <= room)
            return height;
    return 0;
}

int AudioProcessorEditorMode2::getDescriptionHeight (int pageWidth)
{
    // A text of more lines than the usual 35 px hold gets them all, with no scroll bar, and under its last
    // line the margin it has above its first.
    descriptionEditor->setSize (pageWidth - 20, 35);
    const int needed = descriptionEditor->getTextHeight() + descriptionEditor->getBorder().getTopAndBottom();
    return needed <= 35 ? 35 : needed + descriptionEditor->getTopIndent();
}

void AudioProcessorEditorMode2::fitHeight (int maximumHeight)
{
    const int natural = juce::jmax (viewport->getWidth() + 30, minimumWidth);

    // A long title first gets smaller, then the page wider (as wide as the knobs may make it), and
    // smaller again; only then is its end cut.
    int width = natural;
    titleTextHeight = fitTitle (getTitleRoom (width), titleHeight, shrunkTitleHeight);
    if (titleTextHeight == 0)
    {
        width = juce::jlimit (natural, juce::jmax (natural, maximumWidth),
                              natural + getTitleWidth (shrunkTitleHeight) - getTitleRoom (natural));
        titleTextHeight =
            juce::jmax (smallestTitleHeight, fitTitle (getTitleRoom (width), shrunkTitleHeight, smallestTitleHeight));
    }
    if (descriptionEditor != nullptr)
        descriptionHeight = getDescriptionHeight (width);

    // The page grows with the knobs, or their last row would be cut; above the maximum they scroll, so the
    // title, the program list and the card's close button stay in sight.
    const int knobsHeight = getKnobsTop() + viewport->getHeight() + 25;
    const bool scrolls = maximumHeight > 0 && knobsHeight > maximumHeight;
    const int bar = scrolls ? scroller->getScrollBarThickness() : 0;
    setSize (juce::jmax (viewport->getWidth() + 30 + bar, width),
             scrolls ? juce::jmax (maximumHeight, getKnobsTop() + 60) : knobsHeight);
}

int AudioProcessorEditorMode2::getRoomIn (const juce::Component& main)
{
    // The overlay card adds a 40 px row under its content; a margin keeps the card off the window's edges.
    return main.getHeight() - 40 - 16;
}

void AudioProcessorEditorMode2::componentMovedOrResized (juce::Component& main, bool, bool wasResized)
{
    if (! wasResized)
        return;
    fitHeight (getRoomIn (main));
    if (auto* card = getParentComponent())
    {
        card->setSize (getWidth(), getHeight() + 40);
        card->setCentrePosition (main.getLocalBounds().getCentre());
    }
}

void AudioProcessorEditorMode2::resized()
{
    const int w = getWidth();
    // The title's box is 330 wide, wider only for a title that needs it.
    const int titleWidth = juce::jmax (330, juce::jmin (getTitleRoom (w), getTitleWidth (titleTextHeight)));
    titleLabel->setBounds (10, 10 + (titleHeight - titleTextHeight) / 2, titleWidth, titleTextHeight);
    if (programList != nullptr)
        programList->setBounds (w - 220, 15, 160, 24);
    if (descriptionEditor != nullptr)
        descriptionEditor->setBounds (10, 60, w - 20, descriptionHeight);
    const int top = getKnobsTop();
    scroller->setBounds (20, top, getWidth() - 30, juce::jmax (0, getHeight() - top - 25));
}

void AudioProcessorEditorMode2::listChanged (KVList* list)
{
    if (list != programList.get() || programList == nullptr)
        return;

    const int index = programList->comboBox->getSelectedId() - 1;
    if (index < 0)
        return;
    processor->setCurrentProgram (index);
    viewport->updateAllWidgets();
}

bool showSlotEditor (MainComponent* main, KorvaneInterface& controller, int slot, int maximumEditorWidth)
{
    const auto processor = controller.getSlotProcessor (slot);
    if (processor == nullptr)
        return false;

    if (processor->getEditorKind() == 2 && showPluginSlotEditor (*controller.getPluginSlot (slot)))
        return true;
    // A plug-in's own editor that cannot be shown, or did not open: the generic one stands in for it.
    if (const auto problem = processor->getOwnEditorProblem(); problem.isNotEmpty())
        controller.log (problem);

    if (processor->getEditorKind() != 1)
        return false;
    return main != nullptr &&
           main->showOverlay ({},
                              std::make_unique<AudioProcessorEditorMode2> (
                                  main, controller, processor, maximumEditorWidth,
                                  AudioProcessorEditorMode2::getRoomIn (*main), controller.getListedSlotName (slot)),
                              "Close", true);
}
