/*
 * Drives a plug-in slot through loading, replacing, clearing, playing, observing and showing
 * editors, with test instances in place of real plug-ins. A processor that leaves the slot is kept
 * as the previous one, plays one more block under a falling fade, and is let go at the next
 * change. The slot is changed on the message thread while an audio thread may still hold a
 * processor, so the release tests check that deletion waits for the message thread. An InstanceLog
 * is shared with the test and outlives its instance, which lets a test see when and on which
 * thread the instance was destroyed.
 */
#include "engine/plugins/PluginEditorWindow.h"
#include "engine/plugins/PluginManager.h"

#include "support/AllocationCounter.h"
#include "support/engine/ObserverReentrancy.h"
#include "support/engine/TestPluginInstances.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

namespace
{

using korvane::test::InstanceLog;
using korvane::test::TestInstance;

constexpr int blockSize = 64;
constexpr int sampleRate = 44100;

// A processor whose every output sample is level, whatever its input.
VSTHostProcessor::Ptr makeProcessor (float level, std::shared_ptr<InstanceLog> log = nullptr)
{
    auto instance = std::make_unique<TestInstance> (2, 2, level, std::move (log));
    instance->gain = 0.0f;
    return VSTHostProcessor::create (std::move (instance), VSTHostProcessor::hostedPluginKind);
}

// The reference is good for as long as the processor lives. A processor around another kind of
// instance makes the cast throw.
TestInstance& instanceOf (const VSTHostProcessor::Ptr& processor)
{
    return dynamic_cast<TestInstance&> (processor->getInstance());
}

// The ring-out gain expected at sample k of a block: 1 at k 0, 42/63 or about 0.667 at k 21, and
// exactly 0 at k 63.
float fade (int k)
{
    return (float) (blockSize - 1 - k) / (float) (blockSize - 1);
}

class PluginSlot : public ::testing::Test
{
protected:
    // The slot is prepared before it gets a processor, so the processors that the tests set later
    // are prepared as they are loaded.
    PluginSlot()
        : in (2, blockSize)
        , out (2, blockSize)
    {
        in.clear();
        slot.prepare (sampleRate, blockSize);
    }

    // Fills the output with a known value first, so that a test can tell a replaced, a cleared and
    // an untouched output apart. Returns what process returns: whether anything was played.
    bool runBlock (float outputBefore = 0.0f)
    {
        fill (outputBefore);
        return slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr);
    }

    // The same for the mixing call, where the value put in beforehand must survive under what is
    // added.
    bool runAddingBlock (float outputBefore, float gain)
    {
        fill (outputBefore);
        return slot.processAndAdd (in, out, 0, sampleRate, midi, nullptr, nullptr, gain);
    }

    void fill (float value)
    {
        for (int c = 0; c < out.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), value, blockSize);
    }

    // Every channel of the last block against expected (sample index -> value).
    template <typename Fn>
    void expectOutput (Fn&& expected, const char* what)
    {
        // A failed assertion leaves this helper at the first wrong sample, but the calling test
        // goes on.
        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int k = 0; k < blockSize; ++k)
                ASSERT_NEAR (out.getSample (c, k), expected (k), 1e-6f) << what << ", channel " << c << " sample " << k;
    }

    PluginManager slot;
    juce::AudioSampleBuffer in, out;
    juce::MidiBuffer midi;
};

//==============================================================================
TEST (RingOutFade, StartsAtFullLevelAndEndsAtExactlyZero)
{
    // The gain falls by 1 / (samples - 1) per sample: 0.25 for five samples. A single sample has
    // no such step and must come out as zero, not as a division by zero. The values are exact in
    // binary, so they are compared without a tolerance.
    const struct
    {
        int samples;
        std::vector<float> gains;
    } cases[] = {
        {5, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {2, {1.0f, 0.0f}},
        {1, {0.0f}},
    };
    for (const auto& c : cases)
    {
        juce::AudioSampleBuffer buffer (2, c.samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 2.0f, c.samples);
        PluginManager::applyRingOutFade (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < c.samples; ++k)
                EXPECT_EQ (buffer.getSample (ch, k), 2.0f * c.gains[(size_t) k]) << c.samples << " samples, k " << k;
    }
}

//==============================================================================
TEST_F (PluginSlot, ReplacingAByBPlaysBWithAFadedOnceThenBAlone)
{
    auto aLog = std::make_shared<InstanceLog>();
    auto a = makeProcessor (1.0f, aLog);
    slot.setProcessor (a, 12);
    ASSERT_TRUE (runBlock());
    expectOutput ([] (int) { return 1.0f; }, "A alone");

    auto b = makeProcessor (0.25f);
    // The second argument arrives as the new processor's pitch-bend range, and the processor
    // itself is returned.
    EXPECT_EQ (slot.setProcessor (b, 5), b);
    EXPECT_EQ (b->getPitchBendRange(), 5);
    EXPECT_TRUE (slot.isRingOutPending());

    ASSERT_TRUE (runBlock());
    // Both processors sound in this block: 1.25 at the first sample, falling to B's own 0.25 at
    // the last.
    expectOutput ([] (int k) { return 0.25f + fade (k); }, "first block after the change");
    EXPECT_FALSE (slot.isRingOutPending());

    ASSERT_TRUE (runBlock());
    expectOutput ([] (int) { return 0.25f; }, "second block");
    EXPECT_EQ (aLog->blocks, 2) << "A plays exactly one block after leaving";

    // Remembered as a plain pointer, because the test gives up its own reference next and the
    // slot's must then be the last one.
    auto* const removed = a.get();
    a = nullptr;
    EXPECT_FALSE (aLog->destroyed) << "the slot keeps the removed processor until the next change";
    EXPECT_EQ (slot.getPreviousProcessor().get(), removed);
    // B becomes the previous processor and pushes A out, which deletes A.
    slot.clearProcessor();
    EXPECT_TRUE (aLog->destroyed);
    EXPECT_EQ (slot.getPreviousProcessor(), b);
}

TEST_F (PluginSlot, ClearingPlaysTheFadedLastBlockOnceThenLeavesTheOutputAlone)
{
    slot.setProcessor (makeProcessor (0.5f), 12);
    ASSERT_TRUE (runBlock());
    slot.clearProcessor();
    EXPECT_FALSE (slot.hasProcessor());
    EXPECT_EQ (slot.getProcessor(), nullptr);

    // The 9 is a marker. If the output were not cleared first, the first sample would be 9.5
    // instead of 0.5.
    ASSERT_TRUE (runBlock (9.0f));
    expectOutput ([] (int k) { return 0.5f * fade (k); }, "the output is cleared, then the ring-out is added");

    EXPECT_FALSE (runBlock (9.0f));
    expectOutput ([] (int) { return 9.0f; }, "an empty slot");
    slot.clearProcessor();
    EXPECT_FALSE (runBlock (9.0f)) << "clearing an empty slot arms nothing";
}

TEST_F (PluginSlot, OnlyTheProcessorRemovedLastRingsOut)
{
    auto aLog = std::make_shared<InstanceLog>();
    auto bLog = std::make_shared<InstanceLog>();
    slot.setProcessor (makeProcessor (1.0f, aLog), 12);
    ASSERT_TRUE (runBlock());
    slot.setProcessor (makeProcessor (0.5f, bLog), 12);
    // No block runs between the two changes, so A is pushed out before it could ring out, and B
    // takes its place.
    slot.setProcessor (makeProcessor (0.25f), 12);
    EXPECT_TRUE (aLog->destroyed) << "the first one removed is released at the second change";

    ASSERT_TRUE (runBlock());
    expectOutput ([] (int k) { return 0.25f + 0.5f * fade (k); }, "C with B faded");
    // B was replaced before it played as the current processor; its one block is the ring-out.
    EXPECT_EQ (bLog->blocks, 1);
}

TEST_F (PluginSlot, FillingAnEmptySlotRingsNothingOut)
{
    slot.setProcessor (makeProcessor (0.25f), 12);
    EXPECT_FALSE (slot.isRingOutPending());
    ASSERT_TRUE (runBlock (3.0f));
    expectOutput ([] (int) { return 0.25f; }, "the processor replaces the output");
}

TEST_F (PluginSlot, ProcessAndAddMixesAtTheGainAndNeverClears)
{
    EXPECT_FALSE (runAddingBlock (0.5f, 1.0f));
    expectOutput ([] (int) { return 0.5f; }, "an empty slot");

    slot.setProcessor (makeProcessor (1.0f), 12);
    // 0.5 already there plus 1.0 at gain 0.5 gives 1.0.
    ASSERT_TRUE (runAddingBlock (0.5f, 0.5f));
    expectOutput ([] (int) { return 1.0f; }, "current at half gain");

    slot.setProcessor (makeProcessor (0.25f), 12);
    // The gain applies to the ring-out as well: the first sample is 0.5 + 2 * (0.25 + 1) = 3.0 and
    // the last is 1.0.
    ASSERT_TRUE (runAddingBlock (0.5f, 2.0f));
    expectOutput ([] (int k) { return 0.5f + 2.0f * (0.25f + fade (k)); }, "current and ring-out at gain 2");

    slot.clearProcessor();
    ASSERT_TRUE (runAddingBlock (0.5f, 1.0f));
    expectOutput ([] (int k) { return 0.5f + 0.25f * fade (k); }, "ring-out alone is added");
}

TEST_F (PluginSlot, AProcessorThatRendersNothingEndsItsRingOutAllTheSame)
{
    auto a = makeProcessor (1.0f);
    slot.setProcessor (a, 12);
    // Arms the ring-out first; releasing the processor afterwards leaves the slot with a ring-out
    // that cannot play.
    slot.clearProcessor();
    a->release(); // an unprepared processor renders nothing
    EXPECT_FALSE (runBlock (2.0f));
    expectOutput ([] (int) { return 0.0f; }, "the output was cleared for the ring-out");
    // The ring-out must count as done although nothing was played, or later blocks would go on
    // clearing the output.
    EXPECT_FALSE (slot.isRingOutPending());
    EXPECT_FALSE (runBlock (2.0f));
    expectOutput ([] (int) { return 2.0f; }, "later blocks");
}

//==============================================================================
TEST (PluginSlotPreparation, ProcessorsArePreparedWhenLoadedAndWhenTheDeviceChanges)
{
    PluginManager slot;
    auto early = makeProcessor (0.5f);
    slot.setProcessor (early, 12);
    EXPECT_FALSE (early->isPrepared()) << "a slot that has seen no device prepares nothing";

    slot.prepare (48000, 128);
    EXPECT_TRUE (early->isPrepared());
    EXPECT_EQ (early->getPreparedSampleRate(), 48000);

    auto log = std::make_shared<InstanceLog>();
    auto later = makeProcessor (0.5f, log);
    slot.setProcessor (later, 12);
    // The slot remembers the device's rate and block size and prepares a newly loaded processor
    // with them, once.
    EXPECT_EQ (log->prepareCount, 1);
    EXPECT_EQ (log->preparedBlockSize, 128);

    slot.prepare (44100, 256);
    EXPECT_EQ (log->prepareCount, 2);
    EXPECT_EQ (later->getPreparedSampleRate(), 44100);

    // By now early is the previous processor and later the current one; release has to reach both.
    slot.release();
    EXPECT_FALSE (later->isPrepared());
    EXPECT_FALSE (early->isPrepared()) << "the processor that rings out is released too";
}

//==============================================================================
struct CountingObserver : PluginManagerObserver
{
    int told = 0;
    void pluginProgramChanged() override { ++told; }
};

TEST (PluginSlotObservers, AreToldOnlyWhenTheProgramNameChanges)
{
    PluginManager slot;
    CountingObserver observer;
    slot.addObserver (&observer);
    // Added twice on purpose: the first change below must still be told once, and a single removal
    // at the end must be enough.
    slot.addObserver (&observer);

    slot.timerCallback();
    EXPECT_EQ (observer.told, 0) << "an empty slot tells nothing";

    auto processor = makeProcessor (0.0f);
    auto& instance = instanceOf (processor);
    // The first and the third program share a name, which shows that names are compared and not
    // program numbers.
    instance.programs = {"First", "Second", "First"};
    slot.setProcessor (processor, 12);

    // The rows run in order and build on the name kept so far. After "Second" is told, programs -1
    // and 3 give no name and change nothing, so returning to program 1 is no news, while program 0
    // is told as the third change.
    const struct
    {
        int program;
        int toldAfter;
    } ticks[] = {
        {0, 1},  // "" -> "First"
        {0, 1},  // unchanged
        {2, 1},  // another program with the same name
        {1, 2},  // "Second"
        {-1, 2}, // no program: nothing, the name is kept
        {3, 2},  // past the end
        {1, 2},  // back to the kept name
        {0, 3},
    };
    for (const auto& t : ticks)
    {
        instance.program = t.program;
        slot.timerCallback();
        EXPECT_EQ (observer.told, t.toldAfter) << "program " << t.program;
    }

    slot.removeObserver (&observer);
    // This is a change of name, from "First" to "Second", so an observer still registered would
    // have been told.
    instance.program = 1;
    slot.timerCallback();
    EXPECT_EQ (observer.told, 3);
}

// onChange must be set before the first tick, since calling an empty std::function throws.
struct CallbackPluginObserver : PluginManagerObserver
{
    void pluginProgramChanged() override { onChange(); }
    std::function<void()> onChange;
};

TEST (PluginSlotObservers, ObserversThatChangeTheSetWhileTheyAreToldMakeNoOtherBeSkipped)
{
    PluginManager slot;
    auto processor = makeProcessor (0.0f);
    auto& instance = instanceOf (processor);
    slot.setProcessor (processor, 12);

    korvane::test::ObserverReentrancy check;
    std::array<CallbackPluginObserver, korvane::test::ObserverReentrancy::numObservers> observers;
    // The index is captured by value, as the loop variable is gone by the time an observer is
    // told.
    for (int i = 0; i < (int) observers.size(); ++i)
        observers[(size_t) i].onChange = [&check, i] { check.told (i); };

    // The shared check adds, removes and triggers observers by number through these three
    // functions, without knowing the slot.
    check.addObserver = [&] (int i) { slot.addObserver (&observers[(size_t) i]); };
    check.removeObserver = [&] (int i) { slot.removeObserver (&observers[(size_t) i]); };
    check.deliver = [&]
    {
        // Each tick sees another program name, so each tells the observers.
        instance.program = 1 - instance.program;
        slot.timerCallback();
    };
    check.runAllCases();
}

//==============================================================================
TEST (PluginSlotRelease, ALastReferenceDroppedByTheAudioThreadIsDeletedOnTheMessageThread)
{
    PluginManager slot;
    auto log = std::make_shared<InstanceLog>();
    slot.setProcessor (makeProcessor (1.0f, log), 12);

    // Keeps the two threads in step: 1 means that the audio thread holds the processor, 2 that it
    // may let go.
    std::atomic<int> stage{0};
    std::thread audio (
        [&]
        {
            // Holds the slot's current processor until the end of this function, so the reference
            // is dropped on the audio thread.
            const PluginManager::BlockReference held (slot);
            EXPECT_TRUE ((bool) held);
            stage = 1;
            while (stage.load() != 2)
                std::this_thread::yield();
        });
    while (stage.load() != 1)
        std::this_thread::yield();

    // The slot lets go of the processor while the audio thread still holds it.
    slot.clearProcessor();
    // Clearing alone would keep the first processor as the previous one. Filling and clearing once
    // more pushes it out, so the audio thread's reference becomes the last.
    slot.setProcessor (makeProcessor (0.5f), 12);
    slot.clearProcessor();
    EXPECT_FALSE (log->destroyed);
    stage = 2;
    audio.join();

    EXPECT_FALSE (log->destroyed) << "the audio thread's last reference only queues it";
    EXPECT_EQ (slot.getNumPendingReleases(), 1);
    // Deletes what is queued, on the calling thread, and returns how many there were.
    EXPECT_EQ (slot.releasePendingProcessors(), 1);
    EXPECT_TRUE (log->destroyed);
    EXPECT_EQ (log->destroyedOn, std::this_thread::get_id());

    // The slot still has a previous processor here, but a reference covers just the current one
    // and is therefore empty.
    const PluginManager::BlockReference empty (slot);
    EXPECT_FALSE ((bool) empty);
}

TEST (PluginSlotRelease, BlocksAllocateAndFreeNothingWhileProcessorsAreSwapped)
{
    // Declared outside the inner scope so that the logs are still there after the slot is
    // destroyed and can tell where its last processors were deleted.
    std::vector<std::shared_ptr<InstanceLog>> logs;
    std::atomic<bool> stop{false};
    std::atomic<bool> warm{false};
    std::atomic<std::size_t> allocations{0};
    std::atomic<int> blocks{0};
    {
        PluginManager slot;
        slot.prepare (sampleRate, blockSize);
        slot.setProcessor (makeProcessor (0.5f), 12);

        std::thread audio (
            [&]
            {
                juce::AudioSampleBuffer in (2, blockSize), out (2, blockSize);
                in.clear();
                juce::MidiBuffer midi;
                // What the first calls may allocate is left out: counting starts after both kinds
                // of block have run once.
                slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr); // warm-up
                slot.processAndAdd (in, out, 0, sampleRate, midi, nullptr, nullptr, 0.5f);
                // Made on the audio thread, whose blocks alone are to be counted; the message
                // thread allocates processors and logs all the while.
                korvane::test::AllocationCounter counter;
                warm = true;
                // Plays at least 200 blocks even if all the changes are over before the audio
                // thread gets going.
                while (! stop.load() || blocks.load() < 200)
                {
                    slot.process (in, out, 0, sampleRate, midi, nullptr, nullptr);
                    slot.processAndAdd (in, out, 0, sampleRate, midi, nullptr, nullptr, 0.5f);
                    ++blocks;
                }
                allocations = counter.getCount();
            });

        // Waits until counting has begun, so that the swaps fall among the counted blocks.
        while (! warm.load())
            std::this_thread::yield();
        // Most changes replace the processor; changes 3, 10, 17 and so on clear the slot, so that
        // ring-outs with and without a successor both occur. The log made for a clearing change
        // belongs to no instance.
        for (int change = 0; change < 300; ++change)
        {
            logs.push_back (std::make_shared<InstanceLog>());
            if (change % 7 == 3)
                slot.clearProcessor();
            else
                slot.setProcessor (makeProcessor (0.25f, logs.back()), 12);
            if (change % 10 == 0)
                std::this_thread::yield();
        }
        stop = true;
        audio.join();
    }

    EXPECT_EQ (allocations.load(), 0u);
    for (const auto& log : logs)
        EXPECT_TRUE (! log->destroyed || log->destroyedOn == std::this_thread::get_id())
            << "a processor was deleted on the audio thread";
}

//==============================================================================
struct FlaggedComponent : juce::Component
{
    // Reports its own deletion through the caller's flag, which must outlive the component.
    explicit FlaggedComponent (bool& flagToSet)
        : flag (flagToSet)
    {
    }
    ~FlaggedComponent() override { flag = true; }
    bool& flag;
};

TEST (PluginSlotEditor, OpensNoWindowWithoutAnEditor)
{
    PluginManager slot;
    EXPECT_EQ (slot.getEditorPosition(), juce::Point<int> (100, 100));
    slot.showEditor();
    EXPECT_EQ (slot.getEditorWindow(), nullptr) << "an empty slot";
    slot.closeEditorWindow();

    bool deleted = false;
    // The editor is handed over for good: when no window can be made for it, it has to be deleted
    // inside the call and not leaked.
    EXPECT_EQ (slot.createEditorWindow (std::make_unique<FlaggedComponent> (deleted)), nullptr);
    EXPECT_TRUE (deleted) << "an editor that gets no window is deleted";

    slot.setProcessor (makeProcessor (0.0f), 12);
    slot.showEditor();
    EXPECT_EQ (slot.getEditorWindow(), nullptr) << "an instance without an editor";
    EXPECT_EQ (slot.createEditorWindow (nullptr), nullptr);
}

TEST (PluginSlotEditor, AnLv2EditorThatDidNotOpenGoesAtOnceAndTheGenericEditorStandsIn)
{
    PluginManager slot;
    auto processor = makeProcessor (0.0f);
    auto& instance = instanceOf (processor);
    // Sets up an instance that offers an editor which then turns out empty, as an LV2 editor that
    // failed to open does.
    instance.editor = instance.emptyEditor = true;
    instance.formatName = "LV2";
    instance.addTestParameter ("Gain", 0.5f);
    slot.setProcessor (processor, 12);
    ASSERT_EQ (processor->getEditorKind(), 2);

    // The one attempt opens no window, deletes the empty editor and moves the processor from
    // editor kind 2, its own, to kind 1, the generic one.
    EXPECT_FALSE (slot.showEditor());
    EXPECT_EQ (slot.getEditorWindow(), nullptr);
    EXPECT_EQ (instance.getActiveEditor(), nullptr) << "deleted before the host's timer could drive it";
    EXPECT_EQ (processor->getEditorKind(), 1) << "the parameters are edited generically from now on";
    EXPECT_TRUE (processor->getOwnEditorProblem().contains ("\"Test Instance\" could not open its own editor"))
        << processor->getOwnEditorProblem();
    EXPECT_FALSE (slot.showEditor()) << "and it is not tried again";
}

// Without a display there is no primary one and the pointer is null; the window test then skips
// itself.
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

TEST (PluginSlotEditor, ShowsOneWindowAndReopensItWhereItWasClosed)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    PluginManager slot;
    auto processor = makeProcessor (0.0f);
    instanceOf (processor).editor = true;
    slot.setProcessor (processor, 12);

    slot.showEditor();
    auto* window = slot.getEditorWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Test Instance");
    EXPECT_EQ (window->getContentComponent()->getName(), "Test Instance");
    EXPECT_EQ (window->getPosition(), juce::Point<int> (100, 100));
    EXPECT_TRUE (window->isShowing());
    slot.showEditor();
    EXPECT_EQ (slot.getEditorWindow(), window) << "a showing window is brought to the front";

    window->setTopLeftPosition (150, 160);
    bool otherCallbackRan = false;
    // This can run only when messages are dispatched, so a flag still false after closing shows
    // that no message loop ran inside the call. The lambda refers to a local variable, so it must
    // have run before the test ends.
    juce::MessageManager::callAsync ([&] { otherCallbackRan = true; });
    slot.closeEditorWindow();
    EXPECT_EQ (slot.getEditorWindow(), nullptr);
    EXPECT_FALSE (otherCallbackRan) << "closing runs no nested message loop";
    // Closing stores where the window stood, and the next window opens there instead of at the
    // default 100, 100.
    EXPECT_EQ (slot.getEditorPosition(), juce::Point<int> (150, 160));

    slot.showEditor();
    ASSERT_NE (slot.getEditorWindow(), nullptr);
    EXPECT_EQ (slot.getEditorWindow()->getPosition(), juce::Point<int> (150, 160));
    // The window deletes itself during this call, so it is fetched from the slot again and no
    // pointer to it is kept.
    slot.getEditorWindow()->closeButtonPressed();
    EXPECT_EQ (slot.getEditorWindow(), nullptr) << "the close button deletes the window";
    EXPECT_EQ (processor->getInstance().getActiveEditor(), nullptr);

    slot.showEditor();
    ASSERT_NE (slot.getEditorWindow(), nullptr);
    slot.clearProcessor();
    EXPECT_EQ (slot.getEditorWindow(), nullptr) << "clearing the slot closes its window";
    // Dispatches the message posted above while the flag it writes to still exists.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return otherCallbackRan; }));
}

} // namespace
