/*
 * Draws a flat translucent layer whose presses become closeOverlay (nullptr) requests to the owner
 * while closeOnClick is set.
 */
#include "ui/cards/KVShadeComponent.h"

KVShadeComponent::KVShadeComponent (MainComponentInterface* o, float shadeOpacity)
    : opacity (shadeOpacity)
    , owner (o)
{
}

void KVShadeComponent::mouseDown (const juce::MouseEvent&)
{
    if (closeOnClick && owner != nullptr)
        owner->closeOverlay (nullptr);
}

void KVShadeComponent::paint (juce::Graphics& g)
{
    g.fillAll (shadeColour.withAlpha (opacity));
}
