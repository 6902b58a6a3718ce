#pragma once

#include "app/shell/RunOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class JuceAudioSystem;

/** Ends a run on the offline device when its input has been played: after the device has played a
    short tail (RunOptions::tailMs, so the last notes sound and reach the window), it writes the
    window's picture if one was asked for, then quits if the command line said so. An input that was
    cut short while it played is said on standard error and in the log, and the program's status is 1.

    The application makes it once the main window is shown (or would have been, without a display).
*/
class OfflineRun : private juce::Timer
{
public:
    /** How often the device is looked at. */
    static constexpr int pollPeriodMs = 50;

    /** The window may be null (no display); quit is called at most once. keepTicking runs at every poll:
        a run from the command line must deliver its notes also while no main screen ticks the
        controller (no display, or the agreement page still up). log takes the line about a cut input. */
    OfflineRun (const RunOptions& options, JuceAudioSystem& audioSystem, juce::Component* window,
                std::function<void()> quit, std::function<void()> keepTicking = {},
                std::function<void (const juce::String&)> log = {});
    ~OfflineRun() override;

    /** True once the device has played its whole input and the tail after it, or when no device runs
        (nothing will come). */
    bool hasInputEnded();

    /** Writes a PNG of the component (replacing the file only once the picture is complete); the error
        text, empty on success. */
    static juce::String writeSnapshot (juce::Component& component, const juce::File& file);

private:
    void timerCallback() override;
    void finish();

    RunOptions options;
    JuceAudioSystem& audioSystem;
    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> quit, keepTicking;
    std::function<void (const juce::String&)> log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRun)
};
