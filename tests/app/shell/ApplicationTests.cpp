// The application object driven stage by stage in the test process: what each start-up stage leaves,
// a quit after any stage, which shuts down in order and stores the device state only when both the
// audio system and the controller exist, and a stage that runs out of memory.
#include "app/controller/KorvaneInterface.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/KorvaneApplication.h"
#include "app/shell/MainAppWindow.h"
#include "app/shell/StatusComponent.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/core/CadenzorEngine.h"
#include "engine/plugins/HostedStateCheck.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/DummyJackServer.h"
#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

#include <tuple>

#include <new>

namespace
{
using korvane::test::ScopedUserHome;

/** A settings file as an earlier run left it: the offline device at 44100 Hz and 256 samples. */
void writeEarlierSettings (const ScopedUserHome& home)
{
    // The options only set the format, because the path is passed to the PropertiesFile directly.
    // The readers below must use the same format and path to find what is written here.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = home.getUserFolder().getChildFile ("Korvane.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, options);
    settings.setValue (SettingsKeys::audioSystem,
                       "<DEVICESETUP deviceType=\"Offline\" audioOutputDeviceName=\"Offline\" "
                       "audioInputDeviceName=\"Offline\" audioDeviceRate=\"44100\" "
                       "audioDeviceBufferSize=\"256\"/>");
    // A fatal assertion in a helper returns from the helper only, so after a failed save the
    // calling test still runs on and fails later at its own checks.
    ASSERT_TRUE (settings.save());
}

// Opens the file afresh, so the result is what reached the disk and not what some live object
// still holds. It is null when the key is absent or its text does not parse as XML, so callers
// assert on it before reading attributes.
std::unique_ptr<juce::XmlElement> readStoredDeviceState (const ScopedUserHome& home)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (home.getUserFolder().getChildFile ("Korvane.settings"), options);
    return juce::parseXML (settings.getValue (SettingsKeys::audioSystem));
}

bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The stages run, and whether the application is shut down or only destroyed (a shutdown that never
    came): both end in the one teardown order. */
struct QuitAfterStage : ::testing::TestWithParam<std::tuple<int, bool>>
{
};

// Runs the given number of stages, checks what exists at that point, tears down by one of the two
// routes, then reads the settings and the log from disk. Each object is tied to a stage count:
// after one stage there is a controller but no audio system, after two both, after three the
// engine is the audio processor, after four there is a window.
TEST_P (QuitAfterStage, ShutsDownInOrderWithWhatTheStagesMade)
{
    const auto [stages, shutDown] = GetParam();
    if (stages == OMApplication::startedStage && ! hasDisplay())
        GTEST_SKIP() << "the window needs a display (run under xvfb-run)";

    // Declared outside the inner scope so that the user folder outlives the application, which
    // writes into it while it is torn down.
    ScopedUserHome home;
    writeEarlierSettings (home);
    {
        // The scope matters when shutDown is false: the destructor is then the only teardown, and
        // it must have run before the settings and the log are read.
        KorvaneApplication application;
        application.initialise ({});
        EXPECT_TRUE (application.isTimerRunning());
        EXPECT_EQ (application.getController(), nullptr);

        // The callback is called by hand, one stage per call, so the test decides exactly where
        // the quit falls instead of waiting for the timer.
        for (int i = 0; i < stages; ++i)
            application.timerCallback();

        EXPECT_EQ (application.getStage(), stages);
        EXPECT_EQ (application.getController() != nullptr, stages >= 1);
        auto* audio = application.getAudioSystem();
        EXPECT_EQ (audio != nullptr, stages >= 2);
        if (audio != nullptr)
        {
            EXPECT_EQ (audio->getCurrentProcessor() != nullptr, stages >= 3);
            if (stages >= 3)
            {
                EXPECT_EQ (audio->getCurrentProcessor(), application.getController()->getEngine());
            }

            // The user picks another block size: the next start must find it.
            auto& manager = audio->getDeviceManager();
            // getAudioDeviceSetup returns a copy, so the new size takes effect only through
            // setAudioDeviceSetup, which returns an empty string on success. Passing true marks
            // the setup as the user's own choice; JUCE keeps only such choices in the state it
            // hands out for saving, so with false the stored size would not become 512.
            auto setup = manager.getAudioDeviceSetup();
            setup.bufferSize = 512;
            ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
        }
        EXPECT_EQ (application.getMainWindow() != nullptr, stages >= 4);
        if (stages >= 4)
        {
            EXPECT_TRUE (application.getMainWindow()->isVisible());
            // The timer has nothing left to drive once the last stage has run. In the earlier
            // stages it must still be running.
            EXPECT_FALSE (application.isTimerRunning());
        }

        if (shutDown)
        {
            // Only this route can look at the application after its teardown. The other one is
            // judged by the files alone, which must come out the same.
            application.shutdown();
            EXPECT_EQ (application.getController(), nullptr);
            EXPECT_EQ (application.getAudioSystem(), nullptr);
            EXPECT_EQ (application.getMainWindow(), nullptr);
        }
    }

    const auto state = readStoredDeviceState (home);
    ASSERT_NE (state, nullptr);
    // With no or one stage there was no audio system to save, so the 256 written beforehand must
    // survive. From two stages on, the 512 chosen above must have replaced it.
    EXPECT_EQ (state->getIntAttribute ("audioDeviceBufferSize"), stages >= 2 ? 512 : 256);

    juce::StringArray log;
    // readLines leaves the array empty when the file does not exist, which is what the check for
    // no stages relies on. Trimming each line lets the exact comparisons below work whatever the
    // line endings.
    home.getUserFolder().getChildFile ("Korvane Log Standalone.txt").readLines (log);
    log.trim();
    if (stages == 0)
    {
        EXPECT_TRUE (log.isEmpty()) << "no controller, no log";
        return;
    }

    // Each stage's line, then the shutdown's, in order; the lines of stages that did not run are absent.
    struct Expected
    {
        const char* line;
        // The smallest number of stages after which the line must appear. With two stages, for
        // example, the hooking up and the two window lines must be absent, while "Closing main
        // window" is expected although no window was opened, because that line depends on the
        // controller alone.
        int fromStage;
    };
    // Starts below the first valid index, so a line found at index 0 passes.
    int previous = -1;
    for (const auto e :
         {Expected{"Creating Cadenzor Engine", 1}, Expected{"starting audio system", 2},
          Expected{"Hooking up Cadenzor Engine", 3}, Expected{"Opening main window", 4},
          Expected{"Showing main window", 4}, Expected{"Closing main window", 1}, Expected{"stopping audio system", 2},
          Expected{"Saving Settings (fallback)", 1}, Expected{"Exit Ended", 1}})
    {
        // Matches a whole line, not a part of one, and gives -1 when there is none.
        const int at = log.indexOf (e.line);
        if (stages < e.fromStage)
        {
            EXPECT_EQ (at, -1) << e.line;
            continue;
        }
        // One comparison covers both presence and order: an absent line gives -1, which is never
        // greater than previous, and a line logged too early has an index below its predecessor's.
        EXPECT_GT (at, previous) << e.line << "\n" << log.joinIntoString ("\n");
        previous = at;
    }
}

// The end of Range is exclusive, hence the + 1 to include the fully started application. Each
// stage count runs both with and without a shutdown.
INSTANTIATE_TEST_SUITE_P (Stages, QuitAfterStage,
                          ::testing::Combine (::testing::Range (0, OMApplication::startedStage + 1),
                                              ::testing::Bool()));

/** An image whose pixels could not be allocated, as a software image comes back when memory runs out. */
struct PixellessImage : juce::ImagePixelData
{
    // The juce::Image built around this object is not null and reports the requested size, so a
    // null check does not reveal the failure. It shows only once the bitmap data is asked for.
    PixellessImage (int w, int h)
        : juce::ImagePixelData (juce::Image::ARGB, w, h)
    {
    }
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override { return nullptr; }
    Ptr clone() override { return new PixellessImage (width, height); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }
    // Reports the format and a stride of four bytes per ARGB pixel as usual, but a null data
    // pointer with size 0. Code that writes pixels without looking at the pointer would crash
    // here.
    void initialiseBitmapData (juce::Image::BitmapData& data, int, int, juce::Image::BitmapData::ReadWriteMode) override
    {
        data.data = nullptr;
        data.size = 0;
        data.pixelFormat = pixelFormat;
        data.lineStride = 0;
        data.pixelStride = 4;
    }
};

struct OutOfMemoryCase
{
    // Used twice: it selects the stage at which the hook throws, and it is the text in brackets in
    // the expected message. It must therefore match the application's wording exactly.
    const char* stage;
    int failingStage; // the stage index it stays at; -1: before the stages
    // True when the stage fails because the window's image has no pixels, false when
    // std::bad_alloc is thrown from the stage hook.
    bool byWindowImage;
};

// GoogleTest finds this by argument-dependent lookup and names the case with it in its output;
// otherwise it would print the raw bytes of the struct.
void PrintTo (const OutOfMemoryCase& c, std::ostream* out)
{
    *out << c.stage << (c.byWindowImage ? " (window image)" : "");
}

struct OutOfMemoryAtStart : ::testing::TestWithParam<OutOfMemoryCase>
{
};

TEST_P (OutOfMemoryAtStart, SaysSoQuitsWithStatusOneAndKeepsTheSavedDevice)
{
    const auto c = GetParam();
    if (c.failingStage == 3 && ! hasDisplay())
        GTEST_SKIP() << "the window needs a display (run under xvfb-run)";

    ScopedUserHome home;
    writeEarlierSettings (home);
    ProgramServices services;
    if (c.byWindowImage)
        services.makeWindowImage = [] (int w, int h)
        { return juce::Image (juce::ImagePixelData::Ptr (new PixellessImage (w, h))); };
    else
        services.onStartStage = [stage = juce::String (c.stage)] (const char* text)
        {
            // The hook holds its own juce::String, so this compares the text and not the addresses
            // of two literals. Stages with another text pass through untouched.
            if (stage == text)
                throw std::bad_alloc();
        };

    juce::String printed;
    {
        KorvaneApplication application;
        // Must come before initialise, since the "starting" case already fails inside it.
        application.setServices (services);
        ::testing::internal::CaptureStderr();
        application.initialise ({});
        // A failure stops the timer, so no further stage is run by hand after it either. In the
        // "starting" case the loop body never runs. The count bounds the loop should no failure
        // occur.
        for (int i = 0; i < OMApplication::startedStage && application.isTimerRunning(); ++i)
            application.timerCallback();
        printed = ::testing::internal::GetCapturedStderr();

        EXPECT_FALSE (application.isTimerRunning());
        // The stage index does not advance past the failing stage. A failure before the stages,
        // given as -1, leaves it at 0.
        EXPECT_EQ (application.getStage(), std::max (c.failingStage, 0));
        EXPECT_EQ (application.getApplicationReturnValue(), 1);
        EXPECT_EQ (application.getMainWindow(), nullptr) << "no window paints";
        // What earlier stages made is still there after the failure: failing at index 1 leaves the
        // controller but no audio system. Both are released by the shutdown below.
        EXPECT_EQ (application.getController() != nullptr, c.failingStage >= 1);
        EXPECT_EQ (application.getAudioSystem() != nullptr, c.failingStage >= 2);
        application.shutdown();
    }

    const juce::String expected = juce::String ("Korvane cannot start: not enough memory (while ") + c.stage + ")";
    // Compares everything captured from stderr, so any additional output during the start also
    // fails the test.
    EXPECT_EQ (printed.trim(), expected);

    // The settings file is whole, with the device the earlier run chose; an audio system cut off in its
    // set-up stores nothing over it (a whole one stores its state, as at any quit).
    const auto state = readStoredDeviceState (home);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "Offline");
    // From index 2 on, a complete audio system saves its own state at shutdown, so the buffer size
    // is no longer bound to be the one written beforehand and only the device type is checked.
    if (c.failingStage <= 1)
    {
        EXPECT_EQ (state->getIntAttribute ("audioDeviceBufferSize"), 256);
    }

    juce::StringArray log;
    home.getUserFolder().getChildFile ("Korvane Log Standalone.txt").readLines (log);
    log.trim();
    // The equality works both ways: failures at -1 and 0 come before there is a controller, so
    // their message must reach stderr only and not the log.
    EXPECT_EQ (log.contains (expected), c.failingStage >= 1) << log.joinIntoString ("\n");
    if (c.failingStage >= 1)
    {
        EXPECT_TRUE (log.contains ("Exit Ended")) << "the controller shut down in order";
    }
}

// The last stage appears twice, once for each way of running out of memory.
INSTANTIATE_TEST_SUITE_P (Stages, OutOfMemoryAtStart,
                          ::testing::Values (OutOfMemoryCase{"starting", -1, false},
                                             OutOfMemoryCase{"creating the controller", 0, false},
                                             OutOfMemoryCase{"setting up the audio system", 1, false},
                                             OutOfMemoryCase{"hooking up the engine", 2, false},
                                             OutOfMemoryCase{"opening the main window", 3, false},
                                             OutOfMemoryCase{"opening the main window", 3, true}));

TEST (ApplicationOnJack, AStoppedJackServerIsToldOnAMessageCardAndInTheStatusWindow)
{
    korvane::test::DummyJackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "no JACK server for this test: " << server.problem;
    ScopedUserHome home;
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (home.getUserFolder().getChildFile ("Korvane.settings"), options);
        settings.setValue (SettingsKeys::audioSystem,
                           "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                           "audioInputDeviceName=\"system\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"256\"/>");
        ASSERT_TRUE (settings.save());
    }

    KorvaneApplication application;
    application.initialise ({});
    // Stopping short of the window stage lets this test run without a display.
    for (int i = 0; i < 3; ++i) // controller, audio system, engine hooked up
        application.timerCallback();
    auto* device = application.getAudioSystem()->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // The steps below depend on the device noticing that its server stops, so any other device
    // type must end the test here.
    ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));

    server.stop();
    juce::String title, text;
    // The news arrives through the message loop, which therefore has to run while the test polls.
    // Taking the card does not end the condition: the status lines checked below must still report
    // it.
    runMessageLoopUntil ([&] { return application.getController()->takePendingMessage (title, text); }, 10000);
    EXPECT_EQ (title, "Audio Device");
    EXPECT_EQ (text, "The JACK server has stopped. Korvane connects to it again when it is back.");
    // The status window, where there are no pages, says it in place of the device.
    EXPECT_TRUE (StatusComponent (*application.getController())
                     .getStatusLines()
                     .contains ("Audio: The JACK server has stopped. Korvane connects to it again when it is back."));

    // Back and reconnected: the card is taken back, not left saying the server has stopped.
    ASSERT_TRUE (server.start()) << server.problem;
    // Kept apart from title and text so that the withdrawn card can be compared with the one shown
    // earlier.
    juce::String withdrawnTitle, withdrawnText;
    runMessageLoopUntil (
        [&] { return application.getController()->takeWithdrawnMessage (withdrawnTitle, withdrawnText); }, 10000);
    EXPECT_EQ (withdrawnTitle, title);
    EXPECT_EQ (withdrawnText, text);
    // Reuses title and text as outputs, so it has to follow the comparisons above. No second card
    // may be waiting after the reconnection.
    EXPECT_FALSE (application.getController()->takePendingMessage (title, text));
    EXPECT_NE (application.getAudioSystem()->getDeviceManager().getCurrentAudioDevice(), nullptr);
    application.shutdown();
}

TEST (KorvaneApplicationIdentity, IsTheGuitarEditionAtTheProjectVersionWithTwoTabs)
{
    ScopedUserHome home;
    KorvaneApplication application;
    application.initialise ({});
    EXPECT_EQ (application.getApplicationName(), "Korvane");
    EXPECT_EQ (application.getApplicationVersion(), KORVANE_VERSION);
    EXPECT_EQ (getEdition(), guitarEdition);
    EXPECT_TRUE (isBetaBuild());
    EXPECT_EQ (getDisplayVersion(), "2.0  BETA 4");
    EXPECT_TRUE (application.moreThanOneInstanceAllowed());
    // Fatal, because the lines below index both entries.
    ASSERT_EQ (application.getModes().size(), 2u);
    EXPECT_EQ (application.getModes()[0].modeId, 3);
    EXPECT_EQ (application.getModes()[0].caption, "Settings");
    EXPECT_EQ (application.getModes()[1].modeId, 9);
    EXPECT_EQ (application.getModes()[1].caption, "Plugins");
    application.shutdown();
}

TEST (KorvaneApplicationServices, InstallTheStateCheckFromInitialiseToShutdown)
{
    struct PassingCheck : HostedStateCheck
    {
        juce::String check (const juce::PluginDescription&, const juce::String&) override { return {}; }
    };

    ScopedUserHome home;
    ProgramServices services;
    // The test keeps its own share of the check, so the pointer it compares with stays valid
    // throughout.
    services.stateCheck = std::make_shared<PassingCheck>();
    {
        KorvaneApplication application;
        application.setServices (services);
        EXPECT_EQ (HostedStateCheck::getInstalled(), nullptr) << "nothing before the application starts";
        application.initialise ({});
        EXPECT_EQ (HostedStateCheck::getInstalled(), services.stateCheck.get());
        application.timerCallback(); // the controller, which loads the first patch, finds it
        EXPECT_EQ (HostedStateCheck::getInstalled(), services.stateCheck.get());
        application.shutdown();
        EXPECT_EQ (HostedStateCheck::getInstalled(), nullptr);

        // The services outlast a shutdown: a second initialise installs the same check without
        // another setServices. The scope then ends with no shutdown, which leaves the removal to
        // the destructor.
        application.initialise ({});
        EXPECT_EQ (HostedStateCheck::getInstalled(), services.stateCheck.get());
    }
    EXPECT_EQ (HostedStateCheck::getInstalled(), nullptr) << "an application deleted without a shutdown";
}
} // namespace
