#pragma once

#include "ui/cards/DeferredDeletion.h"
#include "ui/resources/ResourceArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What cards, the agreement page and the shade ask of the main component, which hosts them.

    closeOverlay closes the given card by identity and deletes it only after the current callback has
    returned (see deleteAfterCallback), so a card may ask for its own closing from inside its button's
    callback; a card that put up another card meanwhile does not take the new one down with it.
    A null overlay means the topmost one. */
class MainComponentInterface
{
public:
    virtual ~MainComponentInterface() = default;

    virtual void closeOverlay (juce::Component* overlay) = 0;
    /** Replaces the agreement page with the main screen. */
    virtual void enterMainScreen() = 0;
    virtual ResourceArchive* getResources() = 0;
};
