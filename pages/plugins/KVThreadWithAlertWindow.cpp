#include "pages/plugins/KVThreadWithAlertWindow.h"
#include "pages/MainComponent.h"

namespace
{
constexpr int cardWidth = 560, cardBodyHeight = 80;
} // namespace

ScanProgressComponent::ScanProgressComponent (ResourceArchive* resourcesToUse, const juce::String& text,
                                              std::function<void()> cancelAction)
    : KVComponent (resourcesToUse, false)
    , onCancel (std::move (cancelAction))
{
    textLabel.reset (addLabel (text, {}, "helvetica"));
    textLabel->setColour (juce::Label::textColourId, juce::Colours::darkgrey);
    textLabel->setJustificationType (juce::Justification::centred);
    cancelButton.reset (addTextButton (this, "Cancel", "Stop the scan", "cancel"));
    setSize (cardWidth, cardBodyHeight);
}

ScanProgressComponent::~ScanProgressComponent() = default;

void ScanProgressComponent::setText (const juce::String& text)
{
    textLabel->setText (text, juce::dontSendNotification);
}

void ScanProgressComponent::resized()
{
    // The look and feel draws a label's text as high as the label.
    textLabel->setBounds (15, 12, getWidth() - 30, 18);
    cancelButton->setBounds ((getWidth() - 100) / 2, getHeight() - 34, 100, 24);
}

void ScanProgressComponent::buttonClicked (juce::Button*)
{
    cancelButton->setEnabled (false);
    if (onCancel)
        onCancel();
}

//==============================================================================
KVThreadWithAlertWindow::KVThreadWithAlertWindow (MainComponent& main, const juce::String& title,
                                                  const juce::String& message, ScanControl* ownerControl)
    : juce::Thread ("KVThreadWithProgressWindow")
    , mainComponent (main)
    , currentText (message)
    , owner (ownerControl)
{
    // An overlay card, not a message card: a message card's only buttons are OK and Cancel for answers,
    // and the scan needs a Cancel that stops it.
    auto body = std::make_unique<ScanProgressComponent> (main.getResources(), message, [this] { cancel(); });
    auto* shown = body.get();
    if (mainComponent.showOverlay (title, std::move (body), {}, false))
        progress = shown;
}

KVThreadWithAlertWindow::~KVThreadWithAlertWindow()
{
    stopWorker();
    closeProgressCard();
}

void KVThreadWithAlertWindow::stopWorker()
{
    stopTimer();
    signalThreadShouldExit();
    // Every wait of a scan polls threadShouldExit, so this returns at once; a worker is never killed,
    // since that would leave its locks held and its child running.
    waitForThreadToExit (-1);
}

void KVThreadWithAlertWindow::start()
{
    // Without a worker the work ends at the timer's first tick, and threadComplete is told why.
    if (! startThread (juce::Thread::Priority::normal))
        startProblem = "The scan could not start: no thread can be started for it (no memory or no threads left)";
    startTimer (100);
}

bool KVThreadWithAlertWindow::shouldCancel()
{
    return threadShouldExit() || cancelRequested || (owner != nullptr && owner->shouldCancel());
}

void KVThreadWithAlertWindow::closeProgressCard()
{
    if (auto* body = progress.getComponent())
    {
        progress = nullptr;
        if (auto* card = body->getParentComponent())
            mainComponent.closeCard (card);
    }
}

juce::String KVThreadWithAlertWindow::getCurrentText() const
{
    return currentText;
}

void KVThreadWithAlertWindow::setCurrentText (const juce::String& text)
{
    currentText = text;
}

void KVThreadWithAlertWindow::timerCallback()
{
    timerTick();
    if (! isThreadRunning())
    {
        stopTimer();
        if (! completed)
        {
            completed = true;
            threadComplete();
        }
        return;
    }

    if (auto* body = progress.getComponent())
        body->setText (cancelRequested ? juce::String ("Stopping the scan...") : currentText);
}
