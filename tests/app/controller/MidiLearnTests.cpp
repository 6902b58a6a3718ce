/*
 * Checks how an incoming MIDI controller becomes tied to a parameter and how its 0 to 127 value
 * then moves that parameter. The usual path is to arm a parameter key, feed in one controller
 * message, and read back the assignment, the parameter value and the "midilearn" branch of the
 * patch tree. The first message after arming does two jobs: it fixes the controller number and
 * applies its own value. Assignments live both in the controller object and in the loaded patch,
 * so several tests save and reload to see that the two agree. An observer on the parameter store
 * shows which changes are told to controls.
 */
#include "app/controller/KorvaneInterface.h"
#include "app/controller/PatchParameterStore.h"
#include "support/app/ControllerFixture.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;

// Writes down each told change, with key and normalised value at the same index. It is registered
// by address, so a test has to remove it before it goes out of scope, because the controller in
// the fixture lives longer.
struct AppliedControl : PatchParameterStore::ControlObserver
{
    void controlValueApplied (int key, float normalised) override
    {
        keys.add (key);
        values.add (normalised);
    }

    juce::Array<int> keys;
    juce::Array<float> values;
};

struct MidiLearnTest : ControllerTest
{
    void SetUp() override
    {
        controller = makeController();
        // The file has to exist before it can be loaded. A user patch is needed because the tests
        // save their assignments and load them again.
        ASSERT_TRUE (controller->createPatchFile ("Learn", false));
        ASSERT_TRUE (controller->loadPatch ("Learn"));
    }

    // Gives an invalid tree when either the "midilearn" branch or the named child is absent, so
    // callers can test isValid() without checking the branch first.
    juce::ValueTree learnChild (const juce::String& name) const
    {
        return controller->getPatch().getChildWithName ("midilearn").getChildWithName (name);
    }

    std::unique_ptr<KorvaneInterface> controller;
};

TEST_F (MidiLearnTest, ArmedParameterLearnsTheNextController)
{
    AppliedControl control;
    controller->getParameters().addControlObserver (&control);

    controller->armMidiLearn (pitchBendRangeKey);
    controller->handleIncomingController (20, 127);

    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), 20);
    EXPECT_EQ ((int) learnChild ("pitch-bend-range-cc").getProperty ("value"), 20);
    // 127 is the top of the controller's travel and gives 12, the top of this range; the 0 sent
    // further down gives 1, its bottom.
    EXPECT_EQ (controller->getPitchBendRange(), 12);
    EXPECT_EQ (controller->getArmedMidiLearnKey(), (int) noParameter);
    EXPECT_EQ (control.keys, juce::Array<int> ({pitchBendRangeKey}));
    EXPECT_FLOAT_EQ (control.values[0], 1.0f);

    // From now on the controller moves the parameter.
    controller->handleIncomingController (20, 0);
    EXPECT_EQ (controller->getPitchBendRange(), 1);
    controller->getParameters().removeControlObserver (&control);
}

TEST_F (MidiLearnTest, ValuesMapIntoEachParametersRange)
{
    struct Case
    {
        int key;
        int value;
        int expected;
    };
    // The pair 63 and 64 for polyphony pins the exact point where the result jumps from 1 to 5.
    // Tuning runs from 38 to 40, so 64 gives 38 + 2 * 64 / 127, about 39.01, which becomes 39.
    const Case cases[] = {
        {polyphonyKey, 64, 5},     {polyphonyKey, 63, 1},   {tuningKey, 64, 39},      {tuningKey, 0, 38},
        {tuningKey, 127, 40},      {pitchShiftKey, 0, -24}, {pitchShiftKey, 127, 24}, {velocityCurveKey, 127, 2},
        {velocityCurveKey, 0, -2}, {sustainKey, 127, 2},    {sustainKey, 40, 1},
    };

    for (const auto& c : cases)
    {
        // Controller 30 is learned afresh in each round, so every case also takes it away from the
        // parameter that held it before.
        controller->armMidiLearn (c.key);
        controller->handleIncomingController (30, c.value);
        EXPECT_EQ (controller->getParameterInt (c.key), c.expected) << c.key << " <- " << c.value;
    }

    controller->armMidiLearn (noiseGateKey);
    controller->handleIncomingController (31, 127);
    EXPECT_FLOAT_EQ (controller->getNoiseGate(), 1.0f);
}

TEST_F (MidiLearnTest, AnUnchangedValueIsToldOnlyWhenItIsLearned)
{
    AppliedControl control;
    controller->getParameters().addControlObserver (&control);

    // Both at the top and both at 0: learning still tells the controls, so a learn button stops waiting.
    const struct
    {
        int key, controllerNumber, value;
    } cases[] = {{velocityGainKey, 11, 127}, {pitchShiftKey, 12, 0}};
    // Both parameters are put where the coming message will put them: 127 maps to a gain of 1.0
    // and 0 maps to a shift of -24. The learning message therefore changes no value.
    controller->setVelocityGain (1.0f);
    controller->setPitchShift (-24);

    for (const auto& c : cases)
    {
        // Drops what earlier steps recorded, including the two setters above. Only the keys are
        // emptied, so here they no longer line up with the values.
        control.keys.clear();
        controller->armMidiLearn (c.key);
        controller->handleIncomingController (c.controllerNumber, c.value);
        EXPECT_EQ (controller->getLearnedController (c.key), c.controllerNumber) << c.key;
        EXPECT_EQ (controller->getArmedMidiLearnKey(), (int) noParameter);
        EXPECT_EQ (control.keys, juce::Array<int> ({c.key}));

        // Once learned, a value that changes nothing tells no control.
        controller->handleIncomingController (c.controllerNumber, c.value);
        EXPECT_EQ (control.keys.size(), 1) << c.key;
    }

    EXPECT_EQ ((int) learnChild ("velocity-gain-cc").getProperty ("value"), 11);
    controller->getParameters().removeControlObserver (&control);
}

TEST_F (MidiLearnTest, RelearningMovesTheControllerAndSurvivesAReload)
{
    controller->armMidiLearn (pitchBendRangeKey);
    controller->handleIncomingController (20, 100);
    controller->armMidiLearn (velocityGainKey);
    // One controller number drives one parameter: learning 20 for the velocity gain takes it from
    // the pitch bend range.
    controller->handleIncomingController (20, 100);

    EXPECT_EQ (controller->getLearnedController (velocityGainKey), 20);
    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), -1);
    // The patch keeps only the newer assignment, so reloading gives the same map.
    EXPECT_FALSE (learnChild ("pitch-bend-range-cc").isValid());
    EXPECT_TRUE (learnChild ("velocity-gain-cc").isValid());

    ASSERT_TRUE (controller->savePatch());
    ASSERT_TRUE (controller->loadPatch ("Learn"));
    EXPECT_EQ (controller->getLearnedController (velocityGainKey), 20);
    EXPECT_EQ (controller->getLearnedController (pitchBendRangeKey), -1);
}

TEST_F (MidiLearnTest, ForgettingAlsoClearsThePatchEntry)
{
    controller->armMidiLearn (pitchShiftKey);
    controller->handleIncomingController (21, 100);
    // Takes the controller number, not the parameter key that arming takes.
    controller->forgetMidiLearn (21);
    EXPECT_EQ (controller->getLearnedController (pitchShiftKey), -1);
    EXPECT_FALSE (learnChild ("pitch-shift-cc").isValid());

    ASSERT_TRUE (controller->savePatch());
    ASSERT_TRUE (controller->loadPatch ("Learn"));
    EXPECT_EQ (controller->getLearnedController (pitchShiftKey), -1);

    // Read after the reload. The earlier 100 left the shift well above -24, so if controller 21
    // were still assigned, the 0 below would pull it down to -24 and show up.
    const auto shift = controller->getPitchShift();
    controller->handleIncomingController (21, 0);
    EXPECT_EQ (controller->getPitchShift(), shift);
}

TEST_F (MidiLearnTest, ControllerNumbersFromAPatchAreChecked)
{
    const auto file = controller->getPatchFile ("Odd");
    // 300 and -4 lie on either side of 0 to 127. Each is dropped on its own, and the good entry
    // beside them still counts.
    ASSERT_TRUE (file.replaceWithText ("<patch><midilearn><noise-gate-cc value=\"300\"/>"
                                       "<master-wet-cc value=\"-4\"/><sustain-cc value=\"64\"/></midilearn></patch>"));
    ASSERT_TRUE (controller->loadPatch ("Odd"));
    EXPECT_EQ (controller->getLearnedController (noiseGateKey), -1);
    EXPECT_EQ (controller->getLearnedController (masterWetKey), -1);
    EXPECT_EQ (controller->getLearnedController (sustainKey), 64);

    controller->handleIncomingController (200, 127); // not a controller number: ignored
    EXPECT_EQ (controller->getArmedMidiLearnKey(), (int) noParameter);
}

TEST_F (MidiLearnTest, ScanPassesControllerMessagesInOrder)
{
    controller->armMidiLearn (masterWetKey);
    juce::MidiBuffer buffer;
    // The note comes first to show that it neither uses up the armed state nor is taken for a
    // controller.
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 9, 0), 1);
    // Same controller, new value: the 0 before it is what gets learned, and this 127 then moves
    // the parameter to 1.0. Handled in the other order, the result would end at the bottom.
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 9, 127), 2);
    controller->scanMidiBuffer (buffer);

    EXPECT_EQ (controller->getLearnedController (masterWetKey), 9);
    EXPECT_FLOAT_EQ (controller->getMasterWet(), 1.0f); // the second message moved it after learning
}

TEST (MidiLearnKey, IsTheLowerCaseNameWithDashes)
{
    // The result is also the name of the child under "midilearn" in the patch, so a change to this
    // rule would cut off assignments in saved patches.
    EXPECT_EQ (KorvaneInterface::getMidiLearnKey ("pitch bend range"), "pitch-bend-range-cc");
    EXPECT_EQ (KorvaneInterface::getMidiLearnKey ("Noise Gate"), "noise-gate-cc");
}
} // namespace
