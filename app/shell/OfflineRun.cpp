#include "app/shell/OfflineRun.h"
#include "engine/audio/JuceAudioSystem.h"

#include <cstdio>
#include <utility>

OfflineRun::OfflineRun (const RunOptions& optionsToUse, JuceAudioSystem& system, juce::Component* windowToShoot,
                        std::function<void()> quitFunction, std::function<void()> tickFunction)
    : options (optionsToUse)
    , audioSystem (system)
    , window (windowToShoot)
    , quit (std::move (quitFunction))
    , keepTicking (std::move (tickFunction))
{
    startTimer (pollPeriodMs);
}

OfflineRun::~OfflineRun()
{
    stopTimer();
}

bool OfflineRun::hasInputEnded()
{
    auto* device = dynamic_cast<OfflineAudioIODevice*> (audioSystem.getDeviceManager().getCurrentAudioDevice());
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return true;
    // A held device has not begun its input yet.
    return device->hasFinishedInput() && ! device->isHeld();
}

void OfflineRun::timerCallback()
{
    if (keepTicking)
        keepTicking();

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (endedAtMs < 0.0)
    {
        if (! hasInputEnded())
            return;
        endedAtMs = now;
    }

    if (now - endedAtMs >= tailMs)
        finish();
}

void OfflineRun::finish()
{
    stopTimer();

    if (options.screenshot != juce::File())
    {
        const auto error = window != nullptr ? writeSnapshot (*window, options.screenshot)
                                             : juce::String ("there is no window to take a picture of");
        if (error.isNotEmpty())
        {
            std::fputs (("Korvane: --screenshot: " + error + "\n").toRawUTF8(), stderr);
            if (auto* application = juce::JUCEApplicationBase::getInstance())
                application->setApplicationReturnValue (1);
        }
    }

    if (options.quitAfterInput && quit != nullptr)
        std::exchange (quit, nullptr)();
}

juce::String OfflineRun::writeSnapshot (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    if (! image.isValid())
        return "the window has no size";

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
            return "cannot write " + file.getFullPathName();
        stream.flush();
        if (stream.getStatus().failed())
            return "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + file.getFullPathName();
    return {};
}
