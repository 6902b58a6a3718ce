/*
 * Ties sliders, lists and a pair of radio buttons to a parameter store and checks both directions
 * of travel. Values reach a control through refresh(), a reload notice or controlValueApplied(),
 * and go back to the store when the control sends a change notification. A recording observer on
 * the same store lists the keys that were written, which is how the tests tell showing a value
 * from storing one. Controls are declared before their attachments, so that an attachment goes
 * first when a test ends.
 */
#include "pages/sections/ParameterAttachment.h"
#include "support/app/RecordingControl.h"
#include "support/ui/ComponentTesting.h"
#include "ui/widgets/KVSlider.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::RecordingControl;

/** A store over a bare patch tree, with no player: what the attachments bind to. */
class ParameterAttachmentTest : public ::testing::Test
{
protected:
    // changes is declared after store and so is destroyed before it; leaving the store in the
    // destructor body keeps a dead observer off its list.
    ParameterAttachmentTest() { store.addControlObserver (&changes); }
    ~ParameterAttachmentTest() override { store.removeControlObserver (&changes); }

    juce::ValueTree patch{"patch"};
    PatchParameterStore store{patch, [] { return nullptr; }};
    RecordingControl changes;
};

TEST_F (ParameterAttachmentTest, SliderScalesByTheRowAndRefreshNeverStores)
{
    juce::Slider slider;
    slider.setRange (0, 100, 1);
    SliderParameterAttachment gain (store, velocityGainKey, slider, LearnedValuePolicy::show);

    store.set (velocityGainKey, 0.3);
    // Drops whatever set() reported, so that the empty list below speaks for refresh() alone.
    changes.keys.clear();
    gain.refresh();
    EXPECT_DOUBLE_EQ (slider.getValue(), 30.0);
    EXPECT_TRUE (changes.keys.isEmpty());

    slider.setValue (70, juce::sendNotificationSync); // the user's move
    EXPECT_FLOAT_EQ (store.getFloat (velocityGainKey), 0.7f);
    EXPECT_EQ (changes.keys, juce::Array<int> ({velocityGainKey}));

    // Integers are rounded to whole values before they are stored.
    juce::Slider shiftSlider;
    shiftSlider.setRange (-24.0, 24.0);
    SliderParameterAttachment shift (store, pitchShiftKey, shiftSlider, LearnedValuePolicy::show);
    // -4.6 lies nearer to -5; cutting off the fraction would give -4.
    shiftSlider.setValue (-4.6, juce::sendNotificationSync);
    EXPECT_EQ (store.getInt (pitchShiftKey), -5);
}

TEST_F (ParameterAttachmentTest, SlidersTakeTheRowsRangeAndFollowAReload)
{
    KVSlider range (nullptr, 0, 1, 0, true); // the range is the attachment's to set
    SliderParameterAttachment bend (store, pitchBendRangeKey, range, LearnedValuePolicy::show);
    EXPECT_EQ (range.slider->getRange(), juce::Range<double> (1.0, 12.0));
    EXPECT_DOUBLE_EQ (range.slider->getInterval(), 1.0);
    // The range 1 to 12 in steps of 1 has 11 steps, and the integer division 1000 / 11 gives a
    // period of 90.
    EXPECT_EQ (range.getRepeatPeriod(), 1000 / 11) << "the arrows repeat over the steps there are";
    EXPECT_EQ (bend.getMidiLearnTarget().control, &range) << "the learn button covers the arrows too";

    store.setInt (pitchBendRangeKey, 7);
    changes.keys.clear();
    store.notifyReloaded();
    EXPECT_DOUBLE_EQ (range.slider->getValue(), 7.0);
    EXPECT_TRUE (changes.keys.isEmpty()) << "showing a reload stores nothing";
}

TEST_F (ParameterAttachmentTest, LearnedValuesFollowThePolicy)
{
    struct Case
    {
        LearnedValuePolicy policy;
        double shownAtOnce;
        // storedLater is the state once the message loop has run, so it is true for storeNow as
        // well.
        bool storedAtOnce, storedLater;
    };
    // The store holds 0.2; the learned value is 0.536 (shown as 54 by a slider in whole steps).
    const Case cases[] = {
        {LearnedValuePolicy::show, 54.0, false, false},
        {LearnedValuePolicy::storeNow, 54.0, true, true},
        {LearnedValuePolicy::storeLater, 54.0, false, true},
        {LearnedValuePolicy::showStored, 20.0, false, false},
    };
    for (const auto& c : cases)
    {
        // The previous case may have left 0.54 behind, so each pass starts again from 0.2.
        store.setFloat (masterWetKey, 0.2f);
        juce::Slider slider;
        slider.setRange (0, 100, 1);
        SliderParameterAttachment wet (store, masterWetKey, slider, c.policy);
        int shown = 0;
        wet.onShown = [&] { ++shown; };

        wet.controlValueApplied (effectGainKey, 0.536f); // another key: nothing
        // Still 0 although the store holds 0.2: binding alone does not move the slider.
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);

        wet.controlValueApplied (masterWetKey, 0.536f);
        EXPECT_DOUBLE_EQ (slider.getValue(), c.shownAtOnce) << (int) c.policy;
        // What is stored is the slider's rounded position, not the learned value: 0.536 becomes
        // 53.6, then 54, then 0.54.
        EXPECT_EQ (store.getFloat (masterWetKey) == 0.54f, c.storedAtOnce) << (int) c.policy;
        // Cases that never store later satisfy the condition at once and do not wait here.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! c.storedLater || store.getFloat (masterWetKey) == 0.54f; }))
            << (int) c.policy;
        if (! c.storedLater)
        {
            runPendingMessages(); // an asynchronous store would have come by now
            EXPECT_FLOAT_EQ (store.getFloat (masterWetKey), 0.2f) << (int) c.policy;
        }
        EXPECT_EQ (shown, 1);
    }
}

TEST_F (ParameterAttachmentTest, AttachmentsObserveTheStoreUntilTheyGo)
{
    juce::Slider slider;
    slider.setRange (0, 100, 1);
    {
        // The slider outlives this scope, so the checks after it see what a destroyed attachment
        // leaves behind.
        SliderParameterAttachment gate (store, noiseGateKey, slider, LearnedValuePolicy::show);
        store.setFloat (noiseGateKey, 0.4f);
        store.notifyValueApplied (noiseGateKey); // as MIDI learn tells it
        EXPECT_DOUBLE_EQ (slider.getValue(), 40.0);
    }
    store.setFloat (noiseGateKey, 0.9f);
    store.notifyValueApplied (noiseGateKey);
    EXPECT_DOUBLE_EQ (slider.getValue(), 40.0);
    slider.setValue (10, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (store.getFloat (noiseGateKey), 0.9f) << "a detached slider stores nothing";
}

TEST_F (ParameterAttachmentTest, ListsMapIndicesOrItemIds)
{
    KVList curves (nullptr);
    for (int i = 1; i <= 5; ++i)
        curves.addItem ("curve " + juce::String (i), i);
    // The last argument is the offset between index and stored value: the five items stand for -2
    // to 2. A stored 7 would be index 9 and is held at 4, while index 1 stores 1 - 2 = -1.
    ListParameterAttachment curve (store, velocityCurveKey, curves, LearnedValuePolicy::storeNow,
                                   ListParameterAttachment::Mapping::byIndex, 2);

    store.setInt (velocityCurveKey, 7); // outside the list: the nearest item shows
    curve.refresh();
    EXPECT_EQ (curves.comboBox->getSelectedItemIndex(), 4);

    curve.controlValueApplied (velocityCurveKey, 0.25f); // index 1, stored through the list
    EXPECT_EQ (store.getInt (velocityCurveKey), -1);

    KVList tunings (nullptr);
    tunings.addItem ("Standard", 40);
    tunings.addItem ("Drop D", 38);
    // Here the stored number is the item id, so 38 selects the second item whatever its place; the
    // final false keeps choices in the list from being stored.
    ListParameterAttachment tuning (store, tuningKey, tunings, LearnedValuePolicy::showStored,
                                    ListParameterAttachment::Mapping::byItemId, 0, false);
    store.setInt (tuningKey, 38);
    tuning.refresh();
    EXPECT_EQ (tunings.comboBox->getSelectedItemIndex(), 1);
    store.setInt (tuningKey, 39); // an id the list lacks shows nothing, never another tuning
    tuning.refresh();
    EXPECT_EQ (tunings.comboBox->getSelectedItemIndex(), -1);
    tunings.setSelectedIndex (0, true); // a list that only shows leaves the choice to its section
    EXPECT_EQ (store.getInt (tuningKey), 39);
}

TEST_F (ParameterAttachmentTest, RadioPairNeverShowsADisabledButtonOn)
{
    juce::Component row; // radio groups work among siblings
    juce::TextButton mono, poly;
    for (auto* b : {&mono, &poly})
    {
        row.addAndMakeVisible (b);
        b->setRadioGroupId (1);
        b->setClickingTogglesState (true);
    }
    mono.setBounds (80, 0, 60, 20); // laid out right of poly: the learn button starts at poly
    RadioPairParameterAttachment pair (store, polyphonyKey, mono, poly, RadioPairParameterAttachment::Values{1, 6},
                                       LearnedValuePolicy::storeNow);
    EXPECT_EQ (pair.getMidiLearnTarget().control, &poly);
    EXPECT_EQ (pair.getMidiLearnTarget().secondControl, &mono);

    pair.refresh(); // 6 voices by default
    EXPECT_TRUE (poly.getToggleState());

    // triggerClick() posts the click as a message, so the store changes only once the message loop
    // runs.
    mono.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return store.getInt (polyphonyKey) == 1; }));

    poly.setEnabled (false);
    // 1.0 asks for poly, which is disabled, so mono stays on and 6 is not written.
    pair.controlValueApplied (polyphonyKey, 1.0f); // shows what it can, and stores that
    EXPECT_TRUE (mono.getToggleState());
    EXPECT_EQ (store.getInt (polyphonyKey), 1);
}
} // namespace
