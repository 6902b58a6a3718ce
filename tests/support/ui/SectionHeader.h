#pragma once

#include "ui/widgets/KVHeaderComponent.h"

#include <stdexcept>

/** The title strip of a section panel: its own child with the component id "header" (a direct child, so a
    page's header is never confused with one of its sections'). */
inline KVHeaderComponent& sectionHeader (juce::Component& section)
{
    if (auto* header = dynamic_cast<KVHeaderComponent*> (section.findChildWithID ("header")))
        return *header;
    throw std::runtime_error ("the section has no header");
}
