#pragma once

#include "recognition/records/Tuning.h"

class CadenzorPlayer;

/** What the engine asks of a player beyond running it as an actor: the player object handed to the
    observers, the settings with which the engine's update rebuilds a queued frame's notes, and the
    switch that releases its recogniser when the engine stops.

    A player is a CadenzorActor that also implements this interface; the engine finds it on its actors
    by cast, so any actor that is not a player is simply run.
*/
class EnginePlayer
{
public:
    virtual ~EnginePlayer() = default;

    /** The player as observers and CadenzorEngine::getPlayer see it. */
    virtual CadenzorPlayer* getCadenzorPlayer() noexcept = 0;

    /** The player's tuning; its offset byte carries the pitch shift. */
    virtual TuningRecord getTuning() const noexcept = 0;
    virtual float getVelocityGain() const noexcept = 0;
    virtual float getVelocityTone() const noexcept = 0;
    virtual int getVelocityCurve() const noexcept = 0;

    /** 10 turns recognition on (a recogniser is built), 0 off (the recogniser is released). */
    virtual void setRecognitionMode (int mode) = 0;

    /** True once after the player asked for the maker's web page; the engine's update then opens it on
        the message thread. */
    virtual bool takeWebPageRequest() noexcept { return false; }

    /** Releases, on the message thread, what the audio thread has let go (replaced recognisers,
        processors whose last reference a block gave up). Called by the engine's update. */
    virtual void releaseRetiredObjects() {}
};
