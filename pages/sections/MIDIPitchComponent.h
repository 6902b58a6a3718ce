#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"

#include <array>
#include <memory>

class KVSlider;
class MainComponent;

/** The "Basic MIDI Transforms" section of the Advanced page: pitch bends on or off, the pitch-bend range,
    the pitch shift with octave shortcuts and the sustain pedal mode of the current patch.

    Every control is bound to its patch parameter by an attachment, which stores the user's changes,
    follows values applied from learned MIDI controllers and shows the patch's value again after a patch
    load. Pitch bends cannot be switched on from here in this version: "Enabled" shows the not-available
    card instead. Message thread only.
*/
class MIDIPitchComponent : public SectionComponent, public juce::Button::Listener, public KVHeaderListener
{
public:
    /** main shows the section's cards; without one (null) no card is shown. */
    MIDIPitchComponent (MainComponent* main, const SectionContext& context);
    ~MIDIPitchComponent() override;

    //==============================================================================
    void resized() override;
    ParameterAttachments* getAttachments() override { return &attachments; }
    void headerButtonClicked() override;
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    static constexpr int numOctaveButtons = 5;

private:
    MainComponent* mainComponent;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> pitchBendsTitle, rangeTitle, shiftTitle, octaveTitle, sustainTitle;
    std::unique_ptr<juce::TextButton> disabledButton, enabledButton;
    std::unique_ptr<KVSlider> rangeSlider, shiftSlider;
    /** Button k (component id "octave<k>") shifts by 12 k - 24 semitones ("-2" to "2"). */
    std::array<std::unique_ptr<juce::TextButton>, numOctaveButtons> octaveButtons;
    std::unique_ptr<KVList> sustainList;
    ParameterAttachments attachments;
    /** "Disabled" or "Enabled" as the patch has it; the range slider is usable only with bends on. */
    RadioPairParameterAttachment* bends = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPitchComponent)
};
