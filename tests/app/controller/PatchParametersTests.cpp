/*
 * Exercises the parameter table, the store that keeps parameter values in a juce::ValueTree, the
 * MIDI learn map over that store, and the controller that joins them to a player. The table tests
 * compare static data and conversions. The store and learn tests pass a callback returning
 * nullptr, so values go no further than the tree and the observers. The ControllerTest cases set
 * values through the controller and read them back from the patch, the observers and the player.
 * Expected values are written out here as literals or small formulas, so a changed default, range
 * or order has to be changed here too.
 */
#include "app/controller/KorvaneInterface.h"
#include "app/controller/MidiLearnMap.h"
#include "app/controller/PatchParameterStore.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/player/CadenzorPlayer.h"
#include "support/app/ControllerFixture.h"
#include "support/app/RecordingControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using korvane::test::ControllerTest;

using korvane::test::RecordingControl;

TEST (PatchParameterTable, RowsKeysDefaultsAndStorageNames)
{
    // One expected table row. The default is a float so that it compares exactly with the table's
    // own float.
    struct Row
    {
        int key;
        const char* name;
        float defaultValue;
        int minimum, maximum;
        const char* storage;
    };
    // Listed in table order, which is not key order: key 13 sits at index 11, ahead of keys 11 and
    // 12. The loop below indexes this array up to numRows, so a new table row needs an entry here
    // at the same index.
    const Row expected[] = {
        {0, "noise gate", 0.15f, 0, 1, "noise-gate"},
        {1, "polyphony", 6, 1, 6, "polyphony"},
        {2, "tuning", 40, 38, 40, "tuning"},
        {3, "velocity gain", 0.5f, 0, 1, "velocity-gain"},
        {4, "velocity tone", 0.66f, 0, 1, "velocity-tone"},
        {5, "velocity curve", 0, -2, 2, "velocity-curve"},
        {6, "pitch bends", 0, 0, 1, "pitch-bends"},
        {7, "pitch bend range", 2, 0, 12, "pitch-bend-range"},
        {8, "pitch shift", 0, -24, 24, "pitch-shift"},
        {9, "sustain", 0, 0, 3, "sustain"},
        {10, "instrument gain", 0.5f, 0, 1, "instrument-gain"},
        {13, "effect gain", 0.5f, 0, 1, "effect-gain"},
        {11, "guitarizer enabled", 0, 0, 1, "guitarizer-enabled"},
        {12, "guitarizer amount", 0.5f, 0, 1, "guitarizer-amount"},
        {14, "master wet", 0.5f, 0, 1, "master-wet"},
    };

    const auto& rows = PatchParameterTable::getRows();
    for (int i = 0; i < PatchParameterTable::numRows; ++i)
    {
        EXPECT_EQ (rows[i].key, expected[i].key) << i;
        EXPECT_STREQ (rows[i].name, expected[i].name) << i;
        EXPECT_EQ (rows[i].defaultValue, expected[i].defaultValue) << i;
        EXPECT_EQ (rows[i].getMinimum(), expected[i].minimum) << i;
        EXPECT_EQ (rows[i].getMaximum(), expected[i].maximum) << i;
        EXPECT_EQ (rows[i].getStorageType().toString(), juce::String (expected[i].storage)) << i;
        // Comparing addresses proves that find returns the table's own row and looks it up by key,
        // not by index: find (13) has to give the row at index 11.
        EXPECT_EQ (&PatchParameterTable::find (expected[i].key), &rows[i]) << i;
    }

    // Key 15 is one past the highest key in use. An unknown key yields a placeholder row, so
    // callers still get a valid reference.
    EXPECT_STREQ (PatchParameterTable::find (15).name, "Undefined");
}

TEST (PatchParameterTable, AppliesInTheOrderOfAPatchLoad)
{
    // Pitch bends is not set on its own: the bend range's setter carries it to the player.
    const int expected[] = {polyphonyKey,    tuningKey,         noiseGateKey,         velocityGainKey,
                            velocityToneKey, velocityCurveKey,  pitchBendRangeKey,    pitchShiftKey,
                            sustainKey,      instrumentGainKey, guitarizerEnabledKey, guitarizerAmountKey,
                            effectGainKey,   masterWetKey};
    const auto& order = PatchParameterTable::getApplyOrder();
    // This has to stop the test on a mismatch, because the loop uses the size of order to index
    // expected.
    ASSERT_EQ (order.size(), std::size (expected));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (order[i]->key, expected[i]) << i;
}

TEST (PatchParameterTable, ApplyAndLearnPositionsAreEachUsedOnce)
{
    // A new row that reuses a position (or skips one) would silently reorder a patch load or the
    // learn overlay.
    for (auto position : {&PatchParameter::applyPosition, &PatchParameter::learnPosition})
    {
        // A negative position means the row takes no part in that order, so it is left out before
        // the check. Once sorted, the rest must read 0, 1, 2 and so on: a reused position such as
        // 0, 1, 1 fails at index 2, and a gap such as 0, 2 fails at index 1.
        std::vector<int> positions;
        for (const auto& row : PatchParameterTable::getRows())
            if (row.*position >= 0)
                positions.push_back (row.*position);
        std::sort (positions.begin(), positions.end());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ (positions[i], (int) i);
    }
}

TEST (PatchParameterTable, LearnedControllerValuesMapIntoEachRange)
{
    // nearbyint rounds halves to even in the default rounding mode, unlike the floor (x + 0.5)
    // used for the velocity curve below, which rounds them up.
    const auto nearest = [] (float x) { return (double) std::nearbyint (x); };
    struct Case
    {
        int key;
        // A std::function rather than a plain function pointer, because most of the lambdas
        // capture nearest.
        std::function<double (float)> expected;
    };
    // The learned span can be narrower than the row's range. Polyphony gives just 1 or 5, the bend
    // range gives 1 to 12 and never 0, and sustain stops at 2 although the row allows 3.
    const Case cases[] = {
        {noiseGateKey, [] (float v) { return (double) v; }},
        {polyphonyKey, [&] (float v) { return nearest (v) <= 0 ? 1.0 : 5.0; }},
        {tuningKey, [&] (float v) { return nearest (2.0f * v) + 38; }},
        {velocityCurveKey, [] (float v) { return std::floor (4.0f * v - 2.0f + 0.5f); }},
        {pitchBendsKey, [&] (float v) { return nearest (v); }},
        {pitchBendRangeKey, [&] (float v) { return nearest (11.0f * v) + 1; }},
        {pitchShiftKey, [&] (float v) { return nearest (48.0f * v) - 24; }},
        {sustainKey, [&] (float v) { return nearest (2.0f * v); }},
        {guitarizerEnabledKey, [&] (float v) { return nearest (v); }},
        {masterWetKey, [] (float v) { return (double) v; }},
    };
    for (const auto& c : cases)
    {
        const auto& row = PatchParameterTable::find (c.key);
        for (int value = 0; value <= 127; ++value)
        {
            // The factor is about 1/127, so controller values 0 to 127 cover 0 to 1. For pitch
            // shift, 64 gives about 0.504, times 48 is 24.19, which rounds to 24 and ends as a
            // shift of 0.
            const float v = (float) value * 0.007874016f;
            // The comparison is exact, so the expected formulas do their scaling in float, and
            // widen to double afterwards.
            EXPECT_EQ (row.prepare (row.fromNormalised (v)), c.expected (v)) << row.name << " " << value;
        }
    }
}

TEST (PatchParameterStore, SetsThroughTheRowsWithoutAController)
{
    juce::ValueTree patch ("patch");
    // With no controller to forward to, a set must still write the tree and tell the observers.
    PatchParameterStore store (patch, [] { return nullptr; });
    RecordingControl control;
    store.addControlObserver (&control);

    EXPECT_EQ (store.getValue (pitchBendRangeKey), 2.0); // defaults while the patch has nothing
    EXPECT_EQ (store.getValue (noiseGateKey), (double) 0.15f);

    struct Case
    {
        int key;
        double given, stored;
    };
    // The byte cut wraps instead of clamping to the row's range: 300 - 256 is 44, and -130 + 256
    // is 126.
    const Case cases[] = {
        {noiseGateKey, -1.0, (double) 0.15f}, // a negative gate is the default
        {velocityCurveKey, 300.0, 44.0},      // cut to a signed byte
        {pitchShiftKey, -130.0, 126.0},
        {guitarizerEnabledKey, 7.0, 1.0},
        {guitarizerEnabledKey, -1.0, 0.0},     // on only above 0
        {velocityGainKey, 0.3, (double) 0.3f}, // decimals go around as floats
        {polyphonyKey, 3.0, 3.0},
    };
    for (const auto& c : cases)
    {
        store.set (c.key, c.given);
        // Each parameter is a child of the patch named by its storage type, with the number in a
        // "value" property.
        const auto child = patch.getChildWithName (PatchParameterTable::find (c.key).getStorageType());
        EXPECT_EQ ((double) child.getProperty ("value"), c.stored) << c.key;
        EXPECT_EQ (store.getValue (c.key), c.stored) << c.key;
    }
    // One notification per set, and none from adding the observer or reading values.
    EXPECT_EQ (control.keys.size(), (int) std::size (cases));

    // A learned value equal to the stored one sets nothing; another one goes through the setter.
    EXPECT_FALSE (store.setNormalisedValue (polyphonyKey, 1.0f));
    // Polyphony still holds 3 from the last case. The row maps 1.0 to 5, yet the call above sets
    // nothing, so equality is judged on the normalised value, where 3 already counts as 1.0.
    // Position 0.0 differs and stores 1.
    EXPECT_TRUE (store.setNormalisedValue (polyphonyKey, 0.0f));
    EXPECT_EQ (store.getInt (polyphonyKey), 1);
    EXPECT_FALSE (store.setNormalisedValue (15, 0.5f));
    // control was declared after store and is destroyed first, so it is removed while both still
    // exist.
    store.removeControlObserver (&control);
}

TEST (PatchParameterStore, ApplyingThePatchAnnouncesOneReloadAfterTheLastValue)
{
    juce::ValueTree patch ("patch");
    PatchParameterStore store (patch, [] { return nullptr; });
    RecordingControl control;
    store.addControlObserver (&control);
    store.applyAll();
    store.removeControlObserver (&control);

    const auto applied = (int) PatchParameterTable::getApplyOrder().size();
    EXPECT_EQ (control.keys.size(), applied);
    // The braces build a one-element array. A second reload would add an entry, and an early one
    // would record a smaller count than the number of applied rows.
    EXPECT_EQ (control.reloadsAfterKeys, juce::Array<int> ({applied}));
}

TEST (PatchParameterTable, ControlRangesAreWhatTheSlidersShow)
{
    struct Case
    {
        int key;
        double start, end;
    };
    const Case cases[] =
        {
            {noiseGateKey, 0, 100},      {velocityGainKey, 0, 100}, {velocityToneKey, 0, 100},
            {instrumentGainKey, 0, 100}, {effectGainKey, 0, 100},   {masterWetKey, 0, 100},
            {pitchBendRangeKey, 1, 12}, // no range (0) is stored, but the slider starts at one semitone
            {pitchShiftKey, -24, 24},
        };
    for (const auto& c : cases)
    {
        // Rows stored as 0 to 1 are expected here as 0 to 100 in whole steps, so the control range
        // is not simply getMinimum to getMaximum.
        const auto range = PatchParameterTable::find (c.key).getControlRange();
        EXPECT_DOUBLE_EQ (range.start, c.start) << c.key;
        EXPECT_DOUBLE_EQ (range.end, c.end) << c.key;
        EXPECT_DOUBLE_EQ (range.interval, 1.0) << c.key;
    }
}

TEST (MidiLearnMap, LearnsIntoTheTreeAndReadsItBackAfterALoad)
{
    juce::ValueTree patch ("patch");
    PatchParameterStore store (patch, [] { return nullptr; });
    MidiLearnMap learn (patch, store);

    learn.arm (pitchShiftKey);
    // While a key is armed, an incoming controller is both bound to it and applied: 127 is the top
    // of the range, hence 24. The binding also disarms the map, so the next controller cannot
    // rebind the key.
    learn.handleIncomingController (20, 127);
    EXPECT_EQ (store.getValue (pitchShiftKey), 24.0);
    EXPECT_EQ (learn.getArmedKey(), (int) noParameter);

    // A deep copy, since a plain ValueTree copy would share its data with the original.
    const auto saved = patch.createCopy();
    // This points the variable at a different tree. The map can notice only because it works on
    // the caller's variable and not on a handle of its own.
    patch = juce::ValueTree ("patch"); // another patch: nothing learned there
    learn.readFromPatch();
    EXPECT_EQ (learn.getLearnedController (pitchShiftKey), -1);

    patch = saved; // and back: the map comes from the tree alone
    learn.readFromPatch();
    EXPECT_EQ (learn.getLearnedController (pitchShiftKey), 20);
    // Nothing is armed now, so the value follows the binding read back from the tree: 0 maps to
    // -24.
    learn.handleIncomingController (20, 0);
    EXPECT_EQ (store.getValue (pitchShiftKey), -24.0);

    // Takes the controller number, not the parameter key. Reading the patch again afterwards shows
    // that the binding has left the tree as well as the map.
    learn.forget (20);
    learn.readFromPatch();
    EXPECT_EQ (learn.getLearnedController (pitchShiftKey), -1);
}

TEST_F (ControllerTest, FreshPatchReadsTheDefaultsAndTheyReachThePlayer)
{
    auto controller = makeController();
    ASSERT_TRUE (controller->createPatchFile ("Empty", false));
    ASSERT_TRUE (controller->loadPatch ("Empty"));
    EXPECT_EQ (controller->getPolyphony(), 6);
    EXPECT_EQ (controller->getTuning(), 40);
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.15f);
    EXPECT_FLOAT_EQ (controller->getVelocityTone(), 0.66f);
    EXPECT_EQ (controller->getPitchBendRange(), 2);
    EXPECT_EQ (controller->getVelocityCurve(), 0);
    // An unknown key reads as zero through both getters.
    EXPECT_EQ (controller->getParameterInt (15), 0);
    EXPECT_EQ (controller->getParameterFloat (15), 0.0f);

    // Every parameter the load applies is stored in the patch; pitch bends only once it is set.
    for (const auto& row : PatchParameterTable::getRows())
        EXPECT_EQ (controller->getPatch().getChildWithName (row.getStorageType()).isValid(), row.key != pitchBendsKey)
            << row.name;

    // The player is asked directly, because the controller's getters could report defaults that
    // were never forwarded.
    auto* player = controller->getPlayer();
    EXPECT_EQ (player->getPolyphony(), 6);
    EXPECT_FLOAT_EQ (player->getNoiseGate(), 0.15f);
    EXPECT_FLOAT_EQ (player->getMasterWet(), 0.5f);
}

TEST_F (ControllerTest, SettersForwardStoreAndNotify)
{
    auto controller = makeController();
    auto* player = controller->getPlayer();
    RecordingControl control;
    controller->getParameters().addControlObserver (&control);
    controller->getParameters().addControlObserver (&control); // once only

    controller->setNoiseGate (-1.0f); // a negative gate becomes the default, stored and forwarded
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.15f);
    EXPECT_FLOAT_EQ (player->getNoiseGate(), 0.15f);

    controller->setMasterWet (0.25f);
    EXPECT_FLOAT_EQ (player->getMasterWet(), 0.25f);
    EXPECT_EQ ((double) controller->getPatch().getChildWithName ("master-wet").getProperty ("value"), (double) 0.25f);

    controller->setSustainMode (2);
    EXPECT_EQ (player->getSustainMode(), 2);

    controller->setVelocityCurve (300); // cut to a signed 8-bit value
    EXPECT_EQ (controller->getVelocityCurve(), (juce::int8) 300);

    controller->setGuitarizerEnabled (true);
    EXPECT_EQ ((int) controller->getPatch().getChildWithName ("guitarizer-enabled").getProperty ("value"), 1);
    // Switching the guitarizer on leaves its amount at the default.
    EXPECT_FLOAT_EQ (controller->getParameterFloat (guitarizerAmountKey), 0.5f);

    // Checks the order of the calls, and that the observer added twice is told once per set.
    EXPECT_EQ (control.keys,
               juce::Array<int> ({noiseGateKey, masterWetKey, sustainKey, velocityCurveKey, guitarizerEnabledKey}));
    EXPECT_FLOAT_EQ (control.values[1], 0.25f);
    // Observers receive normalised values: sustain mode 2 arrives as 1.0.
    EXPECT_FLOAT_EQ (control.values[2], 1.0f);

    controller->getParameters().removeControlObserver (&control);
    controller->setMasterWet (0.5f);
    EXPECT_EQ (control.keys.size(), 5);
}

TEST_F (ControllerTest, PitchBendRangeReachesThePlayerOnlyWhileBendsAreOn)
{
    auto controller = makeController();
    controller->startRecognition(); // the player takes a range only while it has a recogniser
    auto* player = controller->getPlayer();

    // Bends are off by default, so the range is stored while the player keeps 0. Enabling them
    // below sends the stored 7, and disabling them sends 0.
    controller->setPitchBendRange (7);
    EXPECT_EQ (controller->getPitchBendRange(), 7);
    EXPECT_EQ (player->getPitchBendRange(), 0);

    controller->setPitchBendsEnabled (1);
    EXPECT_EQ (player->getPitchBendRange(), 7);

    controller->setPitchBendsEnabled (0);
    EXPECT_EQ (player->getPitchBendRange(), 0);
}

TEST_F (ControllerTest, NormalisedValues)
{
    auto controller = makeController();
    struct Case
    {
        int key;
        int value;
        float normalised;
    };
    // Values outside the learned span clamp to its ends, so tuning 37 reads 0.0 and 41 reads 1.0.
    // Inside it the position is linear: velocity curve 1 gives (1 + 2) / 4 = 0.75, and pitch shift
    // 0 gives 24 / 48 = 0.5.
    const Case intCases[] = {
        {polyphonyKey, 1, 0.0f},
        {polyphonyKey, 2, 1.0f},
        {tuningKey, 37, 0.0f},
        {tuningKey, 39, 0.5f},
        {tuningKey, 41, 1.0f},
        {velocityCurveKey, -3, 0.0f},
        {velocityCurveKey, 1, 0.75f},
        {velocityCurveKey, 3, 1.0f},
        {pitchBendsKey, -1, 0.0f},
        {pitchBendsKey, 1, 1.0f},
        {pitchBendsKey, 5, 1.0f},
        {pitchBendRangeKey, 0, 0.0f},
        {pitchBendRangeKey, 1, 0.0f},
        {pitchBendRangeKey, 12, 1.0f},
        {pitchBendRangeKey, 13, 1.0f},
        {pitchShiftKey, -25, 0.0f},
        {pitchShiftKey, 0, 0.5f},
        {pitchShiftKey, 24, 1.0f},
        {sustainKey, 1, 0.5f},
        {sustainKey, 2, 1.0f},
        {sustainKey, 3, 1.0f},
        {sustainKey, -1, 0.0f},
        {guitarizerEnabledKey, 1, 1.0f},
        {guitarizerEnabledKey, 0, 0.0f},
        {15, 3, 0.0f},
    };

    for (const auto& c : intCases)
    {
        controller->setParameterInt (c.key, c.value);
        EXPECT_FLOAT_EQ (controller->getNormalisedValue (c.key), c.normalised) << c.key << " = " << c.value;
    }

    // The comma expression sets the range and then yields the normalised value. The span starts at
    // 1, so 6 gives (6 - 1) / 11.
    EXPECT_NEAR (
        (controller->setParameterInt (pitchBendRangeKey, 6), controller->getNormalisedValue (pitchBendRangeKey)),
        5.0f / 11.0f, 1e-6f);
    controller->setParameterFloat (velocityGainKey, 0.3f);
    EXPECT_FLOAT_EQ (controller->getNormalisedValue (velocityGainKey), 0.3f);
}

TEST_F (ControllerTest, PitchShiftSurvivesTuningAndSampleRateChanges)
{
    auto controller = makeController();
    auto* player = controller->getPlayer();
    controller->startRecognition();
    controller->setPitchShift (5);
    EXPECT_EQ (player->getPitchShift(), 5);

    controller->setTuning (38); // the tuning record carries the shift
    EXPECT_EQ (controller->getTuning(), 38);
    EXPECT_EQ (player->getPitchShift(), 5);

    auto& engine = *controller->getEngine();
    // Two rate and block size changes come before a single tick, so the shift has to outlast both.
    engine.prepare (48000, 256);
    engine.prepare (96000, 128);
    controller->tick();
    EXPECT_EQ (player->getPitchShift(), 5);
    EXPECT_EQ (controller->getPitchShift(), 5);
}
} // namespace
