#pragma once

#include <juce_core/juce_core.h>

/** The few controller operations the toolkit's own pages use; the controller implements it, tests fake it.
    Message thread only. */
class UiController
{
public:
    virtual ~UiController() = default;

    virtual void log (const juce::String& text) = 0;
    /** The audio callbacks' peak (true) or mean (false) load, as a fraction of one core. */
    virtual float getAudioSystemValue (bool peak) = 0;
    /** Stores the running version as the accepted agreement. */
    virtual void setEulaAccepted() = 0;
    virtual juce::String getProductName() const = 0;
};
