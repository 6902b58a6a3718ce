/*
 * Checks the patch parameters from their table through the controller to the player, the stored
 * patch and the observers. Apart from the table test, each test builds its own controller, changes
 * or loads values through it and reads them back where they should arrive. Key 15, which no
 * expected row uses, serves as the unknown parameter.
 */
#include "app/KorvaneInterface.h"
#include "engine/player/CadenzorPlayer.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

// Keeps the key and value of each change at the same index, so a test can check order and values
// together. Applied values are ignored.
struct RecordingControl : KorvaneInterface::ControlObserver
{
    void controlValueApplied (int, float) override {}
    void controlValueChanged (int key, float normalised) override
    {
        keys.add (key);
        values.add (normalised);
    }

    juce::Array<int> keys;
    juce::Array<float> values;
};

TEST (PatchParameterTable, RowsKeysDefaultsAndStorageNames)
{
    struct Row
    {
        int key;
        const char* name;
        float defaultValue;
        int minimum, maximum;
        const char* storage;
    };
    // Rows are compared by position, so this list follows the table's order, in which key 13 comes
    // before 11. The loop runs to numRows, so a row added to the table needs one here too, or the
    // loop reads past the end.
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
        EXPECT_EQ (rows[i].minimum, expected[i].minimum) << i;
        EXPECT_EQ (rows[i].maximum, expected[i].maximum) << i;
        EXPECT_EQ (rows[i].getStorageType().toString(), juce::String (expected[i].storage)) << i;
        // Comparing addresses shows that find returns the table's own row, not a copy.
        EXPECT_EQ (&PatchParameterTable::find (expected[i].key), &rows[i]) << i;
    }

    // A key without a row yields a row named Undefined.
    EXPECT_STREQ (PatchParameterTable::find (15).name, "Undefined");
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
    EXPECT_EQ (controller->getParameterInt (15), 0);
    EXPECT_EQ (controller->getParameterFloat (15), 0.0f);

    // Every parameter was applied at start-up, and so stored in the patch.
    for (const auto& row : PatchParameterTable::getRows())
        EXPECT_TRUE (controller->getPatch().getChildWithName (row.getStorageType()).isValid()) << row.name;

    // Reading the defaults from the player as well shows that they were forwarded and not only
    // stored.
    auto* player = controller->getPlayer();
    EXPECT_EQ (player->getPolyphony(), 6);
    EXPECT_FLOAT_EQ (player->getNoiseGate(), 0.15f);
    EXPECT_FLOAT_EQ (player->getMasterWet(), 0.5f);
}

TEST_F (ControllerTest, SettersForwardStoreAndNotify)
{
    auto controller = makeController();
    auto* player = controller->getPlayer();
    // Declared after the controller and so destroyed before it; it is removed again near the end
    // of the test.
    RecordingControl control;
    controller->addControlObserver (&control);
    controller->addControlObserver (&control); // once only

    controller->setNoiseGate (-1.0f); // a negative gate becomes the default, stored and forwarded
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 0.15f);
    EXPECT_FLOAT_EQ (player->getNoiseGate(), 0.15f);

    controller->setMasterWet (0.25f);
    EXPECT_FLOAT_EQ (player->getMasterWet(), 0.25f);
    // 0.25 has an exact binary form, so the stored value can be compared for equality.
    EXPECT_EQ ((double) controller->getPatch().getChildWithName ("master-wet").getProperty ("value"), (double) 0.25f);

    controller->setSustainMode (2);
    EXPECT_EQ (player->getSustainMode(), 2);

    controller->setVelocityCurve (300); // cut to a signed 8-bit value
    // In eight bits, 300 becomes 300 - 256 = 44.
    EXPECT_EQ (controller->getVelocityCurve(), (juce::int8) 300);

    controller->setGuitarizerEnabled (true);
    EXPECT_EQ ((int) controller->getPatch().getChildWithName ("guitarizer-enabled").getProperty ("value"), 1);
    // Switching the guitarizer on leaves its amount at the default.
    EXPECT_FLOAT_EQ (controller->getParameterFloat (guitarizerAmountKey), 0.5f);

    // One key per setter call, in call order: the second registration above must not double them.
    EXPECT_EQ (control.keys,
               juce::Array<int> ({noiseGateKey, masterWetKey, sustainKey, velocityCurveKey, guitarizerEnabledKey}));
    EXPECT_FLOAT_EQ (control.values[1], 0.25f);
    // Sustain mode 2 already normalises to 1, although the table goes up to 3.
    EXPECT_FLOAT_EQ (control.values[2], 1.0f);

    controller->removeControlObserver (&control);
    controller->setMasterWet (0.5f);
    // Still five, because the change after the removal is not recorded.
    EXPECT_EQ (control.keys.size(), 5);
}

TEST_F (ControllerTest, PitchBendRangeReachesThePlayerOnlyWhileBendsAreOn)
{
    auto controller = makeController();
    controller->startRecognition(); // the player takes a range only while it has a recogniser
    auto* player = controller->getPlayer();

    // Bends are off by default, so the range is stored but the player stays at 0.
    controller->setPitchBendRange (7);
    EXPECT_EQ (controller->getPitchBendRange(), 7);
    EXPECT_EQ (player->getPitchBendRange(), 0);

    // Switching bends on sends the range stored earlier, without a new call to set it.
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
    // The expected values follow (value - low) / (high - low), cut to 0 to 1. Velocity curve 1
    // gives (1 + 2) / 4 = 0.75, and tuning 39 gives (39 - 38) / 2 = 0.5. Sustain is divided by 2,
    // so 2 and 3 both give 1. The pitch bend range counts from 1, so 0 and 1 both give 0.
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

    // The comma operator sets the range before it is read: (6 - 1) / 11. The tolerance is there
    // because 5 / 11 has no exact float.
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

    // Two prepare calls with different rates and block sizes, then a tick, come before the shift
    // is read again from both the player and the controller.
    auto& engine = *controller->getEngine();
    engine.prepare (48000, 256);
    engine.prepare (96000, 128);
    controller->tick();
    EXPECT_EQ (player->getPitchShift(), 5);
    EXPECT_EQ (controller->getPitchShift(), 5);
}
} // namespace
