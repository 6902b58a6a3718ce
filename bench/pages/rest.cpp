// What the program's window costs while nobody touches it: the real main window on the offline device
// (a fresh user folder, the agreement accepted), on each page and with each visualisation, against an
// anchor: a demo-sized JUCE window whose one 33 ms timer repaints a small area. Both are measured in
// this process, in alternating phases of interleaved rounds, on the same threads: the message thread
// and JUCE's timer thread are the UI; every other thread (the audio device's above all) is counted
// apart. Prints one row per case:
//   rest <page or view> ui <share> anchor <share> ratio <r> (quartiles) audio <share>
//        wakes <message thread>+<timer thread> anchor <the same>   (wake-ups a second)
// and the same with "playing" while the demo recording plays in a loop. "settings" is the Settings
// page with the "None" view, each view is the Settings page showing it. Shares are CPU seconds over
// wall seconds (1 = one whole core); the ratio is the median over rounds of ui / anchor.
// Without a display it starts itself again under a virtual one. Options: --rounds=N (5), --seconds=S (2),
// --only=TEXT (the cases whose "kind name" contains TEXT), --timers (list the window's running timers).
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/KorvaneApplication.h"
#include "app/shell/MainAppWindow.h"
#include "app/shell/RunOptions.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/views/OutputVisualisationComponent.h"
#include "support/DemoRecording.h"
#include "support/engine/WavFiles.h"
#include "support/ui/BareWindow.h"

#include "bench/support/Interleave.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace
{
using korvane::bench::median;
using korvane::bench::quantile;
using korvane::bench::wallSeconds;

//==============================================================================
/** CPU nanoseconds and voluntary switches (wake-ups) of one thread so far. */
struct ThreadUse
{
    double cpuSeconds = 0.0;
    long wakes = 0;
};

std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

/** Every thread of this process by id, with its name. */
std::map<int, std::pair<std::string, ThreadUse>> readThreads()
{
    std::map<int, std::pair<std::string, ThreadUse>> threads;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto dir = entry.getFullPathName().toStdString();
        auto name = readFile (dir + "/comm");
        while (! name.empty() && name.back() == '\n')
            name.pop_back();
        ThreadUse use;
        use.cpuSeconds = std::strtod (readFile (dir + "/schedstat").c_str(), nullptr) * 1e-9;
        const auto status = juce::String (readFile (dir + "/status"));
        use.wakes = status.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false).getLargeIntValue();
        threads[entry.getFileName().getIntValue()] = {name, use};
    }
    return threads;
}

/** What the UI threads (the message thread and JUCE's timer thread) and all the others used over a
    stretch of wall time. */
struct PhaseUse
{
    double ui = 0.0, other = 0.0, messageWakesPerSecond = 0.0, timerWakesPerSecond = 0.0;
};

bool isUiThread (int id, const std::string& name)
{
    return id == (int) getpid() || name == "JUCE Timer";
}

/** Takes the threads' use at begin() and sums up what they used since at end(). */
class Measurement
{
public:
    void begin()
    {
        before = readThreads();
        start = wallSeconds();
    }

    PhaseUse end() const
    {
        const auto after = readThreads();
        const double wall = wallSeconds() - start;

        PhaseUse use;
        for (const auto& [id, thread] : after)
        {
            const auto earlier = before.find (id);
            const ThreadUse zero;
            const auto& was = earlier != before.end() ? earlier->second.second : zero;
            const double cpu = thread.second.cpuSeconds - was.cpuSeconds;
            if (isUiThread (id, thread.first))
            {
                use.ui += cpu;
                (id == (int) getpid() ? use.messageWakesPerSecond : use.timerWakesPerSecond) +=
                    (double) (thread.second.wakes - was.wakes) / wall;
            }
            else
            {
                use.other += cpu;
            }
        }
        use.ui /= wall;
        use.other /= wall;
        return use;
    }

private:
    std::map<int, std::pair<std::string, ThreadUse>> before;
    double start = 0.0;
};

/** Steps run one after the other on the message thread, each after its delay, inside the program's
    own blocking message loop (a loop that polls would itself wake the threads being measured); the
    loop stops after the last. */
class Schedule : private juce::Timer
{
public:
    void add (int delayMs, std::function<void()> step) { steps.push_back ({delayMs, std::move (step)}); }

    /** Runs every step; exceptions of a step end the run and come out here. */
    void run()
    {
        next();
        juce::MessageManager::getInstance()->runDispatchLoop();
        if (failure.isNotEmpty())
            throw std::runtime_error (failure.toStdString());
    }

private:
    void next()
    {
        if (steps.empty() || failure.isNotEmpty())
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        startTimer (juce::jmax (1, steps.front().first));
    }

    void timerCallback() override
    {
        stopTimer();
        auto step = std::move (steps.front().second);
        steps.pop_front();
        try
        {
            step();
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        next();
    }

    std::deque<std::pair<int, std::function<void()>>> steps;
    juce::String failure;
};

//==============================================================================
/** The program as its application object builds it: controller, offline audio, engine, main window. */
class Program
{
public:
    Program (ResourceArchive& resources, const juce::File& recording)
    {
        controller = std::make_unique<KorvaneInterface> (&resources, guitarEdition, KORVANE_VERSION, false,
                                                         "Standalone", "", "Standalone", true);
        controller->setEulaAccepted();

        RunOptions options;
        options.audioIn = recording;
        JuceAudioSystem::Options audioOptions;
        audioOptions.offlineDevice = options.getOfflineDeviceSettings();
        audioOptions.offlineDevice.loopInput = true;
        const auto state = options.createOfflineDeviceState();
        audio = std::make_unique<JuceAudioSystem> ("Korvane", controller->getLogger(), state.get(), audioOptions);
        controller->setAudioSystem (audio.get());
        if (const auto error = audio->start(); error.isNotEmpty())
            throw std::runtime_error ("the offline device did not start: " + error.toStdString());
        audio->hookUpEngine (controller->getEngine());

        const ModeList modes{{ModeKinds::advancedMode, "Settings"}, {ModeKinds::pluginsMode, "Plugins"}};
        // No update check: it would reach out to the network.
        window = std::make_unique<MainAppWindow> (*controller, modes, makeProgramServices (false));
        window->setVisible (true);
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
        if (main == nullptr)
            throw std::runtime_error ("the main window has no main screen");
    }

    ~Program()
    {
        window.reset();
        audio.reset();
        controller.reset();
    }

    void showPlugins() { main->setMode (MainComponent::pluginsMode); }

    void showView (OutputVisualisationComponent::Choice choice)
    {
        auto* section = findChild<OutputVisualisationComponent> (*main);
        if (section == nullptr)
            throw std::runtime_error ("the Settings page has no visualisations");
        section->getButton (choice).setToggleState (true, juce::sendNotificationSync);
    }

    /** The running component timers of the window, as "class period" words, for --timers. */
    juce::String describeTimers() const
    {
        juce::StringArray words;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* timer = dynamic_cast<juce::Timer*> (child); timer != nullptr && timer->isTimerRunning())
                    words.add (juce::String (typeid (*child).name()) + " " + juce::String (timer->getTimerInterval()));
                visit (*child);
            }
        };
        visit (*window);
        return words.joinIntoString (", ");
    }

private:
    template <typename T>
    static T* findChild (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<T*> (child))
                return found;
            if (auto* found = findChild<T> (*child))
                return found;
        }
        return nullptr;
    }

    std::unique_ptr<KorvaneInterface> controller;
    std::unique_ptr<JuceAudioSystem> audio;
    std::unique_ptr<MainAppWindow> window;
    MainComponent* main = nullptr;
};

//==============================================================================
struct Case
{
    const char* kind; // "rest" or "playing"
    const char* name;
    bool plugins;
    OutputVisualisationComponent::Choice view;
};

struct Settings
{
    int rounds = 5;
    double seconds = 2.0;
    /** Runs only the cases whose "kind name" contains this text; all when empty. */
    juce::String only;
    /** Prints the window's running timers when each measurement begins. */
    bool listTimers = false;
};

Settings settingsFromArguments (int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--rounds="))
            settings.rounds = juce::jlimit (1, 101, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());
        else if (argument.startsWith ("--seconds="))
            settings.seconds =
                juce::jlimit (0.2, 60.0, argument.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        else if (argument == "--timers")
            settings.listTimers = true;
        else if (argument.startsWith ("--only="))
            settings.only = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (! argument.startsWith ("--benchmark_"))
            throw std::invalid_argument ("unknown argument \"" + argument.toStdString() +
                                         "\" (the options are --rounds=N, --seconds=S and --only=TEXT)");
    }
    return settings;
}

/** Lets a new window settle (its first paints, the page's first polls) before it is measured. */
constexpr int settleMs = 700;

/** One case's rounds, each with a phase of the program and one of the anchor. */
struct CaseRun
{
    std::vector<double> ui, anchor, ratios, other, messageWakes, timerWakes, anchorMessageWakes, anchorTimerWakes;
    PhaseUse ours, theirs;
    std::unique_ptr<Program> program;
    std::unique_ptr<korvane::test::BareWindow> anchorWindow; // the anchor: a small JUCE program
    Measurement measurement;

    void print (const Case& c) const
    {
        std::printf ("%s %s ui %.4f anchor %.4f ratio %.2f (%.2f-%.2f) audio %.4f wakes %.0f+%.0f anchor %.0f+%.0f\n",
                     c.kind, c.name, median (ui), median (anchor), median (ratios), quantile (ratios, 0.25),
                     quantile (ratios, 0.75), median (other), median (messageWakes), median (timerWakes),
                     median (anchorMessageWakes), median (anchorTimerWakes));
        std::fflush (stdout);
    }
};

void scheduleCase (Schedule& schedule, const Case& c, CaseRun& run, const Settings& settings,
                   ResourceArchive& resources, const juce::File& recording)
{
    const int measureMs = (int) (settings.seconds * 1000.0);
    for (int round = 0; round < settings.rounds; ++round)
    {
        // Half the rounds measure the anchor first, so a drift of the machine weighs on both alike.
        for (int phase = 0; phase < 2; ++phase)
        {
            if ((phase == 0) == (round % 2 == 0))
            {
                schedule.add (1,
                              [&run, &c, &resources, recording]
                              {
                                  run.program = std::make_unique<Program> (
                                      resources, std::string (c.kind) == "playing" ? recording : juce::File());
                                  if (c.plugins)
                                      run.program->showPlugins();
                                  else
                                      run.program->showView (c.view);
                              });
                schedule.add (settleMs,
                              [&run, &settings]
                              {
                                  if (settings.listTimers)
                                      std::printf ("timers: %s\n", run.program->describeTimers().toRawUTF8());
                                  run.measurement.begin();
                              });
                schedule.add (measureMs,
                              [&run]
                              {
                                  run.ours = run.measurement.end();
                                  run.program.reset();
                              });
            }
            else
            {
                schedule.add (1,
                              [&run]
                              {
                                  run.anchorWindow = std::make_unique<korvane::test::BareWindow> (
                                      juce::Rectangle<int> (40, 40, 600, 400), "Anchor");
                              });
                schedule.add (settleMs, [&run] { run.measurement.begin(); });
                schedule.add (measureMs,
                              [&run]
                              {
                                  run.theirs = run.measurement.end();
                                  run.anchorWindow.reset();
                              });
            }
        }
        schedule.add (1,
                      [&run]
                      {
                          run.ui.push_back (run.ours.ui);
                          run.anchor.push_back (run.theirs.ui);
                          run.ratios.push_back (run.theirs.ui > 0.0 ? run.ours.ui / run.theirs.ui : 0.0);
                          run.other.push_back (run.ours.other);
                          run.messageWakes.push_back (run.ours.messageWakesPerSecond);
                          run.timerWakes.push_back (run.ours.timerWakesPerSecond);
                          run.anchorMessageWakes.push_back (run.theirs.messageWakesPerSecond);
                          run.anchorTimerWakes.push_back (run.theirs.timerWakesPerSecond);
                      });
    }
    schedule.add (1, [&run, &c] { run.print (c); });
}

/** Starts this program again under a virtual display when there is none. */
void runUnderVirtualDisplayIfNeeded (int argc, char** argv)
{
    const char* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != '\0')
        return;
    std::vector<char*> args{const_cast<char*> ("xvfb-run"), const_cast<char*> ("-a"), const_cast<char*> ("-s"),
                            const_cast<char*> ("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back (argv[i]);
    args.push_back (nullptr);
    execvp ("xvfb-run", args.data());
    std::perror ("bench_rest: xvfb-run");
    std::exit (1);
}

/** A fresh user folder, as a first start has it, so no saved state of the machine weighs in. */
juce::File makeFreshUserFolder()
{
    const auto home = juce::File::createTempFile ("-korvane-rest");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

int main (int argc, char** argv)
{
    runUnderVirtualDisplayIfNeeded (argc, argv);
    const auto home = makeFreshUserFolder();
    // JUCE installs its X error handlers only for a standalone application.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        try
        {
            const auto settings = settingsFromArguments (argc, argv);
            setProductIdentity (guitarEdition, KORVANE_VERSION, false, "Standalone", "");
            auto resources = OMApplication::openPackedArchive (guitarEdition);
            const auto recording =
                korvane::test::writeWav (home.getChildFile ("guitar.wav"), korvane::test::DemoRecording::make(),
                                         korvane::test::DemoRecording::sampleRate);

            using Choice = OutputVisualisationComponent::Choice;
            const Case cases[] = {
                {"rest", "settings", false, Choice::noneChoice},
                {"rest", "plugins", true, Choice::noneChoice},
                {"rest", "waveform", false, Choice::waveformChoice},
                {"rest", "chordwheel", false, Choice::wheelChoice},
                {"rest", "tuner", false, Choice::tunerChoice},
                {"playing", "waveform", false, Choice::waveformChoice},
                {"playing", "chordwheel", false, Choice::wheelChoice},
                {"playing", "tuner", false, Choice::tunerChoice},
                {"playing", "none", false, Choice::noneChoice},
            };
            std::printf ("shares of one core: ui = message + timer threads, audio = all other threads\n");
            std::vector<CaseRun> runs (std::size (cases));
            Schedule schedule;
            for (size_t i = 0; i < std::size (cases); ++i)
                if ((juce::String (cases[i].kind) + " " + cases[i].name).contains (settings.only))
                    scheduleCase (schedule, cases[i], runs[i], settings, resources, recording);
            schedule.run();
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "bench_rest: %s\n", e.what());
            status = 1;
        }
    }
    home.deleteRecursively();
    return status;
}
