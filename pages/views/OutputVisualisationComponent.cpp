/*
 * Shows one exchangeable view above a row of four radio buttons and keeps the choice in the patch.
 * A button that switches on reaches buttonClicked, which has createView build the view and hands
 * it to selectVisualisation to store the value, swap the views and lay out again. The constructor
 * takes the same path by switching the stored choice's button on. The stored strings and the
 * Choice values are tied by position alone.
 */
#include "pages/views/OutputVisualisationComponent.h"

#include <cmath>

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "pages/MainComponent.h"
#include "pages/views/ChordWheelVisualization.h"
#include "pages/views/MonoTunerVisualization.h"
#include "pages/views/PolyTuneVisualization.h"
#include "pages/views/WaveformVisualization.h"
#include "ui/help/HelpRegistry.h"

namespace
{
const char* const patchKey = "visualisation";
// The order must match the Choice enum, because valueOf indexes this table and choiceOf casts the
// index back. Patches hold these strings, so a renamed one would load as the waveform.
const char* const values[] = {"polytune", "chordwheel", "waveform", "none"};
} // namespace

const char* OutputVisualisationComponent::valueOf (Choice choice) noexcept
{
    // The clamp keeps a value outside the enum within the table: numChoices (4) becomes index 3,
    // "none".
    return values[juce::jlimit (0, (int) numChoices - 1, (int) choice)];
}

OutputVisualisationComponent::Choice OutputVisualisationComponent::choiceOf (const juce::String& value) noexcept
{
    for (int c = 0; c < numChoices; ++c)
        if (value == values[c])
            return (Choice) c;
    return waveformChoice;
}

juce::String OutputVisualisationComponent::tunerText (int edition)
{
    return edition == bassEdition ? "Tuner" : "Poly Tuner";
}

OutputVisualisationComponent::OutputVisualisationComponent (KorvaneInterface& controllerToUse)
    : SectionComponent (controllerToUse, true)
{
    header.reset (addHeader ("Visualisations", this));

    auto addChoice = [this] (const juce::String& text, const juce::String& tooltip)
    {
        auto* button = addTextButton (this, text, tooltip);
        // One group for all four buttons, so switching one on switches the others off.
        button->setRadioGroupId (radioGroup);
        button->setClickingTogglesState (true);
        return button;
    };
    tunerButton.reset (addChoice (tunerText (getEdition()), "Tune your " + getEditionInstrumentWord()));
    wheelButton.reset (
        addChoice ("Circle of Fifths", "Interactive Circle-of-Fifths. Drag the wheel around to change key."));
    waveformButton.reset (addChoice ("Waveform", "Show waveform with lines indicating when the notes are recognised."));
    noneButton.reset (addChoice ("None", "No distractions."));

    // Switching the stored choice on builds its view at once and writes the value back, so an unknown
    // value is replaced by "waveform".
    const auto stored = controller->getPatchValue (patchKey, {});
    // All four buttons and the header must exist by now: getButton dereferences the buttons, and
    // the synchronous click ends in resized(), which places them all.
    getButton (choiceOf (stored)).setToggleState (true, juce::sendNotificationSync);

    HelpRegistry::getInstance().registerHelp (helpPage, view.get(), tunerButton.get(), nullptr, this);
}

OutputVisualisationComponent::~OutputVisualisationComponent()
{
    // Deletes the view while the section's buttons, header and base class are still whole.
    view = nullptr;
}

juce::TextButton& OutputVisualisationComponent::getButton (Choice choice) const noexcept
{
    // Without a default label, the cases that break and values outside the enum end at the
    // waveform button, so a valid reference is returned for them too.
    switch (choice)
    {
    case tunerChoice:
        return *tunerButton;
    case wheelChoice:
        return *wheelButton;
    case noneChoice:
        return *noneButton;
    case waveformChoice:
    case numChoices:
        break;
    }
    return *waveformButton;
}

std::unique_ptr<juce::Component> OutputVisualisationComponent::createView (Choice choice)
{
    switch (choice)
    {
    case tunerChoice:
        if (getEdition() == bassEdition)
            return std::make_unique<MonoTunerVisualization> (*controller);
        return std::make_unique<PolyTuneVisualization> (controller->getEngine());
    case wheelChoice:
        return std::make_unique<ChordWheelVisualization> (*controller);
    case waveformChoice:
        return std::make_unique<WaveformVisualization> (*controller);
    case noneChoice:
    case numChoices:
        break;
    }
    // "None" also gets a component, a plain Visualization, so view is not left null after a
    // choice.
    return std::make_unique<Visualization> (*controller, false, false);
}

void OutputVisualisationComponent::buttonClicked (juce::Button* button)
{
    // The radio group also reports the buttons it switches off; only the one switched on counts.
    if (button == nullptr || ! button->getToggleState())
        return;
    for (int c = 0; c < numChoices; ++c)
        if (button == &getButton ((Choice) c))
        {
            // The new view is built as an argument, so it is complete before the patch value
            // changes and before the old view goes. For a moment both exist.
            selectVisualisation (valueOf ((Choice) c), createView ((Choice) c));
            return;
        }
}

void OutputVisualisationComponent::selectVisualisation (const juce::String& value,
                                                        std::unique_ptr<juce::Component> newView)
{
    controller->setPatchValue (patchKey, value);
    if (view != nullptr)
        removeChildComponent (view.get());
    // The old view is deleted only after the member holds the new one, so code reached from its
    // destructor doesn't find a dying component through getView().
    auto old = std::move (view);
    view = std::move (newView);
    old = nullptr;
    if (view != nullptr)
    {
        addAndMakeVisible (*view);
        // Behind its siblings, so the view can't cover the header or the buttons.
        view->toBack();
        // The new view's timers then share the window's wake-ups.
        if (auto* main = findMainComponent (this))
            main->alignTimersWithTick();
    }
    // Needed even at an unchanged size: it gives the new view its bounds and registers the help
    // again, replacing the pointer to the deleted view.
    resized();
}

void OutputVisualisationComponent::headerButtonClicked()
{
    showHelpPages ("Visualisation Help", {helpPage});
}

void OutputVisualisationComponent::resized()
{
    // At a height of 200 the view spans y 22 to 170 and the buttons 175 to 196, which leaves 5
    // pixels between them and 4 below.
    const int w = getWidth(), h = getHeight();
    header->setBounds (0, 0, w, 21);
    if (view != nullptr)
        view->setBounds (0, 22, w, h - 52);

    // The row of choices shares the width by the captions' own widths, each with the same room around
    // its caption, so none fills its button edge to edge.
    const int y = h - 25;
    constexpr int edge = 4, gap = 4;
    juce::TextButton* const row[] = {waveformButton.get(), wheelButton.get(), tunerButton.get(), noneButton.get()};
    int captions[std::size (row)] = {};
    // Starts as the width left for buttons after both edges and the three gaps, 380 for a width of
    // 400. The loop takes off each caption, so a negative result means they don't fit.
    int spare = w - 2 * edge - gap * ((int) std::size (row) - 1);
    for (size_t i = 0; i < std::size (row); ++i)
    {
        const auto font = getLookAndFeel().getTextButtonFont (*row[i], 21);
        // Rounded up, so a fractional caption width isn't cut short.
        captions[i] = (int) std::ceil (font.getStringWidthFloat (row[i]->getButtonText()));
        spare -= captions[i];
    }
    // A panel too narrow for the captions shares what there is in their proportions.
    const int available = w - 2 * edge - gap * ((int) std::size (row) - 1);
    // Gives back the sum of the caption widths, whichever sign spare has.
    const int captionsWidth = available - spare;
    int x = edge;
    for (size_t i = 0; i < std::size (row); ++i)
    {
        const int share = spare / (int) std::size (row);
        // With captions of 60, 100, 70 and 28 in a width of 400, spare is 122 and share 30: the
        // widths are 90, 130, 100 and 60, the last button taking the remainder of 2 so that the
        // row fills exactly 380. At a width of 150 only 130 is available for 258 of captions, so
        // they become 30, 50, 35 and 14. The jmax calls keep a tiny panel from giving negative
        // widths and empty captions from dividing by zero.
        int width = spare >= 0 ? captions[i] + (i + 1 < std::size (row) ? share : spare - share * (int) i)
                               : juce::jmax (0, available) * captions[i] / juce::jmax (1, captionsWidth);
        row[i]->setBounds (x, y, juce::jmax (0, width), 21);
        x = row[i]->getRight() + gap;
    }

    // The view and its row of choices are lit together.
    HelpRegistry::getInstance().registerHelp (helpPage, view.get(), noneButton.get(), nullptr, this);
}
