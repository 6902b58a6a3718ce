// The audio system's block path, driven by hand as a device would drive it: channel counts, MIDI in and
// out, the load ring, the MIDI input choice and the absence of allocations.
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "support/AllocationCounter.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/engine/ThresholdNoteProcessor.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{

using korvane::test::AllocationCounter;
using korvane::test::FakeMidiBackend;
using korvane::test::offlineAudioOptions;
using korvane::test::offlineDeviceState;
using korvane::test::RecordingLogger;
using korvane::test::ThresholdNoteProcessor;

// Fills the outputs before a block. It differs from silence and from the input values the tests
// use (0.25 and 0.5), so a channel that was never written cannot pass for a cleared or a copied
// one.
constexpr float untouched = 0.7f;

/** The channel arrays of one device block. */
struct DeviceBlock
{
    DeviceBlock (int inputCount, int outputCount, int sampleCount, float inputValue)
        : inputs ((size_t) inputCount, std::vector<float> ((size_t) sampleCount, inputValue))
        , outputs ((size_t) outputCount, std::vector<float> ((size_t) sampleCount, untouched))
        , samples (sampleCount)
    {
        for (auto& channel : inputs)
            inputPointers.push_back (channel.data());
        for (auto& channel : outputs)
            outputPointers.push_back (channel.data());
    }

    // Runs the device callback on the calling thread. The same block can be run again and again:
    // the inputs keep their value, and the outputs hold what the last run wrote.
    void runOn (JuceAudioSystem& system)
    {
        system.audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputs.size(), outputPointers.data(),
                                                 (int) outputs.size(), samples, {});
    }

    std::vector<std::vector<float>> inputs, outputs;
    // These point into the vectors above and own nothing. The channels must not be resized once
    // the constructor has run, and a copy of the block would still point at the original's
    // samples.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    int samples;
};

// Each test gets a fresh system with two MIDI inputs, one MIDI output and a processor that is not
// yet hooked up, so a test can also run blocks without one.
struct AudioSystemBlocks : ::testing::Test
{
    std::shared_ptr<FakeMidiBackend> midi = std::make_shared<FakeMidiBackend>();
    // Declared before the system, which is given its address, and so destroyed after it.
    RecordingLogger log;
    std::unique_ptr<JuceAudioSystem> system;
    juce::ReferenceCountedObjectPtr<ThresholdNoteProcessor> processor = new ThresholdNoteProcessor();

    AudioSystemBlocks()
    {
        midi->addOutput ("Synth", "synth-1");
        // The order matters: the tests open "Keys" as index 0 and "Pads" as index 1.
        midi->inputs.add ({"Keys", "keys-1"});
        midi->inputs.add ({"Pads", "pads-1"});

        const auto state = offlineDeviceState();
        // The device is opened but never started: the blocks below come from the test, as from a driver.
        system = std::make_unique<JuceAudioSystem> ("Korvane", &log, state.get(), offlineAudioOptions (midi));
        // The routing is rescanned once the output is in the backend; a test that adds another
        // output later has to rescan again.
        system->getMidiOutputRouting()->rescanNow();
        // With rate and block size both known from here on, hooking up a processor also prepares
        // it.
        system->prepareProcessor (44100, 256);
    }

    // The processor is declared after the system, so its reference is dropped first. Unhooking
    // here makes the system let go of it before that.
    ~AudioSystemBlocks() override { system->hookUpEngine (nullptr); }
};

TEST_F (AudioSystemBlocks, WithoutAProcessorOutputsAreClearedAndTheBlocksMidiIsDropped)
{
    // Queued while no processor is hooked up. The first block has to use it up, or it would sound
    // late in whichever processor comes next.
    system->addMidiMessage (0, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90));
    DeviceBlock block (1, 2, 256, 0.5f);
    block.runOn (*system);
    // The channels start at 0.7, so a greatest sample of 0 means that each one was overwritten.
    for (const auto& channel : block.outputs)
        EXPECT_EQ (juce::FloatVectorOperations::findMaximum (channel.data(), 256), 0.0f);

    system->hookUpEngine (processor.get());
    DeviceBlock next (1, 2, 256, 0.5f);
    next.runOn (*system);
    // The count is 1, not 2: the block run before the hook-up never reached the processor. Had the
    // note waited, it would be seen in this block.
    EXPECT_EQ (processor->blocks.load(), 1);
    EXPECT_EQ (processor->numSeen.load(), 0);
}

TEST_F (AudioSystemBlocks, ProcessorGetsAtLeastTwoOutputsAndOnlyTheDevicesChannelsAreWritten)
{
    struct Case
    {
        // processorOutputs is the device's output count, but at least 2: a mono device gives 2,
        // four channels stay 4.
        int inputs, outputs, processorOutputs;
    };
    system->hookUpEngine (processor.get());
    // The row with no outputs skips the channel loop below and checks only the counts. The row
    // with no inputs must give silence, not the fill value.
    for (const auto c : {Case{1, 2, 2}, Case{1, 1, 2}, Case{2, 0, 2}, Case{1, 4, 4}, Case{0, 2, 2}})
    {
        DeviceBlock block (c.inputs, c.outputs, 128, 0.25f);
        block.runOn (*system);
        EXPECT_EQ (processor->lastInputChannels.load(), c.inputs);
        EXPECT_EQ (processor->lastOutputChannels.load(), c.processorOutputs);
        EXPECT_EQ (processor->lastSamples.load(), 128);
        // The processor copies input 0 to its first two outputs and leaves the rest silent.
        for (int ch = 0; ch < c.outputs; ++ch)
        {
            const float expected = ch < 2 && c.inputs > 0 ? 0.25f : 0.0f;
            // The first and the last sample are both checked, so a block written only in part is
            // noticed.
            EXPECT_EQ (block.outputs[(size_t) ch].front(), expected) << c.outputs << " outputs, channel " << ch;
            EXPECT_EQ (block.outputs[(size_t) ch].back(), expected) << c.outputs << " outputs, channel " << ch;
        }
    }
    // The system was prepared for 256 samples; the block size it reports follows the blocks that
    // really arrive.
    EXPECT_EQ (system->getBlockSize(), 128);
}

TEST_F (AudioSystemBlocks, MidiInputOfOneBlockEntersTheNextAtPositionZeroInOrder)
{
    system->hookUpEngine (processor.get());
    // The MIDI input functions return an error text, so an empty string means success.
    ASSERT_EQ (system->openMidiInput (1), juce::String());
    EXPECT_EQ (system->getMidiInputName(), juce::String ("Pads"));

    // The processor's block 0, run before any note is played. The notes then fall between two
    // blocks, and block 1 must take them all.
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    for (int i = 0; i < 20; ++i)
        midi->playIntoInputs (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90));
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    // A third block shows that the notes were taken out of the queue: if they were delivered
    // again, the count below would be 40.
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);

    ASSERT_EQ (processor->numSeen.load(), 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (processor->seen[(size_t) i].block, 1) << i;
        EXPECT_EQ (processor->seen[(size_t) i].position, 0) << i;
        EXPECT_EQ (processor->seen[(size_t) i].note, 40 + i) << i;
    }
}

TEST_F (AudioSystemBlocks, InputSysExDumpsPassAndLongerOnesAreLoggedOnceOnTheMessageThread)
{
    system->hookUpEngine (processor.get());
    ASSERT_EQ (system->openMidiInput (0), juce::String());
    const auto sysEx = [] (int bytes)
    {
        // createSysExMessage adds the start and end bytes itself, so the payload is two bytes
        // short of the wanted message length.
        std::vector<juce::uint8> payload ((size_t) bytes - 2, 0x22);
        return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
    };
    midi->playIntoInputs (sysEx (30000));
    // One byte over the limit: 65529 + 1 gives the 65530 named in the report.
    midi->playIntoInputs (sysEx (MidiMessageFifo::maxMessageBytes + 1));
    midi->playIntoInputs (sysEx (100000));
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    EXPECT_EQ (processor->numSeen.load(), 1) << "the dump within the limit reached the block";

    const juce::String report = "A MIDI input message of 65530 bytes is too long and was dropped (at most 65529 "
                                "bytes pass)";
    // The test runs on the message thread and has not run its loop since the block, so a report
    // that was properly queued cannot have been logged yet.
    EXPECT_FALSE (log.hasLine (report)) << "never logged from the MIDI input's thread";
    // Reported from the message thread once the block has queued it.
    runMessageLoopUntil ([&] { return log.hasLine (report); });
    // Delivers whatever else is queued before the lines are counted, so that a second copy of the
    // report would show.
    runPendingMessages();
    const auto lines = log.getLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), report), 1) << lines.joinIntoString ("\n");
}

TEST_F (AudioSystemBlocks, MidiInputByIdentifierOpensTheDeviceSeenEvenAfterTheListMoved)
{
    EXPECT_EQ (system->getMidiInputDevices().size(), 2);
    // A device plugged in before "Pads" moves every index; the identifier still names "Pads".
    midi->inputs.insert (0, {"Early", "early-1"});
    // "Pads" was index 1 and is now index 2. Opening by the old index would have given "Keys".
    ASSERT_EQ (system->openMidiInputByIdentifier (midi->inputs[2].identifier), juce::String());
    EXPECT_EQ (system->getMidiInputName(), juce::String ("Pads"));
    EXPECT_EQ (system->getMidiInputIdentifier(), midi->inputs[2].identifier);

    // Unplugged meanwhile: the error names the identifier, is logged, and the old input is closed.
    const auto error = system->openMidiInputByIdentifier ("gone-9");
    EXPECT_EQ (error, juce::String ("Error opening midi device gone-9"));
    EXPECT_TRUE (log.hasLine (error));
    EXPECT_EQ (system->getMidiInputName(), juce::String());
    EXPECT_EQ (system->getMidiInputIdentifier(), juce::String());

    // An input is opened first so that the empty identifier has something to close.
    ASSERT_EQ (system->openMidiInputByIdentifier ("early-1"), juce::String());
    EXPECT_EQ (system->openMidiInputByIdentifier ({}), juce::String()) << "the empty identifier closes";
    EXPECT_EQ (system->getMidiInputName(), juce::String());
}

TEST_F (AudioSystemBlocks, MidiInputIsChosenByIndexWithTheIndexRangeChecked)
{
    // Nothing open: closing changes nothing.
    EXPECT_EQ (system->openMidiInput (-1), juce::String());
    EXPECT_EQ (system->getMidiInputName(), juce::String());
    EXPECT_EQ (system->getMidiInputNames(), (juce::StringArray{"Keys", "Pads"}));

    ASSERT_EQ (system->openMidiInput (0), juce::String());
    EXPECT_EQ (system->getMidiInputName(), juce::String ("Keys"));

    // An index past the list fails with the index and closes the input that was open.
    EXPECT_EQ (system->openMidiInput (7), juce::String ("Error opening midi device 7"));
    EXPECT_EQ (system->getMidiInputName(), juce::String());
    // The note shows that the input is really closed, not just its name cleared: with "Keys" still
    // open it would reach this block.
    system->hookUpEngine (processor.get());
    midi->playIntoInputs (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90));
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    EXPECT_EQ (processor->numSeen.load(), 0);
}

TEST_F (AudioSystemBlocks, MidiOutputGoesToTheSelectedOutputUnlessSuppressed)
{
    struct Case
    {
        const char* output;
        bool suppressed;
        // Two of the three blocks below are loud, so 2 notes are sent when an output is selected
        // and not suppressed, and 0 otherwise.
        size_t sent;
    };
    system->hookUpEngine (processor.get());
    // The last case shows that nothing made while no output was selected is sent later.
    for (const auto c : {Case{"Synth", false, 2}, Case{"Synth", true, 0}, Case{"", false, 0}, Case{"Synth", false, 2}})
    {
        // The backend keeps its messages from case to case, so each case counts only what was
        // added since this point.
        const auto before = midi->sentMessages().size();
        // The empty name selects no output, and that counts as success too.
        ASSERT_TRUE (system->openMidiOutput (c.output));
        EXPECT_EQ (system->getMidiOutputName(), juce::String (c.output));
        system->setMidiOutputSuppressed (c.suppressed);
        // Set back for each case, so that the suppressed case cannot colour the ones after it.
        processor->sawNullMidiOut = false;

        // Loud blocks make a note-on each; a quiet one makes none.
        DeviceBlock (1, 2, 256, 0.5f).runOn (*system);
        DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
        DeviceBlock (1, 2, 256, 0.5f).runOn (*system);

        const auto sent = midi->sentMessages();
        EXPECT_EQ (sent.size() - before, c.sent) << c.output << " " << c.suppressed;
        // Suppressing hands the processor a null MIDI output. Having no output selected does not:
        // the processor still gets one to write to, and its notes are dropped.
        EXPECT_EQ (processor->sawNullMidiOut.load(), c.suppressed);
        for (auto i = before; i < sent.size(); ++i)
        {
            EXPECT_EQ (sent[i].port, juce::String ("Synth"));
            EXPECT_TRUE (sent[i].message.isNoteOn());
        }
    }
}

/** An output port that counts what it sends and notes the thread that closes it. */
struct ThreadNotingPort : MidiOutputPort
{
    ThreadNotingPort (std::atomic<int>& sentCount, std::thread::id& closingThread)
        : sent (sentCount)
        , closedOn (closingThread)
    {
    }
    ~ThreadNotingPort() override { closedOn = std::this_thread::get_id(); }
    // Called on the audio thread while the test reads the count on its own, hence the atomic.
    void sendMessageNow (const juce::MidiMessage&) override { ++sent; }

    // Both references are to variables of the test, which outlive the port, so they can still be
    // read after it is closed.
    std::atomic<int>& sent;
    std::thread::id& closedOn;
};

TEST_F (AudioSystemBlocks, AReplacedOutputIsClosedOnTheMessageThreadWhileBlocksRun)
{
    std::atomic<int> sent{0};
    // Until the port is closed this names no thread, so a port that was never closed fails the
    // comparison too.
    std::thread::id closedOn;
    system->hookUpEngine (processor.get());
    ASSERT_TRUE (system->setMidiOutputDevice (
        MidiOutputDevice::create (std::make_unique<ThreadNotingPort> (sent, closedOn), "Noting")));
    EXPECT_EQ (system->getMidiOutputName(), juce::String ("Noting"));

    std::atomic<bool> running{true};
    std::thread audio (
        [&]
        {
            // Each run of this loud block makes one note-on, so the port is in use nearly without
            // pause.
            DeviceBlock loud (1, 2, 64, 0.5f);
            while (running)
                loud.runOn (*system);
        });
    // Waits until the audio thread has plainly been sending, so that the output is replaced
    // between running blocks and not before the first.
    while (sent.load() < 50)
        std::this_thread::yield();

    // The routing held the only reference; the audio thread sends without taking one, so the port is
    // closed here and never under a block.
    system->setMidiOutputDevice (nullptr);
    EXPECT_EQ (closedOn, std::this_thread::get_id());
    // Read while the audio thread still runs blocks. Those later blocks make notes too, so an
    // equal count after the join shows that none went to the closed port.
    const int sentWhenClosed = sent.load();
    running = false;
    audio.join();
    EXPECT_EQ (sent.load(), sentWhenClosed);
}

TEST_F (AudioSystemBlocks, AnOutputThatCannotBeOpenedIsLoggedAndChangesNothing)
{
    // The output that has to survive each failed attempt below.
    ASSERT_TRUE (system->openMidiOutput ("Synth"));
    midi->canCreateVirtual = false;
    midi->refusedIdentifiers.add ("synth-2");
    midi->addOutput ("Synth 2", "synth-2");
    system->getMidiOutputRouting()->rescanNow();

    // Three ways to fail: a virtual port the backend will not create, a listed port whose
    // identifier it refuses, and a name that no port has.
    for (const char* name : {"virtualmidi", "Synth 2", "Nobody"})
    {
        // Cleared for each name, so that exactly one line per attempt can be expected.
        log.clear();
        EXPECT_FALSE (system->openMidiOutput (name)) << name;
        EXPECT_EQ (system->getMidiOutputName(), juce::String ("Synth")) << name;
        ASSERT_EQ (log.getLines().size(), 1) << name;
        EXPECT_TRUE (log.getLines()[0].startsWith ("Error opening midi device " + juce::String (name)))
            << log.getLines()[0];
    }
}

TEST_F (AudioSystemBlocks, DescriptionCountsCallbacks)
{
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    DeviceBlock (1, 2, 256, 0.0f).runOn (*system);
    // After the letter come the 2 callbacks, the sample rate and the blocks per second: 44100 /
    // 256 is about 172.3, given as 172. Callbacks count even without a processor.
    EXPECT_EQ (system->getDescription(), juce::String ("j 2 44100 172"));
    EXPECT_EQ (system->getCallbackCount(), 2);
}

TEST_F (AudioSystemBlocks, BlocksAllocateNothingAfterTheFirst)
{
    auto engine = juce::ReferenceCountedObjectPtr<CadenzorEngine> (
        new CadenzorEngine (juce::File::getSpecialLocation (juce::File::tempDirectory), false));
    engine->prepare (44100, 256);

    ASSERT_TRUE (system->openMidiOutput ("Synth"));
    ASSERT_EQ (system->openMidiInput (0), juce::String());
    // Makes room for the sent messages beforehand, so that the fake's own record of them does not
    // allocate while allocations are counted.
    midi->reserveSent (64);
    for (Processor2* p : {(Processor2*) processor.get(), (Processor2*) engine.get()})
    {
        system->hookUpEngine (p);
        DeviceBlock loud (1, 2, 256, 0.5f);
        loud.runOn (*system); // warm-up

        // Queued before counting starts. The first counted block takes them in, so the MIDI input
        // path is measured along with the audio.
        for (int i = 0; i < 20; ++i)
            midi->playIntoInputs (juce::MidiMessage::controllerEvent (1, 7, i));
        const auto sentBefore = midi->sentMessages().size();
        {
            AllocationCounter counter;
            loud.runOn (*system);
            loud.runOn (*system);
            EXPECT_EQ (counter.getCount(), 0u) << p->getName();
        }
        if (p == processor.get())
        {
            // One note-on for each of the two counted loud blocks: the output path was really in
            // use while nothing was allocated.
            EXPECT_EQ (midi->sentMessages().size(), sentBefore + 2);
            EXPECT_EQ (processor->numSeen.load(), 20);
        }
    }
    // The engine belongs to this test and is gone before the fixture's destructor unhooks, so it
    // has to be unhooked here.
    system->hookUpEngine (nullptr);
}

//==============================================================================
/** An audio system without a device, to write the load ring directly. */
struct LoadProbe : AudioSystemManager
{
    LoadProbe()
        : AudioSystemManager ("Korvane", nullptr, std::make_shared<FakeMidiBackend>(), false)
    {
    }
    juce::String start() override { return {}; }
    juce::String stop() override { return {}; }
    using ExternalAudioSystem::recordLoad;

    // Runs one block with a single output and no inputs, where the null input array goes with a
    // channel count of 0.
    void block (int sampleCount)
    {
        std::vector<float> channel ((size_t) sampleCount);
        float* outputs[] = {channel.data()};
        juce::MidiBuffer midi;
        processDeviceBlock (nullptr, 0, outputs, 1, sampleCount, midi);
    }
};

TEST (AudioSystemLoad, AveragesAndPeaksOverThreeSecondsOfBlocksAtMost1980)
{
    struct Case
    {
        // callbacksPerSecond is rate / block size to the nearest whole number (48000 / 4096 = 11.7
        // gives 12), and entries is three times that, at most 1980: 3 * 172 = 516, while 3 * 3000
        // is cut to 1980.
        int sampleRate, blockSize, callbacksPerSecond, entries;
        const char* description;
    };
    for (const auto c : {Case{44100, 256, 172, 516, "e 44100 172"}, Case{96000, 32, 3000, 1980, "e 96000 3000"},
                         Case{48000, 4096, 12, 36, "e 48000 12"}})
    {
        LoadProbe probe;
        probe.prepareProcessor (c.sampleRate, c.blockSize);
        // Preparing alone does not make the rate of blocks known; it takes a block. Any load this
        // block itself records is pushed out when the ring is filled below.
        probe.block (c.blockSize);
        EXPECT_EQ (probe.getCallbacksPerSecond(), c.callbacksPerSecond);
        EXPECT_EQ (probe.getDescription(), juce::String (c.description));

        // Older blocks load 3.0, the newest `entries` blocks 1.0 and 0.5 in turn: a read of one entry
        // more would see a 3.0.
        for (int i = 0; i < ExternalAudioSystem::loadRingSize; ++i)
            probe.recordLoad (3.0f);
        // The count is even in each case, so there are as many 1.0 as 0.5 and the average is
        // exactly 0.75. Reading one entry too few would drop a 1.0: for 516 entries the average
        // would fall to 386 / 515, about 0.7495.
        for (int i = 0; i < c.entries; ++i)
            probe.recordLoad (i % 2 == 0 ? 1.0f : 0.5f);
        EXPECT_EQ (probe.getLoad (true), 1.0f) << c.sampleRate << "/" << c.blockSize;
        EXPECT_FLOAT_EQ (probe.getLoad (false), 0.75f) << c.sampleRate << "/" << c.blockSize;
    }
}

TEST (AudioSystemLoad, IsZeroBeforeTheRateOfBlocksIsKnown)
{
    LoadProbe probe;
    EXPECT_EQ (probe.getDescription(), juce::String ("e 0 200"));
    // A block before any sample rate, and one of no samples, give no rate of blocks.
    for (int rate : {0, 44100})
    {
        probe.prepareProcessor (rate, 256);
        // A load is in the ring, yet both reads below must give 0: with no rate of blocks, three
        // seconds hold no entries, and an average must not divide by that.
        probe.recordLoad (0.5f);
        probe.block (rate == 0 ? 256 : 0);
        EXPECT_EQ (probe.getCallbacksPerSecond(), 0);
        EXPECT_EQ (probe.getLoad (true), 0.0f);
        EXPECT_EQ (probe.getLoad (false), 0.0f);
    }
}

TEST (AudioSystemHookUp, PreparesTheNewProcessorOnlyWhenRateAndBlockSizeAreBothKnownAndReleasesTheOld)
{
    struct Case
    {
        int sampleRate, blockSize, prepares;
    };
    for (const auto c : {Case{0, 0, 0}, Case{44100, 0, 0}, Case{0, 256, 0}, Case{44100, 256, 1}})
    {
        LoadProbe probe;
        // No processor is hooked up yet, so this only sets the rate and block size that the
        // hook-ups below go by.
        probe.prepareProcessor (c.sampleRate, c.blockSize);
        juce::ReferenceCountedObjectPtr<ThresholdNoteProcessor> first = new ThresholdNoteProcessor(),
                                                                second = new ThresholdNoteProcessor();
        probe.hookUpEngine (first.get());
        EXPECT_EQ (first->prepares.load(), c.prepares) << c.sampleRate << "/" << c.blockSize;
        probe.hookUpEngine (second.get());
        // The old processor is released even in the cases where it was never prepared.
        EXPECT_EQ (first->releases.load(), 1);
        EXPECT_EQ (second->prepares.load(), c.prepares) << c.sampleRate << "/" << c.blockSize;
        EXPECT_EQ (probe.getCurrentProcessor(), second.get());
        if (c.prepares > 0)
        {
            EXPECT_EQ (second->preparedRate.load(), c.sampleRate);
        }
        // Hooking up nothing releases the last processor as well, and does so before the
        // references declared after the probe are dropped.
        probe.hookUpEngine (nullptr);
        EXPECT_EQ (second->releases.load(), 1);
    }
}
} // namespace
