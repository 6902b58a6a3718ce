#include "pages/editor/AudioProcessorEditorMode2.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/VSTHostProcessor.h"
#include "pages/MainComponent.h"
#include "ui/resources/ThemeColours.h"

AudioProcessorEditorMode2::AudioProcessorEditorMode2 (MainComponent* mainComponentToUse,
                                                      KorvaneInterface& controllerToUse,
                                                      VSTHostProcessor::Ptr processorToUse, int maximumEditorWidth)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , mainComponent (mainComponentToUse)
    , controller (&controllerToUse)
    , processor (std::move (processorToUse))
{
    const auto name = processor->getName();
    setName (name);
    titleLabel.reset (addLabel (name, {}, ThemeColours::defaultTypefaceName, "title"));

    // A hosted plug-in whose own editor cannot be shown says so where a built-in gives its description.
    auto description = processor->getDescription();
    if (description.isEmpty())
        description = processor->getOwnEditorProblem();
    if (description.isNotEmpty())
    {
        descriptionEditor.reset (addTextEditor (description, 14, {}, false, true, "description"));
        descriptionEditor->setColour (juce::TextEditor::backgroundColourId, ThemeColours::grey);
    }

    viewport = std::make_unique<VSTEditorViewport> (getResources(), processor, maximumEditorWidth);
    viewport->setComponentID ("viewport");
    addAndMakeVisible (*viewport);

    juce::StringArray programs;
    processor->getProgramNames (programs);
    if (programs.size() > 1)
    {
        programList.reset (addList (this, "Select a program", "programs"));
        for (int i = 0; i < programs.size(); ++i)
            programList->addItem (programs[i], i + 1);
        programList->setSelectedIndex (processor->getCurrentProgram(), false);
    }

    // The description moves the knobs 35 px down (see resized); the page grows with them, or their last
    // row would be cut.
    setSize (juce::jmax (viewport->getWidth() + 30, minimumWidth),
             viewport->getHeight() + 105 + (descriptionEditor != nullptr ? 35 : 0));
}

AudioProcessorEditorMode2::~AudioProcessorEditorMode2()
{
    controller->log ("Close AudioProcessorEditor Mode");
    if (programList != nullptr)
        programList->removeListener (this);
}

void AudioProcessorEditorMode2::resized()
{
    const int w = getWidth();
    titleLabel->setBounds (10, 10, 330, 50);
    if (programList != nullptr)
        programList->setBounds (w - 220, 15, 160, 24);
    if (descriptionEditor != nullptr)
        descriptionEditor->setBounds (10, 60, w - 20, 35);
    viewport->setTopLeftPosition (20, descriptionEditor != nullptr ? 115 : 80);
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
           main->showOverlay (
               {}, std::make_unique<AudioProcessorEditorMode2> (main, controller, processor, maximumEditorWidth),
               "Close", true);
}
