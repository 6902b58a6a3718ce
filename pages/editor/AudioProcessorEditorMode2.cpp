#include "pages/editor/AudioProcessorEditorMode2.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "pages/MainComponent.h"
#include "ui/resources/ThemeColours.h"

AudioProcessorEditorMode2::AudioProcessorEditorMode2 (MainComponent* mainComponentToUse,
                                                      KorvaneInterface& controllerToUse,
                                                      VSTHostProcessor::Ptr processorToUse, int maximumEditorWidth,
                                                      int maximumHeight)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , mainComponent (mainComponentToUse)
    , controller (&controllerToUse)
    , processor (std::move (processorToUse))
{
    const auto name = processor->getName();
    setName (name);
    titleLabel.reset (addLabel (name, {}, ThemeColours::defaultTypefaceName, "title"));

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
    // The description moves the knobs 35 px down.
    return descriptionEditor != nullptr ? 115 : 80;
}

void AudioProcessorEditorMode2::fitHeight (int maximumHeight)
{
    // The page grows with the knobs, or their last row would be cut; above the maximum they scroll, so the
    // title, the program list and the card's close button stay in sight.
    const int natural = getKnobsTop() + viewport->getHeight() + 25;
    const bool scrolls = maximumHeight > 0 && natural > maximumHeight;
    const int bar = scrolls ? scroller->getScrollBarThickness() : 0;
    setSize (juce::jmax (viewport->getWidth() + 30 + bar, minimumWidth),
             scrolls ? juce::jmax (maximumHeight, getKnobsTop() + 60) : natural);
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
    titleLabel->setBounds (10, 10, 330, 50);
    if (programList != nullptr)
        programList->setBounds (w - 220, 15, 160, 24);
    if (descriptionEditor != nullptr)
        descriptionEditor->setBounds (10, 60, w - 20, 35);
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
    return main != nullptr && main->showOverlay ({},
                                                 std::make_unique<AudioProcessorEditorMode2> (
                                                     main, controller, processor, maximumEditorWidth,
                                                     AudioProcessorEditorMode2::getRoomIn (*main)),
                                                 "Close", true);
}
