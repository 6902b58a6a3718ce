#include "pages/scripting/KeyboardVisualization.h"

#include "app/controller/KorvaneInterface.h"

KeyboardVisualization::KeyboardVisualization (KorvaneInterface& controllerToUse)
    : KVComponent (controllerToUse.getResourceArchive(), false)
    , controller (&controllerToUse)
    , keyboard (std::make_unique<KVMidiKeyboardComponent> (controllerToUse))
{
    keyboard->setComponentID ("keys");
    addAndMakeVisible (*keyboard);
}

KeyboardVisualization::~KeyboardVisualization() = default;

void KeyboardVisualization::resized()
{
    keyboard->setBounds (getLocalBounds());
}
