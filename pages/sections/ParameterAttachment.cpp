/*
 * Carries values between a control and its patch parameter in both directions. A reload or a
 * learned value arrives from the store in the base class, which picks a notification type and
 * calls the show or showLearned of the slider, list or button pair. A user's change arrives
 * through the control's listener, is converted back to the parameter's units and goes through
 * store to the setter. The two paths meet when a learned value is shown with notification: the
 * control then reports it like a user's change, except that the button pair stores it directly.
 */
#include "pages/sections/ParameterAttachment.h"

#include "pages/sections/ListIndex.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

#include <cmath>

ParameterAttachment::ParameterAttachment (PatchParameterStore& parametersToUse, int key, LearnedValuePolicy policyToUse)
    : parameters (parametersToUse)
    , row (PatchParameterTable::find (key))
    , policy (policyToUse)
{
    // Checks in debug builds that the table has a row for this key.
    jassert (row.key == key);
    // The derived part does not exist yet and show is pure virtual, so the store must not call
    // back from within this registration.
    parameters.addControlObserver (this);
}

ParameterAttachment::~ParameterAttachment()
{
    parameters.removeControlObserver (this);
}

void ParameterAttachment::refresh()
{
    show (parameters.getValue (row.key), juce::dontSendNotification);
    if (onShown)
        onShown();
}

void ParameterAttachment::parametersReloaded()
{
    refresh();
}

void ParameterAttachment::controlValueApplied (int key, float normalised)
{
    if (key != row.key)
        return;

    // The notification type decides whether the value comes back through the control's listener
    // and is stored, rounded as the control shows it.
    switch (policy)
    {
    case LearnedValuePolicy::show:
        showLearned (normalised, juce::dontSendNotification);
        break;
    case LearnedValuePolicy::storeNow:
        // A slider reports the change inside this call, so store and onStored run before onShown
        // below.
        showLearned (normalised, juce::sendNotificationSync);
        break;
    case LearnedValuePolicy::storeLater:
        // A slider reports the change later from the message loop, so onShown runs before the
        // value is stored.
        showLearned (normalised, juce::sendNotificationAsync);
        break;
    case LearnedValuePolicy::showStored:
        show (parameters.getValue (row.key), juce::dontSendNotification);
        break;
    }

    if (onShown)
        onShown();
}

void ParameterAttachment::showLearned (float normalised, juce::NotificationType notification)
{
    // Converts to the parameter's own units, not the control's: 0.5 on a linear range of 0 to 2
    // gives 1, and a slider's show then applies its scale.
    show (row.range.convertFrom0to1 (normalised), notification);
}

void ParameterAttachment::store (double value)
{
    // The setter runs first, so an onStored callback comes after the write.
    parameters.set (row.key, value);
    if (onStored)
        onStored();
}

//==============================================================================
SliderParameterAttachment::SliderParameterAttachment (PatchParameterStore& parametersToUse, int key,
                                                      juce::Slider& sliderToUse, LearnedValuePolicy policyToUse,
                                                      juce::Component* learnTargetToUse)
    : ParameterAttachment (parametersToUse, key, policyToUse)
    , slider (sliderToUse)
    , learnTarget (learnTargetToUse != nullptr ? learnTargetToUse : &sliderToUse)
{
    // This range is in slider units. The listener is added after it is set, so no change caused by
    // the set-up can reach the store.
    const auto range = row.getControlRange();
    slider.setRange (range.start, range.end, range.interval);
    slider.addListener (this);
}

// Listens to the inner slider but names the whole control as the learn target.
SliderParameterAttachment::SliderParameterAttachment (PatchParameterStore& parametersToUse, int key, KVSlider& control,
                                                      LearnedValuePolicy policyToUse)
    : SliderParameterAttachment (parametersToUse, key, *control.slider, policyToUse, &control)
{
}

SliderParameterAttachment::SliderParameterAttachment (PatchParameterStore& parametersToUse, int key,
                                                      KVMeterSlider& meter, LearnedValuePolicy policyToUse)
    : SliderParameterAttachment (parametersToUse, key, *meter.slider, policyToUse, &meter)
{
}

SliderParameterAttachment::~SliderParameterAttachment()
{
    slider.removeListener (this);
}

MidiLearnTarget SliderParameterAttachment::getMidiLearnTarget() const
{
    return {getKey(), learnTarget, nullptr};
}

void SliderParameterAttachment::show (double value, juce::NotificationType notification)
{
    // With a control scale of 100 a value of 0.5 shows as 50; sliderValueChanged divides by the
    // same scale to get 0.5 back.
    slider.setValue (value * row.controlScale, notification);
}

void SliderParameterAttachment::sliderValueChanged (juce::Slider* changed)
{
    if (changed != &slider)
        return;

    // Scaling back can leave small rounding errors. Float values are clamped to the parameter's
    // range; others go to the nearest whole number, so 6.9999 becomes 7 where a plain cast would
    // give 6.
    const auto value = slider.getValue() / row.controlScale;
    store (row.isFloat() ? juce::jlimit ((double) row.range.start, (double) row.range.end, value)
                         : std::floor (value + 0.5));
}

//==============================================================================
ListParameterAttachment::ListParameterAttachment (PatchParameterStore& parametersToUse, int key, KVList& listToUse,
                                                  LearnedValuePolicy policyToUse, Mapping mappingToUse, int offset,
                                                  bool stores)
    : ParameterAttachment (parametersToUse, key, policyToUse)
    , list (listToUse)
    , mapping (mappingToUse)
    , indexOffset (offset)
    , storesChoices (stores)
{
    // A list that only shows is never listened to. The flag is const, so the destructor removes
    // exactly what was added here.
    if (storesChoices)
        list.addListener (this);
}

ListParameterAttachment::~ListParameterAttachment()
{
    if (storesChoices)
        list.removeListener (this);
}

void ListParameterAttachment::show (double value, juce::NotificationType notification)
{
    const auto& box = *list.comboBox;
    // Stays -1, no selection, when no item has the id looked for.
    int index = -1;

    if (mapping == Mapping::byIndex)
    {
        // With an offset of 1 the value 3 selects item 4; listChanged subtracts the offset again.
        index = ListIndex::clamped (box.getNumItems(), (int) value + indexOffset);
    }
    else
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemId (i) == (int) value)
                index = i;
    }

    // The list takes a yes or no here, so storeNow and storeLater act alike for lists.
    list.setSelectedIndex (index, notification != juce::dontSendNotification);
}

void ListParameterAttachment::showLearned (float normalised, juce::NotificationType notification)
{
    // By index the learned position is mapped over the items now in the list, without the
    // parameter's range or the offset. By id it becomes a parameter value first and is then
    // searched for.
    if (mapping == Mapping::byIndex)
        list.setSelectedIndex (ListIndex::fromNormalised (list.comboBox->getNumItems(), normalised),
                               notification != juce::dontSendNotification);
    else
        show (row.fromNormalised (normalised), notification);
}

void ListParameterAttachment::listChanged (KVList* changed)
{
    if (changed != &list || ! storesChoices)
        return;

    const auto& box = *list.comboBox;
    const int index = box.getSelectedItemIndex();

    // Index -1 means nothing is selected; the parameter then keeps its value.
    if (index >= 0)
        store (mapping == Mapping::byIndex ? index - indexOffset : box.getItemId (index));
}

//==============================================================================
RadioPairParameterAttachment::RadioPairParameterAttachment (PatchParameterStore& parametersToUse, int key,
                                                            juce::Button& off, juce::Button& on, Values valuesToUse,
                                                            LearnedValuePolicy policyToUse, bool stores)
    : ParameterAttachment (parametersToUse, key, policyToUse)
    , offButton (off)
    , onButton (on)
    , values (valuesToUse)
    , storesChoices (stores)
{
    if (storesChoices)
        for (auto* button : {&offButton, &onButton})
            button->addListener (this);
}

RadioPairParameterAttachment::~RadioPairParameterAttachment()
{
    if (storesChoices)
        for (auto* button : {&offButton, &onButton})
            button->removeListener (this);
}

MidiLearnTarget RadioPairParameterAttachment::getMidiLearnTarget() const
{
    // The learn button spans from the first button's top left to the second's bottom right.
    const bool offFirst = offButton.getX() <= onButton.getX();
    // Positions are compared at each call, so the order follows the current layout; at equal x the
    // off button comes first.
    return {getKey(), offFirst ? &offButton : &onButton, offFirst ? &onButton : &offButton};
}

// Turns one button on and relies on the pair's radio group to turn the other off. The enabled
// state is read now, so a later change of it shows at the next call.
void RadioPairParameterAttachment::showOn (bool on)
{
    // A disabled button never shows as chosen: the parameter then acts as the other one says.
    on = on && onButton.isEnabled();
    (on ? onButton : offButton).setToggleState (true, juce::dontSendNotification);
}

void RadioPairParameterAttachment::show (double value, juce::NotificationType)
{
    // Compared in normalised form: with onFrom at anyValueAboveZero, 0 shows off and 0.01 shows
    // on.
    showOn (row.toNormalised (value) >= values.onFrom);
}

void RadioPairParameterAttachment::showLearned (float normalised, juce::NotificationType notification)
{
    // What gets stored is one of the two fixed values, not the learned one: with onFrom 0.5, a
    // learned 0.7 stores onValue. isOn is read back afterwards, so a disabled on button leads to
    // offValue.
    showOn (normalised >= values.onFrom);
    // Stored even when the button was on already: the parameter must become what the pair shows.
    if (notification != juce::dontSendNotification)
        store (isOn() ? values.onValue : values.offValue);
}

void RadioPairParameterAttachment::buttonClicked (juce::Button* button)
{
    if (! storesChoices || (button != &offButton && button != &onButton))
        return;
    // The radio group also reports the button it turned off; only the one now on is stored.
    if (button->getToggleState())
        store (button == &onButton ? values.onValue : values.offValue);
}

//==============================================================================
void ParameterAttachments::refresh()
{
    for (auto* attachment : attachments)
        attachment->refresh();
}

void ParameterAttachments::controlValueApplied (int key, float normalised)
{
    // Each attachment compares the key itself, so several controls bound to one parameter all
    // follow.
    for (auto* attachment : attachments)
        attachment->controlValueApplied (key, normalised);
}

std::vector<MidiLearnTarget> ParameterAttachments::getMidiLearnTargets() const
{
    std::vector<MidiLearnTarget> targets;
    for (auto* attachment : attachments)
        targets.push_back (attachment->getMidiLearnTarget());
    return targets;
}
