/*
 * Polls the audio system's current device on a JUCE timer until the input and its tail are over,
 * then reports a cut input, takes the window's picture and quits, in that order. The device is
 * looked up again at each use, so no pointer to it is kept between polls. A problem on the way
 * changes only the exit status: the later steps still run.
 */
#include "app/shell/OfflineRun.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/plugins/PluginOutput.h"

#include <cstdio>
#include <utility>

OfflineRun::OfflineRun (const RunOptions& optionsToUse, JuceAudioSystem& system, juce::Component* windowToShoot,
                        std::function<void()> quitFunction, std::function<void()> tickFunction,
                        std::function<void (const juce::String&)> logFunction)
    : options (optionsToUse)
    , audioSystem (system)
    , window (windowToShoot)
    , quit (std::move (quitFunction))
    , keepTicking (std::move (tickFunction))
    , log (std::move (logFunction))
{
    startTimer (pollPeriodMs);
}

OfflineRun::~OfflineRun()
{
    stopTimer();
}

namespace
{
OfflineAudioIODevice* runningDevice (JuceAudioSystem& audioSystem)
{
    // The cast gives null both for no device and for one of another type, so a sound card counts
    // as no offline run.
    auto* device = dynamic_cast<OfflineAudioIODevice*> (audioSystem.getDeviceManager().getCurrentAudioDevice());
    return device != nullptr && device->isOpen() && device->isPlaying() ? device : nullptr;
}

void failRun()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->setApplicationReturnValue (1);
}
} // namespace

bool OfflineRun::hasInputEnded()
{
    // No running device counts as ended; otherwise a run whose device never opened would poll for
    // ever.
    auto* device = runningDevice (audioSystem);
    // A held device has not begun its input yet. The tail is counted in the device's own blocks, so the
    // output of every run of a file ends at the same sample.
    return device == nullptr || (device->hasFinishedInput() && ! device->isHeld() && device->hasPlayedTail());
}

void OfflineRun::timerCallback()
{
    // Ticked before the check, so the last poll also delivers its notes before the picture is
    // taken.
    if (keepTicking)
        keepTicking();

    if (hasInputEnded())
        finish();
}

void OfflineRun::finish()
{
    // Stopped first, so no later poll can enter these steps again.
    stopTimer();

    if (auto* device = runningDevice (audioSystem))
    {
        if (const auto problem = device->getInputProblem(); problem.isNotEmpty())
        {
            std::fputs (("Korvane: --audio-in: " + problem + "\n").toRawUTF8(), PluginOutput::programErrors());
            std::fflush (PluginOutput::programErrors());
            if (log)
                log ("The input ended early: " + problem);
            failRun();
        }
    }

    if (options.screenshot != juce::File())
    {
        const auto error = window != nullptr ? writeSnapshot (*window, options.screenshot)
                                             : juce::String ("there is no window to take a picture of");
        if (error.isNotEmpty())
        {
            std::fputs (("Korvane: --screenshot: " + error + "\n").toRawUTF8(), PluginOutput::programErrors());
            failRun();
        }
    }

    // The exchange empties the member before the call, which keeps quit to one call. The function
    // itself lives in a temporary until it returns, and no member is used after it.
    if (options.quitAfterInput && quit != nullptr)
        std::exchange (quit, nullptr)();
}

juce::String OfflineRun::writeSnapshot (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // A component of zero width or height gives an invalid image.
    if (! image.isValid())
        return "the window has no size";

    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream before the finished file takes the target's place.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream))
            return "cannot write " + file.getFullPathName();
        // Flushed before the status is read, so that an error in writing the last buffered bytes
        // is seen too.
        stream.flush();
        if (stream.getStatus().failed())
            return "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + file.getFullPathName();
    return {};
}
