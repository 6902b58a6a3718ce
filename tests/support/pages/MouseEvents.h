// Mouse events made by hand for components tested without a window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane::test
{

/** A left-button event of the main mouse source at position in component's coordinates. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}

} // namespace korvane::test
