#pragma once

#include "pages/advanced/MIDILearnComponent.h"
#include "support/ui/ComponentTesting.h"

namespace korvane::test
{

/** The MIDI learn overlay's badge of a parameter key, or null when the overlay has none for it. */
inline MIDILearnButton* learnBadge (juce::Component& overlay, int key)
{
    for (auto* badge : findControls<MIDILearnButton> (overlay))
        if (badge->getParameterKey() == key)
            return badge;
    return nullptr;
}

} // namespace korvane::test
