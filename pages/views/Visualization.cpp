/*
 * Registers the view with the controller's engine in the constructor and unregisters it in the
 * destructor, so the controller must outlive the view.
 */
#include "pages/views/Visualization.h"

#include "app/controller/KorvaneInterface.h"

Visualization::Visualization (KorvaneInterface& controllerToUse, bool wantsFrames, bool wantsTracks)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , CadenzorEngineObserver (wantsFrames, wantsTracks)
    , controller (&controllerToUse)
{
    controller->addEngineObserver (this);
}

Visualization::~Visualization()
{
    controller->removeEngineObserver (this);
    TrackTraverser::setTrack (nullptr);
}

bool tickWhileVisible (const juce::Component& component, juce::Timer& timer, int intervalMs)
{
    // Only the component's own visible flag counts here; a hidden parent does not stop the timer.
    if (component.isVisible())
        timer.startTimer (intervalMs);
    else
        timer.stopTimer();
    return component.isVisible();
}
