/*
 * Runs a player block by block and reads back its audio, MIDI and state. Settings made between
 * blocks show in the blocks that follow, some as ramps or queued messages, so many tests run extra
 * blocks before they measure. Work that must not happen in a block, such as opening a web page,
 * waits for engine->update(). The last two tests use RecogniserHolder alone: beginBlock() and
 * endBlock() enclose the use of a recogniser, replace() swaps it, and releaseRetired() lets go of
 * those that a block was still using when they were replaced.
 */
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "support/engine/PlayerFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using juce::MidiMessage;
using korvane::test::InstanceLog;
using korvane::test::makeGainProcessor;
using korvane::test::PlayerTest;

/** A MIDI Machine stand-in: passes its input and adds a bend and a program change of its own. */
class BendingMachine : public VSTHostProcessor
{
public:
    BendingMachine()
        : VSTHostProcessor (std::make_unique<korvane::test::TestInstance> (0, 0, 0.0f),
                            VSTHostProcessor::builtInInstrumentKind)
    {
    }

    void processMidi (const juce::MidiBuffer& in, juce::MidiBuffer& out, float) override
    {
        // A length of -1 takes every event from the start position on, so the whole input is
        // passed.
        out.addEvents (in, 0, -1, 0);
        // The wheel's centre is 8192, so 10000 is a real bend and not a reset.
        out.addEvent (MidiMessage::pitchWheel (1, 10000), 0);
        out.addEvent (MidiMessage::programChange (1, 9), 0);
    }
};

int countController (const juce::MidiBuffer& midi, int controller)
{
    int count = 0;
    // The mask removes the channel, so a controller counts on whichever of the 16 channels it is
    // sent. The length is checked first because data[1] is read afterwards.
    for (const auto event : midi)
        if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == controller)
            ++count;
    return count;
}

bool containsStatus (const juce::MidiBuffer& midi, int status)
{
    // Compares the message type only: 0x80 matches a note-off on any channel. A note-on with
    // velocity 0 has type 0x90 and is not found as a note-off.
    for (const auto event : midi)
        if ((event.data[0] & 0xf0) == status)
            return true;
    return false;
}

//==============================================================================
TEST_F (PlayerTest, GainsRampOverFiftyBlocksAndANewPlayerFadesIn)
{
    prepare();
    load (EFFECT, "Built-in", "Direct");

    // Block k of the start: effect gain 0.5 k / 50 times the start-up fade k / 50.
    std::vector<float> gains;
    for (int k = 1; k <= 51; ++k)
    {
        runConstantBlock (1.0f);
        gains.push_back (outputSample());
        EXPECT_EQ (outputSample (0, 0), outputSample (1, blockSize - 1)) << "a gain is constant within a block";
    }
    // Both ramps multiply: block 1 gives 0.5/50 times 1/50, or 0.0002, and block 25 gives 0.25
    // times 0.5, or 0.125. Block 50 reaches 0.5 within rounding, and block 51 must hold the target
    // exactly.
    EXPECT_NEAR (gains[0], 0.5f / 50.0f / 50.0f, 1e-6f);
    EXPECT_NEAR (gains[24], 0.25f * 0.5f, 1e-4f);
    EXPECT_NEAR (gains[49], 0.5f, 1e-4f);
    EXPECT_EQ (gains[50], 0.5f);

    // A change ramps from the gain in use; setting the same target again does not restart it.
    player->setEffectGain (1.0f);
    runConstantBlock (1.0f);
    // From 0.5 to 1.0 in 50 blocks is a step of 0.01, so the first block has 0.51.
    EXPECT_NEAR (outputSample(), 0.51f, 1e-4f);
    for (int k = 2; k <= 25; ++k)
        runConstantBlock (1.0f);
    // The gain is at 0.75 here. If the repeated call started a new ramp, 25 more blocks would
    // bring it only to 0.875 and the last check would fail.
    player->setEffectGain (1.0f);
    for (int k = 26; k <= 49; ++k)
        runConstantBlock (1.0f);
    EXPECT_LT (outputSample(), 1.0f);
    runConstantBlock (1.0f);
    EXPECT_NEAR (outputSample(), 1.0f, 1e-4f);
}

TEST_F (PlayerTest, TheInstrumentPlaysSilenceInAtItsOwnGain)
{
    prepare();
    // Its output is its input plus 1, so what reaches the device is exactly the instrument gain.
    auto instrument = std::make_unique<korvane::test::TestInstance> (2, 2, 1.0f);
    player->getPluginManager (INSTRUMENT)
        .setProcessor (VSTHostProcessor::create (std::move (instrument), VSTHostProcessor::builtInInstrumentKind), 0);
    // Fifty blocks complete both the start-up fade and the gain's own ramp. With silence at its
    // input the instrument gives 1, which the gain turns into 0.5; if the guitar's 0.7 got in, the
    // result would be 0.85.
    for (int k = 0; k < 50; ++k)
        runConstantBlock (0.7f);
    EXPECT_NEAR (outputSample (0, 3), 0.5f, 1e-4f) << "the guitar is not heard without an effect";
    EXPECT_NEAR (outputSample (1, 3), 0.5f, 1e-4f);

    player->setInstrumentGain (0.25f);
    runConstantBlock (0.7f);
    // One step of the ramp from 0.5 to 0.25 is 0.005, so the first block has 0.495.
    EXPECT_NEAR (outputSample(), 0.5f - 0.25f / 50.0f, 1e-4f);
}

TEST_F (PlayerTest, MasterWetMixesTheReverbOverTheDryPath)
{
    prepare();
    load (EFFECT, "Built-in", "Direct");
    auto log = std::make_shared<InstanceLog>();
    // A gain of -1 makes the reverb return the dry signal inverted, so the two parts of the mix
    // can be told apart by their sign.
    player->getPluginManager (REVERB).setProcessor (makeGainProcessor (-1.0f, log), 0);
    // Runs past the 50-block ramps, so that the dry level is a steady 0.5.
    for (int k = 0; k < 60; ++k)
        runConstantBlock (1.0f);

    struct Case
    {
        float wet, expected;
    };
    // With a dry level of 0.5, a wet share of 0.25 gives 0.75 * 0.5 - 0.25 * 0.5 = 0.25. Only one
    // block runs for each case, so the new share has to hold from the very next block.
    for (const auto& c : {Case{0.0f, 0.5f}, Case{1.0f, -0.5f}, Case{0.25f, 0.25f}})
    {
        player->setMasterWet (c.wet);
        const int blocksBefore = log->blocks;
        runConstantBlock (1.0f);
        EXPECT_EQ (log->blocks, blocksBefore + 1) << "the reverb runs even when its output is discarded";
        for (int channel : {0, 1})
            EXPECT_NEAR (outputSample (channel, 100), c.expected, 1e-5f) << c.wet;
    }
}

TEST_F (PlayerTest, LongBlocksAndNonStereoOutputsPassOnlyTheirMidi)
{
    prepare (rate, 2048);
    load (EFFECT, "Built-in", "Direct");
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);

    for (const int numSamples : {2047, 2048, 4096})
    {
        juce::MidiBuffer midi;
        midi.addEvent (MidiMessage::noteOn (1, 64, (juce::uint8) 90), 3);
        std::vector<float> samples ((size_t) numSamples, 0.5f);
        for (int k = 0; k < 3; ++k)
            runBlock (samples.data(), numSamples, midi);

        // Past the largest block size the player gives silence and makes no analysis frames, while
        // the note-on still goes through.
        const bool rendered = numSamples <= CadenzorPlayer::maxBlockSize;
        EXPECT_EQ (out.getMagnitude (0, numSamples) > 0.0f, rendered) << numSamples;
        EXPECT_EQ (noteOnsOf (midiOut), std::vector<int>{64}) << numSamples;
        EXPECT_EQ (engine->getAnalysisFrameFifo().getNumReady() > 0, rendered) << numSamples;
        // Takes the frames this size produced; any left over would make the next size look as if
        // it had been analysed.
        engine->update();
    }

    // A mono device output: no audio from the player, MIDI still flows.
    juce::AudioSampleBuffer input (1, blockSize), mono (1, blockSize);
    input.clear();
    // The buffer starts silent, so the magnitude of 0 at the end shows that the player added
    // nothing to it.
    mono.clear();
    juce::MidiBuffer midi, midiOutput;
    midi.addEvent (MidiMessage::noteOn (1, 65, (juce::uint8) 90), 0);
    player->processBlock (input, mono, 0, rate, midi, &midiOutput, nullptr);
    EXPECT_EQ (noteOnsOf (midiOutput), std::vector<int>{65});
    EXPECT_EQ (mono.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (PlayerTest, InputMidiIsShapedFilteredAndFollowedByBothKeyboards)
{
    prepare();
    player->setPitchShift (12);
    player->setSustainMode (1);
    runBlock (nullptr, blockSize); // takes the all-notes-off that the pitch shift queued

    juce::MidiBuffer midi;
    midi.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (MidiMessage::programChange (1, 4), 1);
    midi.addEvent (MidiMessage::pitchWheel (1, 12000), 2);
    // The pedal goes down one sample before the note-off, which is therefore held back. The pedal
    // message is used up by this and does not appear in the output.
    midi.addEvent (MidiMessage::controllerEvent (1, 64, 127), 3);
    midi.addEvent (MidiMessage::noteOff (1, 60), 4);
    runBlock (nullptr, blockSize, midi);

    // The shift of 12 semitones turns the 60 that was played into 72.
    EXPECT_EQ (noteOnsOf (midiOut), std::vector<int>{72});
    EXPECT_FALSE (containsStatus (midiOut, 0xc0)) << "program changes never reach the output";
    EXPECT_FALSE (containsStatus (midiOut, 0xe0)) << "nor a controller's wheel that no machine made";
    EXPECT_EQ (countController (midiOut, 64), 0);
    EXPECT_FALSE (containsStatus (midiOut, 0x80)) << "the note-off waits for the pedal";

    // The first keyboard shows the notes as played, the second as sent.
    EXPECT_FALSE (player->getKeyboardState (false).isNoteOn (1, 60)) << "its note-off arrived too";
    EXPECT_TRUE (player->getKeyboardState (true).isNoteOn (1, 72));

    juce::MidiBuffer release;
    // A value of 0 lifts the pedal: the note-off that was waiting goes out in this same block, and
    // the second keyboard lets go of 72.
    release.addEvent (MidiMessage::controllerEvent (1, 64, 0), 0);
    runBlock (nullptr, blockSize, release);
    EXPECT_TRUE (containsStatus (midiOut, 0x80));
    EXPECT_FALSE (player->getKeyboardState (true).isNoteOn (1, 72));
}

// A wheel is dropped only when it comes from the input, so that filter cannot sit behind the
// machines. Program changes have to go whether the input or a machine made them.
TEST_F (PlayerTest, BendsThatAMidiMachineMakesReachTheOutputAndItsProgramChangesDoNot)
{
    prepare();
    player->getMidiMachineManager (1).setProcessor (new BendingMachine(), 0);
    juce::MidiBuffer midi;
    midi.addEvent (MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    runBlock (nullptr, blockSize, midi);

    EXPECT_EQ (noteOnsOf (midiOut), std::vector<int>{50});
    EXPECT_TRUE (containsStatus (midiOut, 0xe0));
    EXPECT_FALSE (containsStatus (midiOut, 0xc0));
}

TEST_F (PlayerTest, RecognitionStoppedDropsNoteOnsFromTheInputOnly)
{
    prepare();
    player->setRecognitionStopped (true);
    juce::MidiBuffer midi;
    midi.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // A note-off still passes while recognition is stopped, so notes that are already sounding can
    // end.
    midi.addEvent (MidiMessage::noteOff (1, 61), 0);
    runBlock (nullptr, blockSize, midi);
    EXPECT_TRUE (noteOnsOf (midiOut).empty());
    EXPECT_TRUE (containsStatus (midiOut, 0x80));

    player->setRecognitionStopped (false);
    runBlock (nullptr, blockSize, midi);
    EXPECT_EQ (noteOnsOf (midiOut), std::vector<int>{60});
}

//==============================================================================
TEST_F (PlayerTest, RecognisersFollowModePolyphonyTuningAndSampleRate)
{
    prepare();
    EXPECT_EQ (player->getRecogniser(), nullptr);
    EXPECT_EQ (player->getInputLevel(), 0.0f);

    // A mode that is neither on nor off leaves things as they are: it builds no recogniser here,
    // and further down it does not remove the one that exists.
    player->setRecognitionMode (20);
    EXPECT_EQ (player->getRecogniser(), nullptr) << "another mode builds nothing";

    // There is no recogniser yet to take this value, so the player has to keep it and hand it to
    // the ones built later.
    player->setNoiseGate (0.3f);
    // Zero is raised to 1, and one voice selects the mono recogniser.
    player->setPolyphony (0);
    EXPECT_EQ (player->getPolyphony(), 1);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    EXPECT_NE (dynamic_cast<GuitarMonoRecognitionProcessor*> (player->getRecogniser()), nullptr);

    // Changing the number of voices while recognition is on swaps the recogniser at once, without
    // another call to set the mode.
    player->setPolyphony (6);
    auto* poly = dynamic_cast<GuitarRecognitionProcessor7*> (player->getRecogniser());
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->getSampleRate(), rate);
    EXPECT_FLOAT_EQ (poly->getNoiseGate(), 0.3f);
    player->setNoiseGate (0.2f);
    EXPECT_FLOAT_EQ (poly->getNoiseGate(), 0.2f);

    auto* before = player->getRecogniser();
    player->setRecognitionMode (20);
    EXPECT_EQ (player->getRecogniser(), before) << "another mode keeps the recogniser";
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    EXPECT_NE (player->getRecogniser(), nullptr);

    // The tuning replaces the pitch shift with its offset and rebuilds the recogniser.
    player->setPitchShift (5);
    TuningRecord dropD;
    dropD.openNote[0] = 38;
    // Holding a reference keeps the old recogniser alive. Were it freed, the new one could be
    // placed at the same address, and comparing the pointers would prove nothing.
    const juce::ReferenceCountedObjectPtr<RecognitionProcessor> held (player->getRecogniser());
    player->setTuning (dropD);
    EXPECT_EQ (player->getPitchShift(), 0);
    EXPECT_EQ (player->getTuning().openNote[0], 38);
    EXPECT_NE (player->getRecogniser(), held.get());

    // A new sample rate rebuilds it for that rate and clears the pitch shift.
    player->setPitchShift (3);
    prepare (48000, blockSize);
    // The pointer is fetched again because the earlier one belongs to a recogniser that has been
    // replaced.
    poly = dynamic_cast<GuitarRecognitionProcessor7*> (player->getRecogniser());
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->getSampleRate(), 48000);
    EXPECT_EQ (player->getPitchShift(), 0);

    player->setRecognitionMode (CadenzorPlayer::recognitionOff);
    EXPECT_EQ (player->getRecogniser(), nullptr);
}

TEST_F (PlayerTest, RecognitionSwitchedOnBeforeTheDeviceRunsWaitsForItsRate)
{
    // Both kinds of recogniser are tried. In the second round the mode is already on, and the new
    // number of voices brings in the other kind.
    for (int polyphony : {1, 6})
    {
        player->setPolyphony (polyphony);
        player->setRecognitionMode (CadenzorPlayer::recognitionOn);
        ASSERT_NE (player->getRecogniser(), nullptr);
        for (int k = 0; k < 10; ++k)
            runConstantBlock (0.3f);
        EXPECT_EQ (engine->getAnalysisFrameFifo().getNumReady(), 0) << "no frames at an unknown rate";
    }

    // The rate is known from here on. Six voices remain set from the last round, hence the
    // polyphonic type below.
    prepare();
    auto* poly = dynamic_cast<GuitarRecognitionProcessor7*> (player->getRecogniser());
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->getSampleRate(), rate);
}

TEST_F (PlayerTest, SettersStoreWhatTheBlocksAndPagesRead)
{
    prepare();
    load (INSTRUMENT, "Built-in", "mda JX10");

    // Without a recogniser the pitch-bend range is left alone.
    player->setPitchBendRange (7);
    EXPECT_EQ (player->getPitchBendRange(), 0);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);
    player->setPitchBendRange (7);
    EXPECT_EQ (player->getPitchBendRange(), 7);
    // The range is also passed on to the loaded instrument, which is why one was loaded at the
    // start of the test.
    EXPECT_EQ (player->getPluginManager (INSTRUMENT).getProcessor()->getPitchBendRange(), 7);

    player->setVelocityGain (0.8f);
    player->setVelocityTone (0.5f);
    player->setVelocityCurve (-2);
    EXPECT_FLOAT_EQ (player->getVelocityGain(), 0.8f);
    EXPECT_EQ (player->getVelocityCurve(), -2);
    // A tone of 0.5 is neutral: the weight is 1 at each pitch tried, low or high.
    for (int pitch : {20, 40, 64, 100})
        EXPECT_FLOAT_EQ (player->getVelocityToneWeight (pitch), 1.0f);
    // At full tone the weight depends on the pitch: 0.5 at 70 and below zero at 20.
    player->setVelocityTone (1.0f);
    EXPECT_FLOAT_EQ (player->getVelocityToneWeight (70), 0.5f);
    EXPECT_LT (player->getVelocityToneWeight (20), 0.0f) << "the page's weight is not clamped";

    player->setSustainMode (3);
    EXPECT_EQ (player->getSustainMode(), 3);
    player->setGuitarizerEnabled (true);
    EXPECT_TRUE (player->isGuitarizerEnabled());
    player->setMasterWet (0.75f);
    EXPECT_FLOAT_EQ (player->getMasterWet(), 0.75f);

    // The pitch shift queues all-notes-off on every channel for the next block.
    player->setPitchShift (-2);
    // The pitch shift is stored as the tuning's offset, which is why setting a tuning replaces it.
    EXPECT_EQ (player->getTuning().offset, -2);
    runBlock (nullptr, blockSize);
    // Controller 123 is all-notes-off, sent once for each of the 16 MIDI channels.
    EXPECT_EQ (countController (midiOut, 123), 16);
}

TEST_F (PlayerTest, SlotAccessIsBoundsCheckedAndUnloadingEmptiesEverySlot)
{
    prepare();
    // A slot number out of range, on either side, gives the instrument slot. Addresses are
    // compared to show that it is the same manager and not an equal one.
    EXPECT_EQ (&player->getPluginManager (9), &player->getPluginManager (INSTRUMENT));
    EXPECT_EQ (&player->getPluginManager (-1), &player->getPluginManager (INSTRUMENT));
    EXPECT_EQ (&player->getMidiMachineManager (2), &player->getPluginManager (MIDI_MACHINE_3));
    // There are three machines, numbered from 0, so 3 is past the end and falls back to the first.
    EXPECT_EQ (&player->getMidiMachineManager (3), &player->getPluginManager (MIDI_MACHINE_1));

    load (INSTRUMENT, "Built-in", "mda DX10");
    load (EFFECT, "Built-in", "Direct");
    // Closing the windows must leave the processors loaded; only the unloading further down
    // empties the slots.
    player->closePluginWindows();
    EXPECT_TRUE (player->getPluginManager (EFFECT).hasProcessor());
    player->unloadPlugins();
    for (int slot = 0; slot < numPluginSlots; ++slot)
        EXPECT_FALSE (player->getPluginManager (slot).hasProcessor()) << slot;
}

TEST_F (PlayerTest, TheSecretSequenceOpensThePageOnceFromTheUpdate)
{
    prepare();
    player->setPolyphony (6);
    player->setRecognitionMode (CadenzorPlayer::recognitionOn);

    juce::MidiBuffer sequence;
    // All notes of the sequence share position 0, so their order in the buffer is what makes the
    // sequence.
    for (int note : WebPageSequence::notes)
        sequence.addEvent (MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    // The sequence is played 40 times before the update, yet the list below may hold a single
    // address.
    for (int k = 0; k < 40; ++k)
        runBlock (nullptr, blockSize, sequence);

    EXPECT_TRUE (launched.isEmpty()) << "nothing is opened from the audio thread";
    engine->update();
    EXPECT_EQ (launched, juce::StringArray (CadenzorPlayer::webPageAddress));
    EXPECT_TRUE (juce::String (CadenzorPlayer::webPageAddress).startsWith ("https://"));

    // A second round after the page has opened must not open it again.
    for (int k = 0; k < 40; ++k)
        runBlock (nullptr, blockSize, sequence);
    engine->update();
    EXPECT_EQ (launched.size(), 1);
}

TEST_F (PlayerTest, DestructionReportsEachSlotGroupAndClearsTheSlots)
{
    struct Messages : CadenzorEngineObserver
    {
        void engineMessage (int, const juce::String& text) override { texts.add (text); }
        juce::StringArray texts;
    } messages;

    engine->addObserver (&messages);
    // The observer is declared before these resets and lives until the end of the test, so it is
    // still there for messages sent during destruction.
    engine = nullptr;
    player = nullptr;

    // The MIDI machine slots report together as one group, and the order of the groups is part of
    // the check.
    const juce::StringArray expected{"Destroying Instrument Manager", "Destroying Effect Manager",
                                     "Destroying Midi Machine Manager", "Destroying Cabinet Manager",
                                     "Destroying Reverb Manager"};
    juce::StringArray seen;
    // Other messages may arrive as well, so only those about destruction are compared.
    for (const auto& text : messages.texts)
        if (text.startsWith ("Destroying"))
            seen.add (text);
    EXPECT_EQ (seen, expected);
}

//==============================================================================
TEST (RecogniserHolder, AReplacedRecogniserIsReleasedOnlyAfterTheBlockThatUsesItEnds)
{
    RecogniserHolder holder;
    auto* first = new GuitarRecognitionProcessor7 (Tuning{}, 44100);
    // A second reference keeps the object alive until the test chooses to give it up.
    RecognitionProcessor::Ptr watch (first);
    holder.replace (first);

    auto* inBlock = holder.beginBlock();
    EXPECT_EQ (inBlock, first);
    holder.replace (new GuitarRecognitionProcessor7 (Tuning{}, 44100));
    watch = nullptr;
    EXPECT_EQ (holder.getNumRetired(), 1) << "a running block still uses it";
    // The one reference left is the holder's own in its list of retired recognisers. beginBlock()
    // adds none, so without that list the block's pointer would refer to a freed object.
    EXPECT_EQ (inBlock->getReferenceCount(), 1);
    holder.endBlock();

    // The old recogniser is still retired and not yet freed, so the new one cannot have its
    // address.
    EXPECT_NE (holder.beginBlock(), first);
    holder.endBlock();
    holder.releaseRetired();
    EXPECT_EQ (holder.getNumRetired(), 0);

    // Without a block running, a replaced one goes at once.
    holder.replace (nullptr);
    EXPECT_EQ (holder.getNumRetired(), 0);
    // beginBlock() may return null when no recogniser is set, and endBlock() is still needed to
    // close the block.
    EXPECT_EQ (holder.beginBlock(), nullptr);
    holder.endBlock();
}

/** A recogniser that records where it was destroyed and fails a block that finds it destroyed. */
struct TracingRecogniser : RecognitionProcessor
{
    explicit TracingRecogniser (std::atomic<int>& destroyedElsewhereToUse)
        : destroyedElsewhere (destroyedElsewhereToUse)
    {
    }
    ~TracingRecogniser() override
    {
        // Cleared so that a block which still reaches this object can notice; process() then
        // returns true.
        alive = false;
        if (std::this_thread::get_id() != messageThread)
            ++destroyedElsewhere;
    }

    // The result is used as an alarm here: true means that the object was already destroyed, not
    // that a frame is ready.
    bool process (const float*, int, int, int, AnalysisFrame&) noexcept override { return ! alive.load(); }
    float getFramePeriodMs() const noexcept override { return 5.8f; }
    void setMode (int) override {}
    void setWindowOption (int) override {}
    void setNoiseGate (float) noexcept override {}
    float getDetectionLevel() const noexcept override { return 0.0f; }
    void setInputGain (float) noexcept override {}
    void setNoteThreshold (int, float) noexcept override {}
    void setAuxFlag (bool) noexcept override {}
    bool pullSpectrumFrames (const float*, int, float*, float*, double&, double&) noexcept override { return false; }

    // Atomic because the thread running blocks reads it while another may be destroying the
    // object.
    std::atomic<bool> alive{true};
    std::atomic<int>& destroyedElsewhere;
    // Set during construction, so it names the thread that created the recogniser, which is the
    // one expected to destroy it.
    const std::thread::id messageThread = std::this_thread::get_id();
};

TEST (RecogniserHolder, ReplacementsWhileAnotherThreadRunsBlocksFreeOnlyOnTheReplacingThread)
{
    RecogniserHolder holder;
    std::atomic<int> destroyedElsewhere{0};
    std::atomic<int> blocksOnDeadRecognisers{0};
    std::atomic<bool> stop{false};
    // The other thread uses this frame in its blocks, so it is deleted only after that thread has
    // been joined.
    AnalysisFrame* frame = new AnalysisFrame();
    holder.replace (new TracingRecogniser (destroyedElsewhere));

    std::thread audio (
        [&]
        {
            float samples[4] = {};
            while (! stop.load())
            {
                if (auto* r = holder.beginBlock())
                    if (r->process (samples, 4, 0, 0, *frame))
                        ++blocksOnDeadRecognisers;
                // Called in each round, also when there was no recogniser; otherwise the holder
                // would take the block as still running.
                holder.endBlock();
            }
        });
    for (int i = 0; i < 2000; ++i)
    {
        // Every seventh round, beginning with the first, sets no recogniser, so the other thread
        // also meets null between blocks.
        holder.replace (i % 7 == 0 ? nullptr : new TracingRecogniser (destroyedElsewhere));
        // Recognisers that a block was using when they were replaced are freed from here, on this
        // thread, once that block has ended.
        holder.releaseRetired();
    }
    stop = true;
    // After the join no block can be running, so the release that follows must leave nothing
    // retired.
    audio.join();
    holder.releaseRetired();

    EXPECT_EQ (holder.getNumRetired(), 0);
    EXPECT_EQ (blocksOnDeadRecognisers.load(), 0);
    EXPECT_EQ (destroyedElsewhere.load(), 0);
    delete frame;
}
} // namespace
