// A stand-in for the Advanced page: the project strip at its place and a few learnable controls, with
// the MIDI learn overlay owned as the real page owns it.
#pragma once

#include "pages/advanced/MIDILearnComponent.h"
#include "pages/advanced/ProjectManagerComponent.h"
#include "support/pages/MainComponentFixture.h"

namespace korvane::test
{

// Lets the MIDI learn overlay be opened, laid out and closed over a small page inside a real main
// component. The page passes itself to the project strip and to the overlay as their host;
// showMidiLearn builds the overlay from targets() and the strip's learn button, and closeMidiLearn
// gives it up again. The overlay holds pointers to the page's controls, so it must go before they
// do. The fixture below puts such a page into the main component.
struct LearnHostPage : KVComponent, MidiLearnHost
{
    MainComponent& main;
    KorvaneInterface& controller;
    std::unique_ptr<ProjectManagerComponent> projects;
    juce::Slider noiseGate, velocityGain, velocityTone;
    juce::TextButton polyphonic{"Polyphonic"}, monophonic{"Monophonic"};
    std::unique_ptr<MIDILearnComponent> overlay;

    LearnHostPage (MainComponent& mainToUse, KorvaneInterface& controllerToUse)
        : KVComponent (mainToUse.getResources())
        , main (mainToUse)
        , controller (controllerToUse)
    {
        projects = std::make_unique<ProjectManagerComponent> (&main, this, controller);
        addAndMakeVisible (*projects);
        for (auto* control : std::initializer_list<juce::Component*>{&noiseGate, &velocityGain, &velocityTone,
                                                                     &polyphonic, &monophonic})
            addAndMakeVisible (control);
    }

    ~LearnHostPage() override
    {
        overlay.reset(); // first: it listens to the controls below
    }

    void resized() override
    {
        projects->setBounds (317, 0, 634, 45);
        noiseGate.setBounds (10, 60, 200, 20);
        polyphonic.setBounds (10, 90, 60, 22);
        monophonic.setBounds (80, 90, 60, 22);
        velocityGain.setBounds (10, 130, 200, 20);
        velocityTone.setBounds (10, 160, 200, 20);
        // The overlay exists only between showMidiLearn and closeMidiLearn, so a layout outside
        // that time has none to size.
        if (overlay != nullptr)
            overlay->setBounds (getLocalBounds());
    }

    std::vector<MidiLearnTarget> targets()
    {
        // Polyphony is one parameter shown by two buttons, so its target names both; the others
        // leave the second pointer null.
        return {{velocityGainKey, &velocityGain, nullptr},
                {noiseGateKey, &noiseGate, nullptr},
                {polyphonyKey, &polyphonic, &monophonic},
                {velocityToneKey, &velocityTone, nullptr}};
    }

    void showMidiLearn() override
    {
        overlay = std::make_unique<MIDILearnComponent> (this, controller, targets(), &projects->getLearnButton());
        addAndMakeVisible (*overlay);
        // Opening the overlay does not resize the page, so resized() would not give it bounds
        // here.
        overlay->setBounds (getLocalBounds());
    }

    void closeMidiLearn() override { deleteAfterCallback (std::move (overlay)); }
    MIDILearnComponent* getMidiLearnOverlay() const noexcept override { return overlay.get(); }
};

class AdvancedPageTest : public MainComponentTest
{
protected:
    LearnHostPage& makePage()
    {
        auto& mainScreen = makeMain();
        auto owned = std::make_unique<LearnHostPage> (mainScreen, *controller);
        // Taken before the move empties owned; the returned reference is valid only while the main
        // component keeps this page.
        auto* page = owned.get();
        mainScreen.setPage (std::move (owned), true);
        return *page;
    }

    /** Writes a patch file of the user's into the "Patches" folder. */
    void writePatch (const juce::String& name, const juce::String& text = "<patch/>")
    {
        // A failed ASSERT_TRUE returns from this helper only, so the calling test carries on.
        ASSERT_TRUE (controller->getPatchFile (name).replaceWithText (text));
    }
};

} // namespace korvane::test
