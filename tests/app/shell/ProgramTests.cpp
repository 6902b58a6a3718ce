// The Korvane program itself, started as a child process with a fresh home folder: the scanner's two
// command lines answer without creating anything, other command lines start the program, bad options
// say why, a run on the offline device plays a recording through the whole chain, and a patch whose
// plug-in state crashes the plug-in is loaded without it.
#include "app/controller/SettingsKeys.h"
#include "app/shell/RunOptions.h"
#include "support/DemoRecording.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/CraftedWav.h"
#include "support/engine/DummyJackServer.h"
#include "support/engine/RealPlugins.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using korvane::test::DemoRecording;
using korvane::test::ScopedEnvironment;
using korvane::test::ScopedUserHome;
using korvane::test::TemporaryFolder;

/** No run of the program may hold up the suite. */
constexpr int programTimeoutMs = 90000;

struct ProgramRun
{
    bool finished = false;
    juce::uint32 exitCode = 0;
    juce::String output;
};

/** Runs the program with the arguments (and the home folder of the test), standard output and error
    together; a run that does not end in time is killed. prefix comes before the program (e.g. "env"). */
ProgramRun runProgram (const juce::StringArray& args, const juce::StringArray& prefix = {})
{
    juce::StringArray command (prefix);
    command.add (KORVANE_EXECUTABLE);
    command.addArray (args);

    ProgramRun run;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.finished = child.waitForProcessToFinish (programTimeoutMs);
    if (! run.finished)
        child.kill();
    run.output = child.readAllProcessOutput();
    run.exitCode = child.getExitCode();
    return run;
}

juce::StringArray readLogLines (const ScopedUserHome& home)
{
    juce::StringArray lines;
    home.getUserFolder().getChildFile ("Korvane Log Standalone.txt").readLines (lines);
    lines.trim();
    return lines;
}

/** A user folder whose start loads the patch patchName (the patch file's body), with plugin shown among
    the plug-ins: the settings as the program would have saved them. */
void startWithPatch (const ScopedUserHome& home, const juce::String& patchName, const juce::String& patchBody,
                     const juce::PluginDescription& plugin)
{
    const auto patches = home.getUserFolder().getChildFile ("Patches");
    ASSERT_TRUE (patches.createDirectory());
    ASSERT_TRUE (patches.getChildFile (patchName + ".opatch").replaceWithText ("<patch>\n" + patchBody + "</patch>\n"));
    juce::KnownPluginList shown;
    shown.addType (plugin);
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (home.getUserFolder().getChildFile ("Korvane.settings"), options);
    settings.setValue (SettingsKeys::patch, patchName);
    settings.setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    ASSERT_TRUE (settings.save());
}

/** The lines of the start-up stages and the shutdown, in the order they must come. */
const juce::StringArray& stageLines()
{
    static const juce::StringArray lines{"Creating Cadenzor Engine",   "initializing audio manager",
                                         "starting audio system",      "Hooking up Cadenzor Engine",
                                         "Opening main window",        "Showing main window",
                                         "Closing main window",        "stopping audio system",
                                         "Saving Settings (fallback)", "Exit Ended"};
    return lines;
}

/** The index of each line in the log, -1 when missing. */
std::vector<int> indicesOf (const juce::StringArray& log, const juce::StringArray& lines)
{
    std::vector<int> indices;
    for (const auto& line : lines)
        indices.push_back (log.indexOf (line));
    return indices;
}

/** Every stage line is in the log, each after the one before it. */
void expectStagesInOrder (const juce::StringArray& log)
{
    const auto indices = indicesOf (log, stageLines());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        EXPECT_GE (indices[i], 0) << stageLines()[(int) i] << "\n" << log.joinIntoString ("\n");
        if (i > 0)
        {
            EXPECT_LT (indices[i - 1], indices[i]) << stageLines()[(int) i];
        }
    }
}

/** The "pitch velocity" of each note-on a run printed, in order. */
juce::StringArray notesPrinted (const juce::String& output)
{
    juce::StringArray played;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("note-on "))
            played.add (line.fromFirstOccurrenceOf (" ", false, false)
                            .fromFirstOccurrenceOf (" ", false, false)
                            .replace (" velocity ", " "));
    return played;
}

/** The "pitch velocity" of each note the analysis tool finds in the recording, in order; nothing when
    the tool does not start. */
std::optional<juce::StringArray> notesAnalysed (const juce::File& input)
{
    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray{KORVANE_ANALYSE_TOOL, input.getFullPathName()}))
        return std::nullopt;
    juce::StringArray analysed;
    for (const auto& line : juce::StringArray::fromLines (tool.readAllProcessOutput()))
        if (const auto fields = juce::StringArray::fromTokens (line, ",", ""); fields.size() == 4)
            analysed.add (fields[2] + " " + fields[3]);
    return analysed;
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

//==============================================================================
TEST (ProgramCommands, VersionInAnyCaseAnswersAndCreatesNothing)
{
    for (const char* word : {"version", "VERSION", "Version"})
    {
        ScopedUserHome home;
        const auto run = runProgram ({word});
        ASSERT_TRUE (run.finished) << word;
        EXPECT_EQ (run.exitCode, 0u) << word;
        EXPECT_EQ (run.output, "VERSION Korvane " KORVANE_VERSION " 32\n") << word;
        EXPECT_FALSE (home.getUserFolder().exists()) << word << ": no settings, no log";
    }
}

TEST (ProgramCommands, OpenPluginWithThreeArgumentsAnswersStatusOneAndCreatesNothing)
{
    ScopedUserHome home;
    const auto result = home.getHome().getChildFile ("result.korvane");
    const auto run = runProgram ({"openplugin", "VST3", "/no/such/plugin.vst3", result.getFullPathName()});
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.output, "1");
    EXPECT_FALSE (result.exists());
    EXPECT_FALSE (home.getUserFolder().exists());
}

TEST (ProgramCommands, BadOptionsSayWhyAndCreateNothing)
{
    ScopedUserHome home;
    // A "bext" chunk that claims more than the file holds: once opened by another reader first, which
    // aborted the program.
    const auto lying = korvane::test::writeBytes (home.getHome().getChildFile ("bext.wav"),
                                                  korvane::test::lyingChunkWav ("bext", 1000));

    for (const auto& [input, message] :
         {std::pair<juce::String, juce::String>{"/no/such/guitar.wav",
                                                "--audio-in: /no/such/guitar.wav does not exist"},
          {lying.getFullPathName(), "bext.wav cannot be read: the \"bext\" chunk claims"}})
    {
        const auto run = runProgram ({"--audio-in", input, "--quit-after-input"});
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 2u) << input;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_FALSE (home.getUserFolder().exists());
    }
}

//==============================================================================
struct NormalStartCase
{
    const char* name;
    juce::StringArray args;
};

void PrintTo (const NormalStartCase& c, std::ostream* os)
{
    *os << c.name;
}

struct NormalStart : ::testing::TestWithParam<NormalStartCase>
{
};

// "--quit-after-input" without a recording ends the program as soon as its window is up; it also
// counts as an argument, which is what makes the scanner's commands the wrong length here.
TEST_P (NormalStart, RunsEveryStageAndShutsDownInOrder)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ScopedUserHome home;
    const auto run = runProgram (GetParam().args);
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0u) << run.output;

    expectStagesInOrder (readLogLines (home));
    EXPECT_TRUE (home.getUserFolder().getChildFile ("Korvane.settings").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (CommandLines, NormalStart,
                          ::testing::Values (NormalStartCase{"NoCommand", {"--quit-after-input"}},
                                             NormalStartCase{"OpenPluginAlone", {"openplugin", "--quit-after-input"}},
                                             NormalStartCase{"OpenPluginWithFourMore",
                                                             {"openplugin", "VST3", "a", "b", "--quit-after-input"}},
                                             NormalStartCase{"OpenPluginInCapitals",
                                                             {"OPENPLUGIN", "VST3", "a", "--quit-after-input"}},
                                             NormalStartCase{"VersionWithMore", {"version", "--quit-after-input"}}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ProgramWithoutDisplay, RunsItsInputWithoutAWindowOrEndsWithAMessage)
{
    {
        ScopedUserHome home;
        const auto run = runProgram ({"--quit-after-input"}, {"env", "-u", "DISPLAY"});
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0u) << run.output;
        const auto log = readLogLines (home);
        EXPECT_TRUE (log.contains ("No display: the main window cannot open")) << log.joinIntoString ("\n");
        EXPECT_TRUE (log.contains ("Exit Ended"));
        // The log says so where there is no ALSA sequencer, and only there.
        EXPECT_EQ (log.contains ("no MIDI service on this system (the ALSA sequencer, /dev/snd/seq): MIDI input "
                                 "and output are off"),
                   ! juce::File ("/dev/snd/seq").exists())
            << log.joinIntoString ("\n");
    }
    {
        ScopedUserHome home;
        const auto run = runProgram ({}, {"env", "-u", "DISPLAY"});
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 1u) << run.output;
        EXPECT_TRUE (run.output.contains ("there is no display")) << run.output;
        EXPECT_TRUE (readLogLines (home).contains ("Exit Ended"));
    }
}

TEST (ProgramWithLittleMemory, SaysSoAndQuitsWithStatusOneOrStartsNeverCrashing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes more address space than any of these limits";
#endif
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // The installed LV2 plug-ins' descriptions are read by C code that cannot tell it ran out (the README
    // says so), and how much it needs depends on what is installed: with none to read, no limit falls
    // inside it on any machine. Wherever else a limit falls, the start must end with its message.
    TemporaryFolder noPlugins{"korvane-no-lv2"};
    for (const int megabytes : {45, 60, 80, 100, 120, 150, 200})
    {
        SCOPED_TRACE (juce::String (megabytes) + " MB");
        ScopedUserHome home;
        // Through a shell, whose status tells a signal (128 and more) from an exit; a run that hangs is
        // ended there (status 124), the program with it.
        // The program comes after the script, as the shell's $0.
        const auto run =
            runProgram ({noPlugins.getFile().getFullPathName(), juce::String ((juce::int64) megabytes * 1024 * 1024)},
                        {"bash", "-c",
                         "LV2_PATH=\"$1\" timeout 60 prlimit --as=$2 \"$0\" --quit-after-input; echo \"[status $?]\""});
        const auto& output = run.output;
        ASSERT_TRUE (run.finished) << output;
        const auto log = readLogLines (home);
        if (output.contains ("[status 0]"))
        {
            EXPECT_TRUE (log.contains ("Showing main window")) << log.joinIntoString ("\n");
        }
        else
        {
            EXPECT_TRUE (output.contains ("[status 1]")) << output << log.joinIntoString ("\n");
            EXPECT_TRUE (output.contains ("Korvane cannot start: not enough memory (while ") ||
                         output.contains ("Korvane cannot go on: not enough memory"))
                << output;
        }
    }
}

//==============================================================================
TEST (ProgramOnTheOfflineDevice, PlaysARecordingThroughTheWholeChainAndRecognisesItsNotes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ScopedUserHome home;
    TemporaryFolder files{"korvane-run"};
    const auto input = files.getFile().getChildFile ("guitar.wav");
    const auto output = files.getFile().getChildFile ("output.wav");
    const auto picture = files.getFile().getChildFile ("window.png");
    const auto recording = DemoRecording::make();
    korvane::test::writeWav (input, recording, DemoRecording::sampleRate);

    const auto run = runProgram ({"--audio-in", input.getFullPathName(), "--audio-out", output.getFullPathName(),
                                  "--screenshot", picture.getFullPathName(), "--quit-after-input", "--print-notes"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0u) << run.output;

    // Every note of the recording is recognised, the single ones in the order they were plucked.
    int previous = -1;
    for (int note : DemoRecording::getSingleNotes())
    {
        const int at = run.output.indexOf (previous + 1, " " + juce::String (note) + " velocity ");
        EXPECT_GT (at, previous) << note << "\n" << run.output;
        previous = juce::jmax (previous, at);
    }
    for (int note : DemoRecording::getChordNotes())
        EXPECT_TRUE (run.output.contains (" " + juce::String (note) + " velocity ")) << note << "\n" << run.output;

    // The analysis tool plays the same notes at the same velocities (those of the patch the program
    // starts with): one "pitch velocity" pair a note-on, in order.
    const auto played = notesPrinted (run.output);
    const auto analysed = notesAnalysed (input);
    ASSERT_TRUE (analysed.has_value()) << "the analysis tool did not start";
    EXPECT_GE (played.size(), 10);
    EXPECT_EQ (analysed->joinIntoString ("\n"), played.joinIntoString ("\n"));

    // The piano of the "Test Piano" patch plays them: the output sounds, as long as the recording.
    double rate = 0;
    const auto written = korvane::test::readWav (output, rate);
    EXPECT_EQ (rate, DemoRecording::sampleRate);
    ASSERT_GE (written.getNumSamples(), (int) recording.size());
    EXPECT_GT (written.getRMSLevel (0, 0, written.getNumSamples()), 0.001f);
    // Before the first pluck the piano is silent: the input was not lost to the start-up.
    EXPECT_LT (written.getMagnitude (0, 0, (int) (0.9 * DemoRecording::sampleRate)), 0.001f);

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 657);

    // A run for the command line's files leaves the user's device choice alone.
    const auto settings = juce::parseXML (home.getUserFolder().getChildFile ("Korvane.settings"));
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->toString().indexOf ("DEVICESETUP"), -1);
}

TEST (ProgramOnTheOfflineDevice, ARecordingThatStartsWithSoundGivesTheSameNotesEveryRunFromItsFirstSample)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // Plucked from the first sample: the input once flowed while the program was still starting, so each
    // run lost a different part of the first notes.
    const auto seconds = [] (double s) { return (int) (s * DemoRecording::sampleRate); };
    std::vector<float> recording;
    for (int note : DemoRecording::getSingleNotes())
        korvane::test::TestSignals::append (
            recording, korvane::test::TestSignals::pluck (korvane::test::TestSignals::midiToHz (note),
                                                          DemoRecording::sampleRate, seconds (0.5)));
    korvane::test::TestSignals::append (recording, korvane::test::TestSignals::silence (seconds (0.3)));
    TemporaryFolder files{"korvane-repeat"};
    const auto input = files.getFile().getChildFile ("guitar.wav");
    korvane::test::writeWav (input, recording, DemoRecording::sampleRate);

    // The analysis tool reads the file from its first sample: every run must print what it finds.
    const auto analysed = notesAnalysed (input);
    ASSERT_TRUE (analysed.has_value()) << "the analysis tool did not start";
    ASSERT_GE (analysed->size(), (int) DemoRecording::getSingleNotes().size());

    juce::MemoryBlock outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        ScopedUserHome home;
        const auto output = files.getFile().getChildFile ("played-" + juce::String (run) + ".wav");
        const auto result = runProgram ({"--audio-in", input.getFullPathName(), "--audio-out", output.getFullPathName(),
                                         "--quit-after-input", "--print-notes"});
        ASSERT_TRUE (result.finished) << result.output;
        EXPECT_EQ (result.exitCode, 0u) << result.output;
        EXPECT_EQ (notesPrinted (result.output).joinIntoString ("\n"), analysed->joinIntoString ("\n"))
            << "run " << run + 1;

        // The output holds the recording and one second after it, to the sample, however long the
        // program took to quit.
        double rate = 0;
        EXPECT_EQ (korvane::test::readWav (output, rate).getNumSamples(),
                   (int) recording.size() + (int) DemoRecording::sampleRate * RunOptions::tailMs / 1000);
        ASSERT_TRUE (output.loadFileAsData (outputs[run]));
    }
    EXPECT_TRUE (outputs[0] == outputs[1]) << "two runs of one file write the same file";
}

bool waitForLogLine (const ScopedUserHome& home, const juce::String& line);

TEST (ProgramOnTheOfflineDevice, AnInputCutShortWhileItPlaysIsToldAndEndsWithAnErrorStatus)
{
    ScopedUserHome home;
    TemporaryFolder files{"korvane-cut"};
    const auto input = files.getFile().getChildFile ("guitar.wav");
    const auto seconds = [] (double s) { return (int) (s * DemoRecording::sampleRate); };
    korvane::test::writeWav (input, korvane::test::TestSignals::silence (seconds (12.0)), DemoRecording::sampleRate);

    juce::ChildProcess child;
    ASSERT_TRUE (
        child.start (juce::StringArray{KORVANE_EXECUTABLE, "--audio-in", input.getFullPathName(), "--quit-after-input"},
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Once the device has opened the file (it reads its first seconds then) and before it plays: cut to
    // five seconds, as a recorder writing the file anew would.
    const bool opened = waitForLogLine (home, "Hooking up Cadenzor Engine");
    const auto cut = ::truncate (input.getFullPathName().toRawUTF8(), 44 + 4 * seconds (5.0));
    const bool finished = child.waitForProcessToFinish (programTimeoutMs);
    if (! finished)
        child.kill();
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (opened) << readLogLines (home).joinIntoString ("\n");
    ASSERT_EQ (cut, 0);
    ASSERT_TRUE (finished) << output;

    EXPECT_EQ (child.getExitCode(), 1u) << output;
    EXPECT_TRUE (output.contains ("Korvane: --audio-in: the input file " + input.getFullPathName() +
                                  " was cut short while it played"))
        << output;
    EXPECT_TRUE (readLogLines (home).joinIntoString ("\n").contains ("The input ended early: the input file"))
        << readLogLines (home).joinIntoString ("\n");
    EXPECT_TRUE (readLogLines (home).contains ("Exit Ended")) << "the program ran to its end";
}

//==============================================================================
TEST (ProgramAtStart, LoadsAPatchWhosePluginStateCrashesThePluginWithoutThatState)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ScopedUserHome home;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    const auto egAmp =
        korvane::test::findRealPlugin (formats, "LV2", "http://lv2plug.in/plugins/eg-amp", "/usr/lib/lv2", error);
    ASSERT_NE (egAmp, nullptr) << error;

    const auto state = korvane::test::crashingLv2State();
    ASSERT_NO_FATAL_FAILURE (startWithPatch (
        home, "Crafted", "  <effect-32 value=\"" + egAmp->name + "\"/>\n  <effect-state-32 value=\"" + state + "\"/>\n",
        *egAmp));

    const auto run = runProgram ({"--quit-after-input"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0u) << run.output;
    const auto log = readLogLines (home);
    EXPECT_TRUE (log.contains ("Error loading " + egAmp->name + ": The saved state of " + egAmp->name +
                               " was refused: the plug-in crashed when a test copy of the program restored it; the "
                               "plug-in keeps its default settings"))
        << log.joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Exit Ended")) << "the program ran to its end";
}

TEST (ProgramAtStart, LoadsDebianPluginsWithoutAWordOnTheTerminalAndLogsWhatTheyAndTheirHostSay)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    struct Case
    {
        const char* format;
        const char* location;
        const char* searchPath;
        const char* slot;
        juce::StringArray logged;
    };
    const Case cases[] = {
        // JUCE's LADSPA host reports what it loads through its logger.
        {"LADSPA",
         "/usr/lib/ladspa/amp.so",
         "",
         "effect-32",
         {"Plug-in host: Loading LADSPA module: /usr/lib/ladspa/amp.so", "Plug-in host: Initialising LADSPA: amp"}},
        // ZynAddSubFX (Debian's zynaddsubfx-lv2) reports its OSC server on standard error.
        {"LV2",
         "http://zynaddsubfx.sourceforge.net",
         "/usr/lib/lv2",
         "instrument-32",
         {"Plug-in: lo server running on"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        ScopedUserHome home;
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::String error;
        const auto plugin = korvane::test::findRealPlugin (formats, c.format, c.location, c.searchPath, error);
        ASSERT_NE (plugin, nullptr) << error;

        ASSERT_NO_FATAL_FAILURE (startWithPatch (
            home, "Hosted", "  <" + juce::String (c.slot) + " value=\"" + plugin->name + "\"/>\n", *plugin));

        const auto run = runProgram ({"--quit-after-input"});
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0u) << run.output;
        EXPECT_EQ (run.output, juce::String()) << "the terminal stays quiet";
        const auto log = readLogLines (home).joinIntoString ("\n");
        for (const auto& line : c.logged)
            EXPECT_TRUE (log.contains (line)) << line << "\n" << log;
    }
}

//==============================================================================
/** The program started in the background (output discarded) with the test's environment; killed and
    reaped if the test ends before it does. */
struct BackgroundProgram
{
    explicit BackgroundProgram (const juce::StringArray& args)
    {
        juce::StringArray command{KORVANE_EXECUTABLE};
        command.addArray (args);
        pid = korvane::test::spawnQuietly (command);
    }

    ~BackgroundProgram()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The wait status once it ended, nothing when it runs on past the time-out. */
    std::optional<int> waitForEnd (int timeoutMs)
    {
        for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (20))
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return status;
            }
        }
        return std::nullopt;
    }

    pid_t pid = -1;
};

/** Waits (bounded) until the program's log holds the line. */
bool waitForLogLine (const ScopedUserHome& home, const juce::String& line)
{
    for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) programTimeoutMs;
         juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (50))
        if (readLogLines (home).contains (line))
            return true;
    return false;
}

/** What lies directly in a folder, by name. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

/** The system's temporary folder (TMPDIR) for the programs started meanwhile: one of its own, to see
    what they leave there. */
struct SystemTemporaryFolder
{
    SystemTemporaryFolder() { environment.set ("TMPDIR", folder.getFile().getFullPathName().toStdString()); }
    juce::File getFile() const { return folder.getFile(); }

    TemporaryFolder folder{"korvane-tmp"};
    ScopedEnvironment environment;
};

/** The temporary folders of the runs, under the user folder. */
juce::File runFolders (const ScopedUserHome& home)
{
    return home.getUserFolder().getChildFile ("Temporary");
}

/** The test process's disposition of a signal for the programs it starts meanwhile (they inherit it). */
struct ScopedSignalDisposition
{
    ScopedSignalDisposition (int signalToSet, void (*handler) (int))
        : signal (signalToSet)
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset (&action.sa_mask);
        ::sigaction (signal, &action, &before);
    }
    ~ScopedSignalDisposition() { ::sigaction (signal, &before, nullptr); }

    int signal;
    struct sigaction before = {};
};

TEST (ProgramOnSignals, SigtermSigintAndSighupQuitAsTheProgramsOwnQuitDoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    struct Case
    {
        const char* name;
        int signal;
        bool hangUpIgnoredAtStart; // started as nohup starts it
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, false},
                          {"SIGINT", SIGINT, false},
                          {"SIGHUP (the terminal closed)", SIGHUP, false},
                          {"SIGHUP under nohup, then SIGTERM", SIGHUP, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedUserHome home;
        const SystemTemporaryFolder systemTemporary;

        std::optional<BackgroundProgram> program;
        {
            const ScopedSignalDisposition hangUp (SIGHUP, c.hangUpIgnoredAtStart ? SIG_IGN : SIG_DFL);
            program.emplace (juce::StringArray{});
        }
        ASSERT_GT (program->pid, 0);
        ASSERT_TRUE (waitForLogLine (home, "Showing main window")) << readLogLines (home).joinIntoString ("\n");
        ::kill (program->pid, c.signal);
        if (c.hangUpIgnoredAtStart)
        {
            EXPECT_FALSE (program->waitForEnd (2000).has_value()) << "a hang-up ignored at the start ended it";
            ::kill (program->pid, SIGTERM);
        }
        const auto status = program->waitForEnd (programTimeoutMs);
        ASSERT_TRUE (status.has_value()) << "still running";
        ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << WTERMSIG (*status);
        EXPECT_EQ (WEXITSTATUS (*status), 0);

        // The shutdown ran to its end, in order, and the window's place was written.
        expectStagesInOrder (readLogLines (home));
        const auto settings = juce::parseXML (home.getUserFolder().getChildFile ("Korvane.settings"));
        ASSERT_NE (settings, nullptr);
        EXPECT_NE (settings->toString().indexOf ("\"" + juce::String (SettingsKeys::windowX) + "\""), -1);
        EXPECT_NE (settings->toString().indexOf ("\"" + juce::String (SettingsKeys::windowY) + "\""), -1);
        EXPECT_EQ (namesIn (runFolders (home)), juce::StringArray());
        EXPECT_EQ (namesIn (systemTemporary.getFile()), juce::StringArray());
    }
}

TEST (ProgramKilled, LeavesNothingInTheTemporaryFolderAndTheNextStartSweepsWhatItLeft)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ScopedUserHome home;
    const SystemTemporaryFolder systemTemporary;

    {
        BackgroundProgram program ({});
        ASSERT_GT (program.pid, 0);
        ASSERT_TRUE (waitForLogLine (home, "Showing main window")) << readLogLines (home).joinIntoString ("\n");
        ::kill (program.pid, SIGKILL);
        ASSERT_TRUE (program.waitForEnd (programTimeoutMs).has_value());
    }
    EXPECT_EQ (namesIn (systemTemporary.getFile()), juce::StringArray());
    // What the LV2 host kept stayed in the run's own folder.
    const auto left = namesIn (runFolders (home));
    ASSERT_EQ (left.size(), 1) << left.joinIntoString (", ");
    EXPECT_TRUE (left[0].startsWith ("process-")) << left[0];
    EXPECT_TRUE (namesIn (runFolders (home).getChildFile (left[0])).joinIntoString (" ").contains ("temp_"))
        << namesIn (runFolders (home).getChildFile (left[0])).joinIntoString (", ");

    const auto run = runProgram ({"--quit-after-input"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_EQ (namesIn (runFolders (home)), juce::StringArray());
    EXPECT_EQ (namesIn (systemTemporary.getFile()), juce::StringArray());
}
} // namespace
