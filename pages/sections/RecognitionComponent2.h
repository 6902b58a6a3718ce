#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/UiTick.h"

#include <memory>

class KVMeterSlider;
class MainComponent;

/** The "Recognition" section of the Advanced page: the patch's noise gate over a live meter of the
    recogniser's detection level, the tuning (guitar editions; it cannot be chosen in this version) and
    polyphonic or monophonic recognition, with a warning while the gate is set very high.

    The meter is fed every three ticks of the window (about 100 ms) from the first player. Controls are bound to their
   patch parameters by attachments, which store the user's changes, follow values applied from learned MIDI controllers
   and show the patch's value again after a patch load. Message thread only.
*/
class RecognitionComponent2 : public SectionComponent,
                              public KVListListener,
                              public UiTick::Client,
                              public KVHeaderListener
{
public:
    /** main shows the section's cards; without one (null) no card is shown. */
    RecognitionComponent2 (MainComponent* main, const SectionContext& context);
    ~RecognitionComponent2() override;

    //==============================================================================
    void resized() override;
    ParameterAttachments* getAttachments() override { return &attachments; }
    void parentHierarchyChanged() override;
    void headerButtonClicked() override;
    void timerCallback() override;
    void listChanged (KVList* list) override;

    //==============================================================================
    static constexpr float warningGate = 0.5f;

private:
    void updateWarning();

    MainComponent* mainComponent;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> tuningTitle, noiseGateTitle, typeTitle;
    std::unique_ptr<KVList> tuningList;
    std::unique_ptr<KVMeterSlider> noiseGateSlider;
    std::unique_ptr<juce::TextButton> polyphonicButton, monophonicButton;
    std::unique_ptr<juce::ImageComponent> warning;
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecognitionComponent2)
};
