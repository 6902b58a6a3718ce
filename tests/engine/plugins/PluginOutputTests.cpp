/*
 * Runs PluginOutput::Router against real file descriptors and checks who ends up with each line:
 * the sink, or the program's own streams. Each routing test captures standard output and error
 * first, starts the router in an inner scope, prints or loads plug-ins there, and reads the
 * captures once that scope has ended. The sink fills a Lines list, which the test may poll at the
 * same time. The last test runs in a child process that cannot start a thread, where the router
 * has to leave the streams as they are.
 */
#include "engine/plugins/PluginOutput.h"
#include "support/CapturedOutput.h"
#include "support/ThreadlessChild.h"
#include "support/engine/RealPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace
{
using korvane::test::CapturedOutput;

// Collects what the sink is given. The tests poll it while the router may still be delivering, so
// both methods take the mutex.
struct Lines
{
    void add (const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (line);
    }
    // Returns a copy made under the lock, so the caller can search or join it while further lines
    // are being added.
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }
    std::mutex mutex;
    juce::StringArray lines;
};

TEST (PluginOutput, WhatPluginsPrintGoesToTheSinkAndTheProgramsOwnOutputStaysItsOwn)
{
    // Made before the router, so the streams it keeps for the program lead into these captures,
    // and what it gives back at its end does too.
    CapturedOutput captured (STDOUT_FILENO), capturedErrors (STDERR_FILENO);
    Lines logged;
    {
        PluginOutput::Router router;
        ASSERT_TRUE (router.isRouting());
        PluginOutput::Router second;
        EXPECT_FALSE (second.isRouting()) << "one router at a time";

        std::printf ("before the log is there\n");
        // Without this flush the text could sit in the C library's buffer until after setSink, and
        // the test would not show that early lines are kept for the sink.
        std::fflush (stdout);
        router.setSink ([&logged] (const juce::String& line) { logged.add (line); });

        // The carriage return has to go along with the line feed: the list expected below holds
        // the text without either.
        std::printf ("Calf: preset loaded\r\n");
        std::cout << "zyn says " << 42 << std::endl;
        // Standard error too: a plug-in's library reports there.
        std::fprintf (stderr, "lo server running on %d\n", 14313);
        std::fputs ("Korvane: the program's own message\n", PluginOutput::programErrors());
        // The size less one leaves out the terminating zero. The text after the line feed has no
        // end of its own, so it stays an unfinished line for as long as the router runs.
        const char raw[] = "written straight to the descriptor\npart of a line";
        (void) ! ::write (STDOUT_FILENO, raw, sizeof (raw) - 1);
        std::fputs ("note-on E2 40 velocity 90\n", PluginOutput::programOutput());
        std::fflush (PluginOutput::programOutput());
        // Five whole lines are due while the router lives: the early one, Calf, zyn, lo server and
        // the direct write. The sixth, "part of a line", comes only with the router's end, so
        // waiting for six would use up the full 5000 ms.
        for (int waited = 0; logged.get().size() < 5 && waited < 5000; waited += 10)
            juce::Thread::sleep (10);
    }
    // The router's end hands over the unfinished line and gives both streams back.
    EXPECT_EQ (PluginOutput::programOutput(), stdout);
    EXPECT_EQ (PluginOutput::programErrors(), stderr);
    std::printf ("after the router\n");
    std::fputs ("error after the router\n", stderr);

    // Compares order as well as content, so the line from standard error must stand between those
    // from standard output, just as it was printed.
    EXPECT_EQ (logged.get(),
               juce::StringArray ({"Plug-in: before the log is there", "Plug-in: Calf: preset loaded",
                                   "Plug-in: zyn says 42", "Plug-in: lo server running on 14313",
                                   "Plug-in: written straight to the descriptor", "Plug-in: part of a line"}));
    EXPECT_EQ (captured.finish(), "note-on E2 40 velocity 90\nafter the router\n");
    EXPECT_EQ (capturedErrors.finish(), "Korvane: the program's own message\nerror after the router\n");
}

TEST (PluginOutput, WhatTheHostLibrariesLogGoesToTheSinkAndNotToTheTerminal)
{
    CapturedOutput out (STDOUT_FILENO), error (STDERR_FILENO);
    Lines logged;
    {
        PluginOutput::Router router;
        ASSERT_TRUE (router.isRouting());
        // JUCE's LADSPA host logs the module it loads and each instance it makes, before there is a log.
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::PluginDescription amp;
        amp.pluginFormatName = "LADSPA";
        amp.fileOrIdentifier = "/usr/lib/ladspa/amp.so";
        juce::String problem;
        auto instance = formats.createPluginInstance (amp, 44100.0, 256, problem);
        ASSERT_NE (instance, nullptr) << problem << " (/usr/lib/ladspa/amp.so is Debian's ladspa-sdk)";
        instance.reset();
        juce::Logger::writeToLog ("two\nlines");
        // Set after all the logging, so the messages looked for below must have been held back
        // until a sink existed.
        router.setSink ([&logged] (const juce::String& line) { logged.add (line); });
    }
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr) << "the router takes its logger with it";

    const auto lines = logged.get();
    EXPECT_TRUE (lines.contains ("Plug-in host: Loading LADSPA module: /usr/lib/ladspa/amp.so"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Plug-in host: Initialising LADSPA: amp")) << lines.joinIntoString ("\n");
    // One message of two lines must become two neighbouring entries, each with the prefix. If both
    // were missing, -1 + 1 gives 0, which is not -1, so the check still fails.
    EXPECT_EQ (lines.indexOf ("Plug-in host: two") + 1, lines.indexOf ("Plug-in host: lines"));
    EXPECT_EQ (out.finish(), "");
    EXPECT_EQ (error.finish(), "");
}

TEST (PluginOutput, ZynAddSubFxLoadedAndPlayedWritesNothingOnTheTerminal)
{
    CapturedOutput out (STDOUT_FILENO), error (STDERR_FILENO);
    Lines logged;
    {
        PluginOutput::Router router;
        ASSERT_TRUE (router.isRouting());
        router.setSink ([&logged] (const juce::String& line) { logged.add (line); });
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::String problem;
        const auto zyn = korvane::test::findRealPlugin (formats, "LV2", "http://zynaddsubfx.sourceforge.net",
                                                        "/usr/lib/lv2", problem);
        ASSERT_NE (zyn, nullptr) << problem << " (Debian's zynaddsubfx-lv2)";
        auto instance = formats.createPluginInstance (*zyn, 44100.0, 256, problem);
        ASSERT_NE (instance, nullptr) << problem;
        instance->prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Twenty blocks of 256 samples are 5120, about 0.12 s at 44100 Hz. The events are cleared
        // after each block, so the note starts once.
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();
        }
        instance->releaseResources();
        instance.reset();
        // The plug-in is already gone but the router still lives, so output from its teardown is
        // routed too. Running out of time does not fail here; the check after the scope does.
        for (int waited = 0; ! logged.get().joinIntoString ("\n").contains ("lo server") && waited < 3000; waited += 10)
            juce::Thread::sleep (10);
    }
    EXPECT_EQ (out.finish(), "");
    EXPECT_EQ (error.finish(), "");
    EXPECT_TRUE (logged.get().joinIntoString ("\n").contains ("lo server running on"))
        << logged.get().joinIntoString ("\n");
}

TEST (PluginOutput, WithoutAThreadStandardOutputStaysWhereItWasAndTheTerminalIsTold)
{
    if (! korvane::test::isThreadlessChildPossible())
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";

    // 100 kB printed: more than a pipe holds, so a pipe nobody reads would hold the printing up.
    const auto line = std::string (99, 'x') + "\n";
    // Files rather than pipes take the child's output, so it needs no reader while it prints, and
    // the parent can measure it afterwards.
    const juce::TemporaryFile out, error;
    const auto run = korvane::test::runWhereNoThreadCanStart (
        [&]
        {
            const int outFile = ::open (out.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
            const int errorFile = ::open (error.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
            // The child reports through its exit status: 2 if its streams could not be redirected,
            // 3 if the router claims to route.
            if (outFile < 0 || errorFile < 0 || ::dup2 (outFile, STDOUT_FILENO) < 0 ||
                ::dup2 (errorFile, STDERR_FILENO) < 0)
                return 2;
            PluginOutput::Router router;
            if (router.isRouting() || PluginOutput::programOutput() != stdout)
                return 3;
            for (int i = 0; i < 1000; ++i)
                std::fputs (line.c_str(), stdout);
            std::fflush (stdout);
            return 0;
        },
        10000);
    ASSERT_EQ (run.outcome, korvane::test::ThreadlessRun::exited) << run.outcome;
    EXPECT_EQ (run.status, 0) << "2: the child's streams could not be caught, 3: it claims to route";
    // 1000 lines of 99 characters and a line feed make 100000 bytes, so a single lost line would
    // show.
    EXPECT_EQ (out.getFile().getSize(), 100000);
    EXPECT_TRUE (error.getFile().loadFileAsString().contains ("no thread can be started"))
        << error.getFile().loadFileAsString();
}

} // namespace
