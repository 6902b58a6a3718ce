#pragma once

#include "engine/core/CadenzorEngineObserver.h"
#include "engine/player/TrackTraverser.h"
#include "ui/widgets/KVComponent.h"

class KorvaneInterface;

/** Runs timer every intervalMs while component is visible and stops it otherwise. The views call it when
    their visibility changes, also for the timers of children that are hidden with them (a child is not
    told when its parent hides), so that they tick only while they are shown; true when the timer now runs. */
bool tickWhileVisible (const juce::Component& component, juce::Timer& timer, int intervalMs);

/** The base of the views the engine feeds: a component that draws nothing of its own, registered with
    the controller as an engine observer for its whole life, and able to walk a recorded track.

    Derived views override the observer and traverser hooks they need; the plain base is the "None"
    choice, which receives nothing and draws nothing. Message thread only.
    @code
    auto view = std::make_unique<Visualization> (controller, false, false); // the "None" view
    @endcode
*/
class Visualization : public KVComponent, public CadenzorEngineObserver, public TrackTraverser
{
public:
    /** Registers with the controller's engine; the flags choose which engine data reaches the view. */
    Visualization (KorvaneInterface& controller, bool wantsFrameData, bool wantsTrackData);
    /** Leaves the engine's observers and lets go of the track. */
    ~Visualization() override;

protected:
    KorvaneInterface* controller;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Visualization)
};
