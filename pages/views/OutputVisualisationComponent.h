#pragma once

#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"

#include <memory>

/** The "Visualisations" section: one live view of what the player does, chosen by a row of four radio
    buttons along the bottom (waveform, circle of fifths, tuner, none). The choice is stored in the
    current patch under "visualisation", so it is saved and loaded with the patch; the section reads it
    once, when it is built. Message thread only.
*/
class OutputVisualisationComponent : public SectionComponent, public juce::Button::Listener, public KVHeaderListener
{
public:
    static constexpr int radioGroup = 2;
    static constexpr HelpPageId helpPage = visualisationsHelp;

    /** Builds the section and shows the view stored in the patch ("waveform" for none or an unknown one). */
    explicit OutputVisualisationComponent (KorvaneInterface& controller);
    ~OutputVisualisationComponent() override;

    void resized() override;
    /** Builds a fresh view of the clicked choice, also when it is already on. */
    void buttonClicked (juce::Button* button) override;
    void headerButtonClicked() override;

    /** Stores value in the patch and shows view in place of the old one, which is deleted. */
    void selectVisualisation (const juce::String& value, std::unique_ptr<juce::Component> view);

    /** The four choices in the order of the buttons' construction. */
    enum Choice
    {
        tunerChoice,
        wheelChoice,
        waveformChoice,
        noneChoice,
        numChoices
    };
    /** The value a choice stores in the patch. */
    static const char* valueOf (Choice choice) noexcept;
    /** The choice of a stored value: any value but the four (the empty one too) is the waveform. */
    static Choice choiceOf (const juce::String& value) noexcept;
    /** The tuner button's text in an edition: "Tuner" for the bass edition, else "Poly Tuner". */
    static juce::String tunerText (int edition);

    juce::Component* getView() const noexcept { return view.get(); }
    juce::TextButton& getButton (Choice choice) const noexcept;

private:
    std::unique_ptr<juce::Component> createView (Choice choice);

    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::TextButton> waveformButton;
    std::unique_ptr<juce::TextButton> tunerButton;
    std::unique_ptr<juce::TextButton> wheelButton;
    std::unique_ptr<juce::TextButton> noneButton;
    std::unique_ptr<juce::Component> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputVisualisationComponent)
};
