#pragma once

#include <juce_core/juce_core.h>

/** How the pages hear of the controller's changes: patches loaded or waiting, and logged engine
    messages. Every operation has an empty default; register with KorvaneInterface::addObserver and
    unregister before being deleted. */
class KorvaneInterfaceObserver
{
public:
    virtual ~KorvaneInterfaceObserver() = default;

    /** A patch was loaded and applied. */
    virtual void patchLoaded() {}
    /** A program change chose a patch, which loads shortly. */
    virtual void patchChangePending (const juce::String& patchName) { juce::ignoreUnused (patchName); }
    /** Keeps the interface's slot order; nothing sends it. */
    virtual void reserved3() {}
    /** The sounding notes were reset; the controller itself never sends it. */
    virtual void notesReset() {}
    /** An engine message was logged, at level 0..4. Message thread. */
    virtual void messageLogged (int level, const juce::String& message) { juce::ignoreUnused (level, message); }
};
