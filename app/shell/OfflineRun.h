#pragma once

#include "app/shell/RunOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class JuceAudioSystem;

/** Ends a run on the offline device when its input has been played: after a short tail (so the last
    notes sound and reach the window), it writes the window's picture if one was asked for, then
    quits if the command line said so.

    The application makes it once the main window is shown (or would have been, without a display).
*/
class OfflineRun : private juce::Timer
{
public:
    /** How often the device is looked at. */
    static constexpr int pollPeriodMs = 50;
    /** How long the program runs on after the input ends. */
    static constexpr int tailMs = 1000;

    /** The window may be null (no display); quit is called at most once. keepTicking runs at every poll:
        a run from the command line must deliver its notes also while no main screen ticks the
        controller (no display, or the agreement page still up). */
    OfflineRun (const RunOptions& options, JuceAudioSystem& audioSystem, juce::Component* window,
                std::function<void()> quit, std::function<void()> keepTicking = {});
    ~OfflineRun() override;

    /** True once the device has played its whole input, or when no device runs (nothing will come). */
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
    double endedAtMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRun)
};
