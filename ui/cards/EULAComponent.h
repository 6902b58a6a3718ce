#pragma once

#include "ui/cards/MainComponentInterface.h"
#include "ui/cards/UiController.h"
#include "ui/widgets/KVComponent.h"
#include "ui/widgets/ScalableSVG.h"

#include <memory>

/** The page shown instead of the main screen until the user accepts the licence of this version:
    the logo, the licence text and "I Accept the Terms". */
class EULAComponent : public KVComponent, public juce::Button::Listener
{
public:
    EULAComponent (MainComponentInterface* owner, UiController* controller);
    ~EULAComponent() override;

    /** The licence shown, headed with the product name in double quotes. */
    static juce::String getAgreementText (const juce::String& productName);

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Accepting stores the version and hands over to the main screen, which deletes this page: nothing
        here touches the page after that call. */
    void buttonClicked (juce::Button* button) override;

private:
    MainComponentInterface* owner;
    UiController* controller;
    std::unique_ptr<juce::TextEditor> agreement;
    std::unique_ptr<juce::TextButton> acceptButton;
    std::unique_ptr<ScalableSVG> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EULAComponent)
};
