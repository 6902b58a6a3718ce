#pragma once

#include "app/controller/PatchParameterStore.h"
#include "ui/widgets/KVList.h"

#include <functional>
#include <limits>
#include <vector>

class KVMeterSlider;
class KVSlider;

/** A control that a MIDI controller can move: the parameter's key and the control (or the two controls
    of a parameter shown as a pair of buttons) that its learn button covers. */
struct MidiLearnTarget
{
    int key = noParameter;
    juce::Component* control = nullptr;
    juce::Component* secondControl = nullptr;
};

/** What a control does with a value applied from a learned MIDI controller. */
enum class LearnedValuePolicy
{
    show,       ///< shows it without notification: the controller has the value already
    storeNow,   ///< shows it with synchronous notification, so the control stores what it shows
    storeLater, ///< the same with asynchronous notification
    showStored  ///< shows the stored value, whatever was learned
};

/** Binds one control to one patch parameter of the store: the user's changes go through the parameter's
    setter, refresh shows the stored value and never notifies, and a learned value is shown as the
    policy says. The range and scaling come from the parameter's table row. The attachment observes the
    store and listens to its control itself from construction to destruction, and shows the stored value
    again whenever the store announces a reload (a patch load).

    @code
    gain = std::make_unique<SliderParameterAttachment> (parameters, velocityGainKey, *gainSlider,
                                                         LearnedValuePolicy::storeLater);
    gain->onStored = [this] { graph->repaint(); };
    @endcode
    Message thread only. */
class ParameterAttachment : public PatchParameterStore::ControlObserver
{
public:
    ParameterAttachment (PatchParameterStore& parameters, int key, LearnedValuePolicy policy);
    ~ParameterAttachment() override;

    /** Shows the stored value without notification. */
    void refresh();
    /** A learned value of the attachment's key, shown as the policy says; other keys are ignored. */
    void controlValueApplied (int key, float normalised) override;
    /** Shows the stored value again, as refresh does. */
    void parametersReloaded() override;

    int getKey() const noexcept { return row.key; }
    /** The control(s) a MIDI-learn button covers. */
    virtual MidiLearnTarget getMidiLearnTarget() const = 0;

    /** After the attachment stored a value the control gave it. */
    std::function<void()> onStored;
    /** After the attachment showed a value (a refresh or a learned value). */
    std::function<void()> onShown;

protected:
    /** Shows a value of the parameter with the notification given. */
    virtual void show (double value, juce::NotificationType notification) = 0;
    /** Shows a learned value the control's own way; by default the value the row gives for it. */
    virtual void showLearned (float normalised, juce::NotificationType notification);
    /** Hands a value to the parameter's setter. */
    void store (double value);

    PatchParameterStore& parameters;
    const PatchParameter& row;
    const LearnedValuePolicy policy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachment)
};

//==============================================================================
/** A slider over the parameter's value times the row's control scale (the gains in percent), with the
    row's control range and step. */
class SliderParameterAttachment : public ParameterAttachment, public juce::Slider::Listener
{
public:
    /** learnTarget is what a learn button covers (the slider when null). */
    SliderParameterAttachment (PatchParameterStore& parameters, int key, juce::Slider& slider,
                               LearnedValuePolicy policy, juce::Component* learnTarget = nullptr);
    /** The program's slider with its arrows; the learn button covers the whole of it. */
    SliderParameterAttachment (PatchParameterStore& parameters, int key, KVSlider& slider, LearnedValuePolicy policy);
    /** The same for a slider over a level meter. */
    SliderParameterAttachment (PatchParameterStore& parameters, int key, KVMeterSlider& meter,
                               LearnedValuePolicy policy);
    ~SliderParameterAttachment() override;

    MidiLearnTarget getMidiLearnTarget() const override;
    /** Stores the slider's value; other sliders are ignored. */
    void sliderValueChanged (juce::Slider* changed) override;

private:
    void show (double value, juce::NotificationType notification) override;

    juce::Slider& slider;
    juce::Component* learnTarget;
};

//==============================================================================
/** A list whose items stand for the parameter's values: item index = value + offset, or (byItemId) the
    item whose id is the value. A stored value outside the list shows the nearest item by index, and
    nothing by id. */
class ListParameterAttachment : public ParameterAttachment, public KVListListener
{
public:
    enum class Mapping
    {
        byIndex,
        byItemId
    };

    /** A list that only shows (storesChoices false) leaves the user's choices to its section. */
    ListParameterAttachment (PatchParameterStore& parameters, int key, KVList& list, LearnedValuePolicy policy,
                             Mapping mapping = Mapping::byIndex, int indexOffset = 0, bool storesChoices = true);
    ~ListParameterAttachment() override;

    MidiLearnTarget getMidiLearnTarget() const override { return {getKey(), &list, nullptr}; }
    /** Stores the chosen item's value; other lists, and every list that only shows, are ignored. */
    void listChanged (KVList* changed) override;

private:
    void show (double value, juce::NotificationType notification) override;
    void showLearned (float normalised, juce::NotificationType notification) override;

    KVList& list;
    const Mapping mapping;
    const int indexOffset;
    const bool storesChoices;
};

//==============================================================================
/** Two radio buttons: "on" while the normalised value is at least onFrom, and never a disabled button
    (the other one shows instead). A click stores onValue or offValue. */
class RadioPairParameterAttachment : public ParameterAttachment, public juce::Button::Listener
{
public:
    struct Values
    {
        double offValue;
        double onValue;
        /** The normalised value from which "on" shows. */
        float onFrom = 0.5f;
    };

    /** A pair that only shows (storesChoices false) leaves the clicks to its section. */
    RadioPairParameterAttachment (PatchParameterStore& parameters, int key, juce::Button& offButton,
                                  juce::Button& onButton, Values values, LearnedValuePolicy policy,
                                  bool storesChoices = true);
    ~RadioPairParameterAttachment() override;

    /** The two buttons in the order they stand, left first. */
    MidiLearnTarget getMidiLearnTarget() const override;
    /** True while the on button shows. */
    bool isOn() const { return onButton.getToggleState(); }

    /** Stores the value of the button turned on; other buttons, and every pair that only shows, are
        ignored. */
    void buttonClicked (juce::Button* button) override;

    /** Any value above 0 shows "on". */
    static constexpr float anyValueAboveZero = std::numeric_limits<float>::denorm_min();

private:
    void show (double value, juce::NotificationType notification) override;
    void showLearned (float normalised, juce::NotificationType notification) override;
    void showOn (bool on);

    juce::Button &offButton, &onButton;
    const Values values;
    const bool storesChoices;
};

//==============================================================================
/** A section's attachments, with what a caller holding the section rather than a control asks of all of
    them (each takes only its own key's).
    @code
    auto& gain = attachments.add<SliderParameterAttachment> (parameters, velocityGainKey, *gainSlider,
                                                             LearnedValuePolicy::storeLater);
    @endcode */
class ParameterAttachments
{
public:
    template <typename AttachmentType, typename... Args>
    AttachmentType& add (Args&&... args)
    {
        auto* attachment = new AttachmentType (std::forward<Args> (args)...);
        attachments.add (attachment);
        return *attachment;
    }

    /** Every control shows its stored value, without notification. */
    void refresh();
    void controlValueApplied (int key, float normalised);
    /** What the MIDI-learn overlay covers, in the order the attachments were added. */
    std::vector<MidiLearnTarget> getMidiLearnTargets() const;

private:
    juce::OwnedArray<ParameterAttachment> attachments;
};
