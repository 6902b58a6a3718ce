#include "support/MeasuredTimes.h"
#include "support/engine/BusyMidiStream.h"

#include "engine/plugins/scripting/LuaMidiProcessor.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The MIDI Machines the program ships, run as a desktop without real-time rights runs them: on a core
// that other work shares, so the audio thread is preempted in the middle of script calls.
namespace
{
using korvane::test::BusyMidiStream;

/** Holds the calling thread to one CPU. */
bool pinTo (int cpu)
{
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (cpu, &one);
    return sched_setaffinity (0, sizeof (one), &one) == 0;
}

/** Other work on one CPU while it lives: two threads that never rest and one that wakes every
    millisecond for a fifth of it, as a busy desktop's other programs do. */
class WorkOnOneCpu
{
public:
    explicit WorkOnOneCpu (int cpu)
    {
        for (int i = 0; i < 3; ++i)
            threads.emplace_back (
                [this, cpu, waking = i == 2]
                {
                    pinned += pinTo (cpu) ? 1 : 0;
                    while (! done)
                    {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (200);
                        while (std::chrono::steady_clock::now() < until)
                        {
                        }
                        if (waking)
                            std::this_thread::sleep_for (std::chrono::microseconds (800));
                    }
                });
    }

    ~WorkOnOneCpu()
    {
        done = true;
        for (auto& t : threads)
            t.join();
    }

    std::atomic<int> pinned{0};

private:
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
};

struct MachineRun
{
    juce::String machine;
    int blockSamples = 0;
    juce::String loadError, stopLine;
    bool stopped = false;
};

TEST (ShippedMidiMachines, RunABusyStreamBesideOtherWorkOnTheirCoreAndAreNeverStopped)
{
    const juce::File folder (KORVANE_MIDI_MACHINE_DIR);
    const auto scripts = folder.findChildFiles (juce::File::findFiles, false, "*.lua");
    ASSERT_GE (scripts.size(), 14);

    const int cpu = sched_getcpu();
    ASSERT_GE (cpu, 0);
    std::vector<MachineRun> runs;
    double ranSeconds = 0.0, wallSeconds = 0.0;
    {
        WorkOnOneCpu otherWork (cpu);
        // The audio thread of the test: pinned beside the other work, so the test's own thread keeps
        // the CPUs it had.
        std::thread audio (
            [&]
            {
                ASSERT_TRUE (pinTo (cpu));
                const auto wallStart = std::chrono::steady_clock::now();
                const auto ranStart = korvane::test::threadRunningNs();
                juce::MidiBuffer out;
                out.ensureSize (LuaMidiProcessor::outputBufferBytes);
                for (const auto& script : scripts)
                {
                    for (const int blockSamples : {64, 128, 256, 512, 1024})
                    {
                        MachineRun run;
                        run.machine = script.getFileNameWithoutExtension();
                        run.blockSamples = blockSamples;
                        auto machine = LuaMidiProcessor::create (script, folder, run.loadError);
                        BusyMidiStream stream (blockSamples);
                        // Six tenths of a second: a dozen chords, hundreds of blocks at the smallest size.
                        const int blocks = (int) (600.0f / stream.getBlockMs());
                        for (int i = 0; i < blocks && machine != nullptr; ++i)
                        {
                            out.clear();
                            machine->processMidi (stream.next(), out, stream.getBlockMs());
                        }
                        run.stopped = machine == nullptr || machine->getScript().isStopped();
                        for (juce::String line; machine != nullptr && machine->popPrintLine (line);)
                            if (line.startsWith ("Script stopped"))
                                run.stopLine = line;
                        runs.push_back (run);
                    }
                }
                ranSeconds = (double) (korvane::test::threadRunningNs() - ranStart) * 1.0e-9;
                wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
            });
        audio.join();
        EXPECT_EQ (otherWork.pinned, 3);
    }

    // The other work really took the core from the machines, for far longer than a block's share.
    EXPECT_LT (ranSeconds, 0.75 * wallSeconds) << ranSeconds << " s run in " << wallSeconds << " s";
    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.machine + " at " + juce::String (run.blockSamples) + " samples");
        EXPECT_EQ (run.loadError, "");
        // In the sanitizer trees the scripts run several times slower than shipped: what they run is
        // checked there, their times here.
        if (korvane::test::timesAreMeasured)
        {
            EXPECT_FALSE (run.stopped) << run.stopLine;
        }
    }
}
} // namespace
