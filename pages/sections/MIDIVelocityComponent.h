#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "pages/sections/SectionComponent.h"
#include "pages/sections/VelocityGraph.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"

#include <memory>

class KVSlider;
class MainComponent;

/** The "MIDI Velocity" section of the Advanced page: the live velocity graph over the whole width, and the
    patch's velocity gain, velocity tone and velocity curve, with a warning while the hardest curve is
    chosen.

    Every control is bound to its patch parameter by an attachment, which stores the user's changes,
    follows values applied from learned MIDI controllers and shows the patch's value again after a patch
    load. Message thread only.
*/
class MIDIVelocityComponent : public SectionComponent, public KVHeaderListener
{
public:
    MIDIVelocityComponent (MainComponent* main, const SectionContext& context);
    ~MIDIVelocityComponent() override;

    //==============================================================================
    void resized() override;
    ParameterAttachments* getAttachments() override { return &attachments; }
    void headerButtonClicked() override;

    //==============================================================================
    /** The curve list has "Very Soft" .. "Very Hard" for the curves -2 .. 2. */
    static constexpr int curveOffset = 2;

private:
    /** The warning and the graph as the stored curve, gain and tone have them. */
    void showCurve();

    MainComponent* mainComponent;
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> gainTitle, toneTitle, curveTitle;
    std::unique_ptr<KVSlider> gainSlider, toneSlider;
    std::unique_ptr<KVList> curveList;
    std::unique_ptr<VelocityGraph> graph;
    std::unique_ptr<juce::ImageComponent> warning;
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIVelocityComponent)
};
