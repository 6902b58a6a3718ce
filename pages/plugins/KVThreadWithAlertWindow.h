#pragma once

#include "pages/plugins/scan/ScanControl.h"
#include "ui/widgets/KVComponent.h"

#include <atomic>

class MainComponent;

/** The body of a scan's progress card: the text the scan reports and a "Cancel" button, which asks the
    scan to stop (the scan then ends on its own, quickly, and its card closes). */
class ScanProgressComponent : public KVComponent, private juce::Button::Listener
{
public:
    ScanProgressComponent (ResourceArchive* resources, const juce::String& text, std::function<void()> onCancel);
    ~ScanProgressComponent() override;

    void setText (const juce::String& text);
    juce::String getText() const { return textLabel->getText(); }

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::Label> textLabel;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::function<void()> onCancel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanProgressComponent)
};

//==============================================================================
/** Runs one piece of work (run) on a worker thread behind a progress card of the main component, puts
    the work's latest text into the card every 100 ms and calls threadComplete on the message thread,
    once, when the work has ended.

    It is also the work's ScanControl: the work stops when the card's Cancel is pressed, when the dialog
    is deleted (threadShouldExit) or when the owner's own control says so. Every wait of the scans polls
    it, so deleting the dialog ends the worker within milliseconds and leaves no child behind.

    @code
    dialog = std::make_unique<MyScanDialog> (main, &browser);   // shows the card
    dialog->start();                                            // worker and timer
    @endcode
*/
class KVThreadWithAlertWindow : public juce::Thread, public juce::Timer, public ScanControl
{
public:
    /** Shows the progress card with title and message; owner (may be null) can cancel too. */
    KVThreadWithAlertWindow (MainComponent& mainComponent, const juce::String& title, const juce::String& message,
                             ScanControl* owner);
    /** Stops the worker (it sees threadShouldExit in its next poll) and closes the card if it is up. */
    ~KVThreadWithAlertWindow() override;

    /** Starts the worker and the 100 ms timer. */
    void start();

    /** True once the work was asked to stop, from anywhere. Called on the worker. */
    bool shouldCancel() override;
    /** Asks the work to stop (the card's Cancel button). */
    void cancel() noexcept { cancelRequested = true; }
    /** True after threadComplete has been called. */
    bool hasCompleted() const noexcept { return completed; }

    /** Takes the progress card down, when it is still up. */
    void closeProgressCard();
    /** The card's body, while it is up; null otherwise. */
    ScanProgressComponent* getProgressComponent() const noexcept { return progress.getComponent(); }

    /** The text the timer puts into the card next. */
    juce::String getCurrentText() const;

    void timerCallback() override;

protected:
    /** Called every 100 ms on the message thread, before the card is updated. */
    virtual void timerTick() {}
    /** Called once on the message thread after the worker has ended (or could not start, see
        getStartProblem). */
    virtual void threadComplete() {}
    /** Why the worker could not be started; empty when it ran. */
    const juce::String& getStartProblem() const noexcept { return startProblem; }

    void setCurrentText (const juce::String& text);
    /** Ends the worker; a derived dialog calls it first in its destructor, since the worker reads its
        fields. */
    void stopWorker();

    MainComponent& mainComponent;

private:
    /** Message thread only: the worker's progress reaches it through the dialog's own guarded text. */
    juce::String currentText;
    ScanControl* const owner;
    std::atomic<bool> cancelRequested{false};
    bool completed = false;
    juce::String startProblem;
    juce::Component::SafePointer<ScanProgressComponent> progress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVThreadWithAlertWindow)
};
