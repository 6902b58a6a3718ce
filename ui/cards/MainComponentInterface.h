#pragma once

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

/** Takes component off its parent at once and deletes it on a later turn of the message loop, after the
    callback that asked has returned (it may be the component's own). */
inline void deleteAfterCallback (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    component->setVisible (false);
    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());
    std::shared_ptr<juce::Component> held (std::move (component));
    juce::MessageManager::callAsync ([held]() mutable { held.reset(); });
}
