/*
 * Drives a CadenzorEngine without an audio device and compares what it reports with an expected
 * log. The fixture hands the engine a TestPlayer, which is both its actor and an observer; it and
 * the other recording observers write lines into one shared Log, so the order between them can be
 * checked. Blocks go in through runBlock or processAudioDevice, and what they raise on the audio
 * side reaches observers when update is called. The tests follow start, stop and destruction, MIDI
 * and panic queues, observer lists that change during delivery, folder names and allocation.
 */
#include "engine/core/CadenzorEngine.h"
#include "engine/midi/FrameToMidi.h"
#include "engine/midi/NoteDataSysex.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/engine/ObserverReentrancy.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Log = std::vector<juce::String>;

/** Records what the engine tells it, as lines prefixed with its name. */
struct RecordingObserver : CadenzorEngineObserver
{
    // Starts detached and hears nothing until a test adds it with addObserver. Track data is
    // declined in either case; the flag decides about frames.
    RecordingObserver (Log& logToUse, juce::String nameToUse, bool frames = true)
        : CadenzorEngineObserver (frames, false)
        , log (logToUse)
        , name (std::move (nameToUse))
    {
    }

    // Attaches through the base class, so no addObserver call is needed, and it asks for frames
    // and tracks alike.
    RecordingObserver (CadenzorEngine* engine, Log& logToUse, juce::String nameToUse)
        : CadenzorEngineObserver (engine)
        , log (logToUse)
        , name (std::move (nameToUse))
    {
    }

    void engineMessage (int level, const juce::String& text) override
    {
        log.push_back (name + ": " + juce::String (level) + " " + text);
    }
    void processingWillStop() override { log.push_back (name + ": will stop"); }
    void processingStopped() override { log.push_back (name + ": stopped"); }
    void programChange (int channel, int program) override
    {
        log.push_back (name + ": program " + juce::String (channel) + " " + juce::String (program));
    }
    // The values are dropped: the line just marks that a delivery took place, which tests use to
    // check its order and its receivers.
    void levelsChanged (CadenzorPlayer*, juce::int32, juce::int32, juce::int32, juce::int32, juce::int32,
                        juce::int32) override
    {
        log.push_back (name + ": levels");
    }
    void noteEvent (CadenzorPlayer*, int position, int note, int velocity) override
    {
        log.push_back (name + ": note " + juce::String (position) + " " + juce::String (note) + " " +
                       juce::String (velocity));
    }

    // A reference, so several observers can write to one log and their lines interleave in the
    // order of the calls. The log must outlive them.
    Log& log;
    juce::String name;
};

/** Stands in the engine's player slot: an actor and a player that registers itself as an observer the way
    a player does, and records its blocks. */
struct TestPlayer : CadenzorActor, EnginePlayer, RecordingObserver
{
    TestPlayer (CadenzorEngine& e, Log& logToUse)
        : RecordingObserver (logToUse, "player")
        , engine (e)
    {
        // Runs while the engine is still being constructed, which is how the player comes to hear
        // the engine's first messages.
        engine.addObserver (this);
    }

    ~TestPlayer() override
    {
        // Logged before leaving the list. The engine's observer list must still exist at this
        // point, so the engine has to let go of its actors while it is otherwise intact.
        log.push_back ("player: destroyed");
        engine.removeObserver (this);
    }

    bool processBlock (const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out, int timeMs, int rate,
                       juce::MidiBuffer& midi, juce::MidiBuffer*, const AnalysisFrame* frame) override
    {
        ++blocks;
        lastTime = timeMs;
        lastRate = rate;
        lastFrame = frame;
        // Replaced on every block, so lastMidi shows the latest block alone. The length of -1
        // takes all events, and the offset of 0 keeps their positions.
        lastMidi.clear();
        lastMidi.addEvents (midi, 0, -1, 0);
        // Gives each channel its own level, so swapped or doubled channels show up: with silent
        // input, channel 0 gets 0.25 * 1 = 0.25 and channel 1 gets 0.25 * 2 = 0.5.
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                out.setSample (c, i,
                               outputLevel * (float) (c + 1) + (in.getNumChannels() > 0 ? in.getSample (0, i) : 0.0f));
        return true;
    }

    void prepare (int rate, int size) override
    {
        log.push_back ("player: prepare " + juce::String (rate) + " " + juce::String (size));
    }
    void release() override { log.push_back ("player: release"); }
    juce::Component* getSubComponent (void*) override { return nullptr; }

    CadenzorPlayer* getCadenzorPlayer() noexcept override { return nullptr; }
    TuningRecord getTuning() const noexcept override { return tuning; }
    float getVelocityGain() const noexcept override { return velocity.gain; }
    float getVelocityTone() const noexcept override { return velocity.tone; }
    int getVelocityCurve() const noexcept override { return velocity.curve; }
    void setRecognitionMode (int mode) override { log.push_back ("player: recognition " + juce::String (mode)); }

    CadenzorEngine& engine;
    TuningRecord tuning;
    VelocitySettings velocity;
    float outputLevel = 0.25f;
    // The -1 values cannot be mistaken for a block at time 0, so a test can tell that processBlock
    // really set them.
    int blocks = 0, lastTime = -1, lastRate = -1;
    // Starts as an address that is not null, so finding nullptr later proves that a block passed
    // one in. It may be compared but must not be dereferenced.
    const AnalysisFrame* lastFrame = reinterpret_cast<const AnalysisFrame*> (1);
    juce::MidiBuffer lastMidi;
};

/** Lines of a log that start with a prefix. */
Log linesOf (const Log& log, const juce::String& prefix)
{
    Log lines;
    for (const auto& line : log)
        if (line.startsWith (prefix))
            lines.push_back (line);
    return lines;
}

// Owns the engine and everything it refers to. The log is declared ahead of the engine because the
// player writes to it from its constructor to its destructor.
struct EngineTest : ::testing::Test
{
    void SetUp() override
    {
        base = scratch.getFile();
        // The engine calls this factory during its own construction. It takes the
        // reference-counted pointer and so owns the player; the fixture's raw pointer is borrowed
        // and dangles once the engine is gone.
        engine = std::make_unique<CadenzorEngine> (base, false,
                                                   [this] (CadenzorEngine& e)
                                                   {
                                                       player = new TestPlayer (e, log);
                                                       return CadenzorActor::Ptr (player);
                                                   });
    }

    void TearDown() override
    {
        // The engine goes first, as it may still use its folder and its player writes to the log
        // on the way out.
        engine = nullptr;
        base.deleteRecursively();
    }

    /** Runs one block of n samples through the engine with the given device MIDI. */
    int runBlock (int n, juce::MidiBuffer midi = {}, int outChannels = 2, int outSamples = -1)
    {
        // Input is one silent channel, so the output shows the player's level alone. An outSamples
        // below 0 means the same length as the input; other values build the mismatched blocks
        // that the engine refuses.
        in.setSize (1, n);
        in.clear();
        out.setSize (outChannels, outSamples < 0 ? n : outSamples);
        out.clear();
        return engine->processAudioDevice (in, out, midi, nullptr);
    }

    korvane::test::TemporaryFolder scratch{"korvane-engine-test"};
    juce::File base;
    Log log;
    TestPlayer* player = nullptr;
    std::unique_ptr<CadenzorEngine> engine;
    juce::AudioSampleBuffer in, out;
};

TEST_F (EngineTest, ConstructionReportsItsStepsToThePlayer)
{
    // Comparing the whole log, not a part of it, proves that the player existed before the first
    // of these messages was sent.
    const Log expected = {"player: 0 Initializing audio formats", "player: 0 Initializing plugin formats",
                          "player: 0 CadenzorEngine is ready"};
    EXPECT_EQ (log, expected);
    EXPECT_EQ (engine->getNumActors(), 1);
    EXPECT_EQ (engine->getEnginePlayer (0), player);
    // Indexes outside the list, negative ones included, give null rather than failing.
    EXPECT_EQ (engine->getEnginePlayer (1), nullptr);
    EXPECT_EQ (engine->getPlayer (1), nullptr);
    EXPECT_EQ (engine->getPlayer (-1), nullptr);
    EXPECT_FALSE (engine->isRunning());

    EXPECT_NE (engine->getAudioFormatManager().findFormatForFileExtension ("wav"), nullptr);
    EXPECT_NE (engine->getAudioFormatManager().findFormatForFileExtension ("flac"), nullptr);
    EXPECT_NE (engine->getAudioFormatManager().findFormatForFileExtension ("ogg"), nullptr);
    EXPECT_NE (engine->getAudioFormatManager().findFormatForFileExtension ("aiff"), nullptr);
    EXPECT_EQ (engine->getAudioFormatManager().getDefaultFormat()->getFormatName(),
               juce::WavAudioFormat().getFormatName());
    EXPECT_GE (engine->getPluginFormatManager().getNumFormats(), 1);
}

TEST_F (EngineTest, StartStopAndDestructionReportInOrder)
{
    log.clear();
    // Being a local, it is destroyed after the engine is reset below, so its destructor must cope
    // with an engine that no longer exists.
    RecordingObserver observer (engine.get(), log, "observer"); // outlives the engine on purpose

    EXPECT_EQ (engine->start(), "");
    EXPECT_TRUE (engine->isRunning());
    EXPECT_TRUE (engine->isProcessing());
    // A second start answers with an error text but leaves the running engine as it was.
    EXPECT_EQ (engine->start(), "Engine is already running");
    EXPECT_TRUE (engine->isRunning());

    Log expectedStart;
    const int megahertz = juce::SystemStats::getCpuSpeedInMegahertz();
    // The engine warns about slow machines, so the expected log depends on the host: at 1200 MHz
    // the line would speak of 1.2 GHz, at 1500 or more there is none.
    if (megahertz < 1500)
        expectedStart.push_back ("observer: 1 CPU speed is estimated to " + juce::String (megahertz / 1000.0) +
                                 " GHz, which is maybe too slow");
    EXPECT_EQ (linesOf (log, "observer"), expectedStart);

    log.clear();
    EXPECT_TRUE (engine->stop());
    // Recognition is switched off before observers hear that processing will stop, so the player
    // is already idle in that respect when they react.
    const Log expectedStop = {"observer: 0 Stopping engine...", "player: recognition 0", "observer: will stop",
                              "observer: stopped", "observer: 0 Engine stopped"};
    Log stopLines;
    // The player observes too and would repeat each of these messages, so its lines are left out
    // except for the one about recognition.
    for (const auto& line : log)
        if (line.startsWith ("observer") || line == "player: recognition 0")
            stopLines.push_back (line);
    EXPECT_EQ (stopLines, expectedStop);
    EXPECT_FALSE (engine->isRunning());
    EXPECT_TRUE (engine->getClock().isFrozen());

    log.clear();
    // Stopping a stopped engine returns false and tells nobody.
    EXPECT_FALSE (engine->stop());
    EXPECT_TRUE (log.empty());

    ASSERT_EQ (engine->start(), "");
    log.clear();
    // Destroyed while running: the engine must stop itself first, with the usual messages, and
    // destroy the player after observers have heard the last of them.
    engine = nullptr;
    const Log expectedEnd = {"observer: 0 Shutting down CADENZOR Engine",
                             "observer: 0 Stopping engine...",
                             "observer: will stop",
                             "observer: stopped",
                             "observer: 0 Engine stopped",
                             "player: destroyed"};
    Log endLines;
    for (const auto& line : log)
        if (line.startsWith ("observer") || line == "player: destroyed")
            endLines.push_back (line);
    EXPECT_EQ (endLines, expectedEnd);
}

TEST_F (EngineTest, PrepareAndReleaseReachTheActors)
{
    engine->prepare (48000, 256);
    engine->release();
    const Log expected = {"player: 0 CadenzorEngine processing 48000 256", "player: prepare 48000 256",
                          "player: release"};
    // Looks at the last three lines only. The subtraction is valid because construction has
    // already logged three lines of its own.
    EXPECT_EQ (Log (log.end() - 3, log.end()), expected);
    EXPECT_EQ (engine->getSampleRate(), 48000);
    EXPECT_EQ (engine->getBlockSize(), 256);
}

TEST_F (EngineTest, MessagesFromOtherThreadsWaitForTheUpdate)
{
    log.clear();
    // The join makes sure that prepare is over before the log is read, so an empty result means
    // the message was held back and not merely late.
    std::thread ([this] { engine->prepare (44100, 512); }).join();
    // The prefix with the level picks out messages; the player's own "prepare" line does not match
    // it.
    EXPECT_EQ (linesOf (log, "player: 0"), Log());

    engine->update();
    const Log expected = {"player: 0 CadenzorEngine processing 44100 512"};
    EXPECT_EQ (linesOf (log, "player: 0"), expected);
}

TEST_F (EngineTest, BlocksRunTheActorsAndAddTheirOutput)
{
    engine->prepare (48000, 64);
    EXPECT_EQ (runBlock (64), 0);
    EXPECT_EQ (player->blocks, 1);
    EXPECT_EQ (player->lastTime, 0);
    EXPECT_EQ (player->lastRate, 48000);
    EXPECT_EQ (player->lastFrame, nullptr);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.5f);
    // Still 0 although a block has run, because processing does not move the position; update
    // does.
    EXPECT_EQ (engine->getPositionMs(), 0.0f);
}

TEST_F (EngineTest, PositionFollowsTheEngineClockAtEachUpdate)
{
    engine->update();
    const auto first = engine->getPositionMs();
    juce::Thread::sleep (30);
    EXPECT_EQ (engine->getPositionMs(), first); // refreshed by update only
    engine->update();
    // Allows 20 ms for a sleep of 30, which leaves room for rounding in the clock.
    EXPECT_GE (engine->getPositionMs() - first, 20.0f);
}

TEST (EngineObserverTest, ObserversWantFramesAndTracksUnlessTheySayOtherwise)
{
    const CadenzorEngineObserver detached;
    EXPECT_TRUE (detached.wantsFrameData);
    EXPECT_TRUE (detached.wantsTrackData);

    const CadenzorEngineObserver framesOnly (true, false);
    EXPECT_TRUE (framesOnly.wantsFrameData);
    EXPECT_FALSE (framesOnly.wantsTrackData);

    CadenzorEngine::Ptr engine (new CadenzorEngine (juce::File::getSpecialLocation (juce::File::tempDirectory), false));
    // Counted instead of assumed, since this engine gets no factory and may have observers of its
    // own.
    const int before = engine->getNumObservers();
    {
        // Joins in its constructor and leaves in its destructor, so the count rises by one inside
        // the block and falls back after it.
        const CadenzorEngineObserver attached (engine.get());
        EXPECT_TRUE (attached.wantsTrackData);
        EXPECT_EQ (engine->getNumObservers(), before + 1);
    }
    EXPECT_EQ (engine->getNumObservers(), before);
}

TEST_F (EngineTest, OutputsWithMoreThanTwoChannelsGetTheFirstTwoAndTheRestCleared)
{
    engine->prepare (48000, 64);
    in.setSize (1, 64);
    in.clear();
    out.setSize (4, 64);
    // All four channels get 0.9, then the first two are cleared. The engine adds to those, giving
    // 0.25 and 0.5, while the zeros in channels 2 and 3 can only come from the engine clearing
    // them.
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.9f, 64);
    out.clear (0, 0, 64);
    out.clear (1, 0, 64);
    juce::MidiBuffer midi;
    engine->processAudioDevice (in, out, midi, nullptr);

    EXPECT_EQ (player->blocks, 1);
    EXPECT_FLOAT_EQ (out.getSample (0, 5), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 0.5f);
    EXPECT_EQ (out.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (out.getMagnitude (3, 0, 64), 0.0f);
}

TEST_F (EngineTest, RejectedDeviceBlocksAreSilentAndReportedOncePerRun)
{
    struct Case
    {
        int outChannels, outSamples;
        const char* message;
    };
    const Case cases[] = {{1, 64, "player: 2 Output audio device must be stereo."},
                          {2, 32,
                           "player: 2 Audio device has different number of samples on input and output "
                           "buffers."}};
    engine->prepare (48000, 64);
    for (const auto& c : cases)
    {
        log.clear();
        EXPECT_EQ (runBlock (64, {}, c.outChannels, c.outSamples), 0);
        // The second bad block belongs to the same run and must not lead to a second message.
        EXPECT_EQ (runBlock (64, {}, c.outChannels, c.outSamples), 0);
        EXPECT_EQ (player->blocks, 0);
        EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
        EXPECT_TRUE (log.empty()); // raised on the audio thread: delivered by the update

        engine->update();
        // A repeated update shows that the message was taken off when it was delivered.
        engine->update();
        EXPECT_EQ (linesOf (log, "player: 2"), Log{c.message});
    }
}

TEST_F (EngineTest, BlocksOverTheActorLimitRunNoActor)
{
    engine->prepare (48000, 4096);
    runBlock (4096);
    EXPECT_EQ (player->blocks, 1);
    // One sample over the limit of 4096: the block count stays at 1 and the output stays silent,
    // though the block before it ran as usual.
    runBlock (4097);
    EXPECT_EQ (player->blocks, 1);
    EXPECT_EQ (out.getMagnitude (0, 0, 4097), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 4097), 0.0f);
}

TEST_F (EngineTest, AllNotesOffReachesTheNextBlockAtPositionZero)
{
    engine->prepare (48000, 64);
    engine->sendAllNotesOff();
    juce::MidiBuffer device;
    device.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10);
    runBlock (64, device);

    std::vector<juce::MidiMessageMetadata> events;
    for (const auto e : player->lastMidi)
        events.push_back (e);
    // Sixteen all-notes-off messages, one for each MIDI channel, followed by the device's own
    // note: 16 + 1 = 17. Channel n sits at index n - 1.
    ASSERT_EQ (events.size(), 17u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto m = events[(size_t) channel - 1].getMessage();
        EXPECT_EQ (events[(size_t) channel - 1].samplePosition, 0);
        EXPECT_TRUE (m.isAllNotesOff());
        EXPECT_EQ (m.getChannel(), channel);
        EXPECT_EQ (m.getControllerValue(), 0);
    }
    EXPECT_TRUE (events[16].getMessage().isNoteOn());
    EXPECT_EQ (events[16].samplePosition, 10);

    runBlock (64);
    // The panic was used up by the first block and must not repeat.
    EXPECT_TRUE (player->lastMidi.isEmpty());
}

TEST_F (EngineTest, APanicKeepsItsPlaceInTheQueue)
{
    engine->prepare (48000, 64);
    ASSERT_TRUE (engine->addMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)));
    engine->sendAllNotesOff();
    ASSERT_TRUE (engine->addMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)));
    runBlock (64);

    std::vector<juce::MidiMessage> events;
    for (const auto e : player->lastMidi)
        events.push_back (e.getMessage());
    // One note, 16 all-notes-off and one note make 18. Index 0 is the first note, so channel n
    // sits at index n here, and the later note is at 17.
    ASSERT_EQ (events.size(), 18u);
    EXPECT_EQ (events.front().getNoteNumber(), 60);
    for (int channel = 1; channel <= 16; ++channel)
    {
        EXPECT_TRUE (events[(size_t) channel].isAllNotesOff());
        EXPECT_EQ (events[(size_t) channel].getChannel(), channel);
    }
    // The note played after the panic is not silenced by it.
    EXPECT_TRUE (events.back().isNoteOn());
    EXPECT_EQ (events.back().getNoteNumber(), 64);
}

TEST_F (EngineTest, APanicArrivesAfterTheQueuedMessagesEvenWhenTheQueueIsFull)
{
    engine->prepare (48000, 64);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    int queued = 0;
    // Fills the queue until it refuses, so the test does not depend on its capacity.
    while (engine->addMidiMessage (note))
        ++queued;
    ASSERT_GT (queued, 0);
    engine->sendAllNotesOff();
    // The counter is static and may already hold drops from elsewhere, so only the difference
    // counts.
    const auto droppedBefore = MidiBlock::getNumDropped();
    runBlock (64);

    // What the block has no room for is dropped and counted, never the panic.
    std::vector<juce::MidiMessage> events;
    for (const auto e : player->lastMidi)
        events.push_back (e.getMessage());
    ASSERT_GT (events.size(), 16u);
    // Every queued note must be either delivered or counted as dropped. With 1000 queued and 900
    // delivered, for example, there would be 916 events and 100 drops.
    EXPECT_EQ (events.size() - 16 + (MidiBlock::getNumDropped() - droppedBefore), (size_t) queued);
    // From here on the number of notes that got through, which is also the index of the first
    // all-notes-off.
    queued = (int) events.size() - 16;
    for (int i = 0; i < queued; ++i)
        EXPECT_TRUE (events[(size_t) i].isNoteOn());
    for (int channel = 1; channel <= 16; ++channel)
    {
        EXPECT_TRUE (events[(size_t) (queued + channel - 1)].isAllNotesOff());
        EXPECT_EQ (events[(size_t) (queued + channel - 1)].getChannel(), channel);
    }
}

TEST_F (EngineTest, SysExDumpsUpToTheQueueLimitPassAndLongerOnesAreReportedOnce)
{
    engine->prepare (48000, 64);
    const auto sysEx = [] (int bytes)
    {
        // Two bytes fewer than asked for, because createSysExMessage adds the F0 and F7 bytes
        // around the payload.
        std::vector<juce::uint8> payload ((size_t) bytes - 2, 0x11);
        return juce::MidiMessage::createSysExMessage (payload.data(), (int) payload.size());
    };
    EXPECT_TRUE (engine->addMidiMessage (sysEx (MidiMessageFifo::maxMessageBytes)));
    EXPECT_FALSE (engine->addMidiMessage (sysEx (MidiMessageFifo::maxMessageBytes + 1)));
    EXPECT_FALSE (engine->addMidiMessage (sysEx (MidiMessageFifo::maxMessageBytes + 100)));

    // Both refused messages are over the limit, but the report names 65530 bytes, the first of
    // them. It is in the log without an update, as it was raised on this thread.
    const Log reports = linesOf (log, "player: 2 A MIDI message of");
    EXPECT_EQ (reports, Log ({"player: 2 A MIDI message of 65530 bytes is too long and was dropped (at most "
                              "65529 bytes pass)"}));

    runBlock (64);
    ASSERT_EQ (player->lastMidi.getNumEvents(), 1);
    for (const auto e : player->lastMidi)
        EXPECT_EQ (e.numBytes, MidiMessageFifo::maxMessageBytes);
}

TEST_F (EngineTest, TheLastProgramChangeOfABlockIsDeliveredOnce)
{
    engine->prepare (48000, 64);
    juce::MidiBuffer device;
    device.addEvent (juce::MidiMessage::programChange (2, 5), 3);
    device.addEvent (juce::MidiMessage::programChange (3, 7), 9);
    runBlock (64, device);
    // An empty block in between must not wipe out the program change that still waits for the
    // update.
    runBlock (64);

    log.clear();
    engine->update();
    engine->update();
    // Of the two changes in the block, the one at sample 9 wins over the one at sample 3, even
    // though they are on different channels.
    const Log expected = {"player: program 3 7"};
    EXPECT_EQ (linesOf (log, "player: program"), expected);

    // The highest channel and program, to show that neither is shifted or cut on the way.
    engine->addMidiMessage (juce::MidiMessage::programChange (16, 127));
    runBlock (64);
    engine->update();
    EXPECT_EQ (linesOf (log, "player: program").back(), "player: program 16 127");
}

TEST_F (EngineTest, QueuedFramesReachFrameObserversWithTheirNotes)
{
    log.clear();
    RecordingObserver frames (log, "frames");
    RecordingObserver plain (log, "plain", false);
    engine->addObserver (&frames);
    engine->addObserver (&plain);
    // Fixes the velocity settings, so that the velocity expected below does not depend on their
    // defaults.
    player->velocity = {1.0f, 0.5f, 0};

    auto frame = std::make_unique<AnalysisFrame>();
    FrameNote note;
    note.pitch = 57;
    note.frames = 1;
    // The loudest value, which is expected back as velocity 127.
    note.pushLoudness (127.0f);
    frame->notes.notes.push_back (note);
    frame->notes.endedPitches.push_back (45);
    ASSERT_TRUE (engine->getAnalysisFrameFifo().push (*frame));

    juce::MidiBuffer device;
    device.addEvent (juce::MidiMessage::programChange (1, 4), 0);
    engine->prepare (48000, 64);
    runBlock (64, device);
    log.clear();
    engine->update();

    // Ended pitches come before new notes, with velocity 0, then the program change, and the
    // levels close the update.
    const Log expected = {"frames: note 0 45 0", "frames: note 0 57 127", "frames: program 1 4", "frames: levels"};
    EXPECT_EQ (linesOf (log, "frames"), expected);
    // An observer that declined frames gets no notes, and no program change or levels either.
    EXPECT_EQ (linesOf (log, "plain"), Log());
    EXPECT_EQ (engine->getAnalysisFrameFifo().getNumReady(), 0);

    // Messages and the stop of processing reach every observer, whatever its flag.
    engine->start();
    engine->stop();
    EXPECT_FALSE (linesOf (log, "plain: 0 Stopping engine...").empty());
    EXPECT_FALSE (linesOf (log, "plain: will stop").empty());
    // Both observers go out of scope before TearDown destroys the engine, so they leave the list
    // while they still exist.
    engine->removeObserver (&frames);
    engine->removeObserver (&plain);
}

TEST_F (EngineTest, ObserversRegisteredTwiceHearTwiceAndLeaveTogether)
{
    log.clear();
    RecordingObserver twice (log, "twice");
    engine->addObserver (&twice);
    engine->addObserver (&twice);
    // The player and two entries for the same observer.
    EXPECT_EQ (engine->getNumObservers(), 3);
    // An empty name is refused with one message, which makes this a handy way to have the engine
    // say something once.
    engine->getSubFolder ("");
    EXPECT_EQ (linesOf (log, "twice").size(), 2u);

    engine->removeObserver (&twice);
    EXPECT_EQ (engine->getNumObservers(), 1);
    log.clear();
    engine->getSubFolder ("");
    EXPECT_TRUE (linesOf (log, "twice").empty());
}

/** Runs a callback whenever the engine reports its levels (once per update) or sends a message. */
struct CallbackObserver : CadenzorEngineObserver
{
    void levelsChanged (CadenzorPlayer*, juce::int32, juce::int32, juce::int32, juce::int32, juce::int32,
                        juce::int32) override
    {
        onLevels();
    }
    void engineMessage (int, const juce::String&) override { onMessage(); }

    // Both default to doing nothing, so a test sets just the callback it needs and the other can
    // be called without a check.
    std::function<void()> onLevels = [] {}, onMessage = [] {};
};

TEST_F (EngineTest, ObserversThatChangeTheListDuringADeliveryMakeNoOtherBeSkipped)
{
    korvane::test::ObserverReentrancy check;
    std::array<CallbackObserver, korvane::test::ObserverReentrancy::numObservers> observers;
    for (int i = 0; i < (int) observers.size(); ++i)
        observers[(size_t) i].onLevels = [&check, i] { check.told (i); };

    check.addObserver = [&] (int i) { engine->addObserver (&observers[(size_t) i]); };
    check.removeObserver = [&] (int i) { engine->removeObserver (&observers[(size_t) i]); };
    // One update means one call of levelsChanged, so it serves as a single delivery that callbacks
    // can disturb by adding or removing observers.
    check.deliver = [&] { engine->update(); };
    check.runAllCases();
    EXPECT_EQ (engine->getNumObservers(), 1) << "only the player is left";
}

TEST_F (EngineTest, AnObserverRegisteredTwiceThatLeavesDuringItsFirstCallHearsNoMore)
{
    int heard = 0, heardAfter = 0;
    CallbackObserver twice, after;
    twice.onMessage = [&]
    {
        ++heard;
        // Takes out both entries while the engine is still walking the list, so the second one
        // must be passed over when the walk goes on.
        engine->removeObserver (&twice);
        // Told during the delivery: starts its own, which must not disturb the outer one.
        engine->sendEngineMessage (EngineMessage::info, "nested");
    };
    after.onMessage = [&] { ++heardAfter; };
    engine->addObserver (&twice);
    engine->addObserver (&twice);
    engine->addObserver (&after);

    engine->sendEngineMessage (EngineMessage::info, "outer");
    // The first call removes the observer and sends "nested", which reaches just the player and
    // the other observer. The outer delivery then goes on, skips the second entry and reaches the
    // other observer again: 1 and 2 calls.
    EXPECT_EQ (heard, 1);
    EXPECT_EQ (heardAfter, 2) << "the nested message and the outer one";
    // The player and the other observer.
    EXPECT_EQ (engine->getNumObservers(), 2);
    engine->removeObserver (&after);
}

TEST_F (EngineTest, DefaultFrameAnalysedReportsNoteOnsAndOffsOnly)
{
    log.clear();
    RecordingObserver observer (log, "o");
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 0), 4);
    notes.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 80), 5);
    notes.addEvent (juce::MidiMessage::noteOff (1, 53, (juce::uint8) 40), 6);
    const juce::uint8 payload[] = {0x09, 0x50, 0x47, 0x47, 0x47, 0x46, 52, 1, 80, 10};
    notes.addEvent (juce::MidiMessage::createSysExMessage (payload, 10), 7);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 7, 3), 8);
    juce::MidiBuffer extra;
    auto frame = std::make_unique<AnalysisFrame>();
    // Called directly and with no player, so the base class alone turns the buffer into noteEvent
    // calls.
    observer.frameAnalysed (nullptr, *frame, notes, extra);

    // A note-on with velocity 0 and a note-off with velocity 40 both arrive as velocity 0; the
    // SysEx and the controller event leave no line.
    const Log expected = {"o: note 4 50 0", "o: note 5 52 80", "o: note 6 53 0"};
    EXPECT_EQ (log, expected);
}

TEST_F (EngineTest, SubFoldersAreSingleNamesInsideTheBaseFolder)
{
    const auto patches = engine->getSubFolder ("Patches");
    EXPECT_TRUE (patches.isDirectory());
    EXPECT_EQ (patches.getParentDirectory(), base);
    // Asking again for a folder that already exists gives the same folder and no failure.
    EXPECT_EQ (engine->getSubFolder ("Patches"), patches);

    for (const char* bad : {"", ".", "..", ".Hidden", "a/b", "../Escaped", "a\\b", "/tmp", "tab\there"})
    {
        log.clear();
        EXPECT_EQ (engine->getSubFolder (bad), juce::File()) << bad;
        EXPECT_EQ (linesOf (log, "player: 2 Invalid folder name").size(), 1u) << bad;
    }
    // The name that climbs out of the base folder must be refused before anything is created on
    // disk.
    EXPECT_FALSE (base.getSiblingFile ("Escaped").exists());
}

TEST_F (EngineTest, AFolderThatCannotBeMadeIsReported)
{
    ASSERT_TRUE (base.deleteRecursively());
    // A plain file now stands where the base folder was, so no folder can be made below it,
    // whatever rights the test runs with.
    ASSERT_TRUE (base.replaceWithText ("not a folder"));
    log.clear();
    EXPECT_EQ (engine->getSubFolder ("Reverbs"), juce::File());
    const Log expected = {"player: 2 Could not create directory: " + base.getChildFile ("Reverbs").getFullPathName()};
    EXPECT_EQ (log, expected);
    base.deleteFile();
}

TEST_F (EngineTest, ProcessingABlockAllocatesNothingAfterWarmUp)
{
    engine->prepare (48000, 256);
    // Room for the player's own recording, which would otherwise allocate during the counted
    // blocks and spoil the result.
    player->lastMidi.ensureSize (4096);
    juce::MidiBuffer device;
    device.ensureSize (1024);
    device.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10);
    device.addEvent (juce::MidiMessage::programChange (1, 3), 20);
    in.setSize (2, 256);
    out.setSize (2, 256);
    engine->processAudioDevice (in, out, device, nullptr); // warm-up

    // Queued before counting starts, so the first counted block also has a panic to hand on and
    // that path is measured too.
    engine->sendAllNotesOff();
    juce::MidiBuffer midiOut;
    // Comes after all the setup, because allocations made while it is alive count against the
    // engine.
    korvane::test::AllocationCounter counter;
    for (int i = 0; i < 4; ++i)
    {
        out.clear();
        engine->processAudioDevice (in, out, device, &midiOut);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // The warm-up block and the four counted ones, which shows that they really reached the
    // player.
    EXPECT_EQ (player->blocks, 5);
}

TEST_F (EngineTest, EnginesWithoutAPlayerStillRunAndUpdate)
{
    Log quiet;
    RecordingObserver observer (quiet, "o");
    // A null factory leaves the engine with no actor at all.
    CadenzorEngine bare (base, false, nullptr);
    bare.addObserver (&observer);
    EXPECT_EQ (bare.getNumActors(), 0);
    auto frame = std::make_unique<AnalysisFrame>();
    bare.getAnalysisFrameFifo().push (*frame);
    bare.update();
    // The update must empty the queue even with no player to work on the frame, or frames would
    // pile up.
    EXPECT_EQ (bare.getAnalysisFrameFifo().getNumReady(), 0);
    // The observer wants frames but hears nothing, not even levels, when there is no player.
    EXPECT_TRUE (quiet.empty());
    bare.removeObserver (&observer);
}
} // namespace

namespace
{
TEST (EngineGuiRuntime, AnEngineThatKeepsTheRuntimeLeavesItToItsOtherUsers)
{
    {
        CadenzorEngine engine (juce::File::getSpecialLocation (juce::File::tempDirectory), true);
        // Asks without creating, because getInstance would make a message manager itself and hide
        // a missing one.
        EXPECT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
    // The engine is gone by now, yet the message manager must still be there for others and still
    // belong to this thread.
    EXPECT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
}
} // namespace
