/*
 * Shows a drawable stretched to a stored rectangle, which starts as the picture's own bounds and
 * is replaced by setWidthKeepingAspect. Without a drawable the size is 0 by 0 and nothing is
 * painted.
 */
#include "ui/widgets/ScalableSVG.h"

#include <cmath>

ScalableSVG::ScalableSVG (std::unique_ptr<juce::Drawable> d)
    : drawable (std::move (d))
{
    if (drawable != nullptr)
        drawableBounds = drawable->getDrawableBounds();
    setSize ((int) drawableBounds.getWidth(), (int) drawableBounds.getHeight());
}

void ScalableSVG::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, drawableBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void ScalableSVG::setWidthKeepingAspect (float width)
{
    if (drawable == nullptr)
        return;
    const auto own = drawable->getDrawableBounds();
    // An empty picture has no proportions to keep.
    const float ratio = own.getWidth() > 0.0f ? own.getHeight() / own.getWidth() : 0.0f;
    // The ratio comes from the picture's own bounds, so repeated calls do not add up rounding: a
    // 200 by 100 picture at width 300 gets height 150.
    const float h = std::nearbyint (ratio * width);
    drawableBounds = {0.0f, 0.0f, width, h};
    setSize ((int) width, (int) h);
}
