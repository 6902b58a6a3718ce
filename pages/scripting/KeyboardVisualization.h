#pragma once

#include "pages/scripting/KVMidiKeyboardComponent.h"
#include "ui/widgets/KVComponent.h"

#include <memory>

/** The strip that holds the script editor's on-screen keyboard across its whole bounds. */
class KeyboardVisualization : public KVComponent
{
public:
    explicit KeyboardVisualization (KorvaneInterface& controller);
    ~KeyboardVisualization() override;

    void resized() override;

private:
    KorvaneInterface* controller;
    std::unique_ptr<KVMidiKeyboardComponent> keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardVisualization)
};
