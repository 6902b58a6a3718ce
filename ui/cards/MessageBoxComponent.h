#pragma once

#include "ui/cards/MainComponentInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Told when a button of a message card is clicked. */
class DialogListener2
{
public:
    virtual ~DialogListener2() = default;
    /** notFirstButton is false for the first button and true for any other. */
    virtual void dialogFinished (int dialogId, bool notFirstButton) = 0;
};

/** The program's dialog card: a grey card with an optional title, a body text or an embedded panel,
    and up to two buttons. The main component shows it over the shade and deletes it when it is answered.
    @code
    auto card = std::make_unique<MessageBoxComponent> (this, "Save", "Save the patch?", 3, this, nullptr,
                                                       "OK", "Cancel");
    @endcode
    A first button text of exactly "Close" gives the close picture in the top-right corner instead. */
class MessageBoxComponent : public juce::Component, public juce::Button::Listener
{
public:
    /** Takes ownership of content, which may be null; a second button needs a first one. */
    MessageBoxComponent (MainComponentInterface* owner, const juce::String& title, const juce::String& bodyText,
                         int dialogId, DialogListener2* listener, juce::Component* content,
                         const juce::String& firstButtonText, const juce::String& secondButtonText = {});
    ~MessageBoxComponent() override;

    void setMessageText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Asks the owner to close this card (it is detached at once and deleted after the callback), then
        tells the listener, which may put up another card in its place. */
    void buttonClicked (juce::Button* button) override;
    /** Escape answers as the way out does (the second button, Cancel, when there is one, else the only
        button, OK or the close picture); on a panel card without buttons of its own it clicks the
        panel's showing button with the id "cancel", a child of the panel itself (a disabled one takes the
        key and does nothing). Return presses the default button, the first text button. False for other
        keys, for a wait card, which has no buttons, and for a panel without such a button. */
    bool keyPressed (const juce::KeyPress& key) override;

    juce::Component* getContent() const noexcept { return content.get(); }
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    const juce::String& getBodyText() const noexcept { return text.getText(); }
    /** The title, empty for a card without one. */
    juce::String getTitle() const { return title != nullptr ? title->getText() : juce::String(); }

private:
    MainComponentInterface* owner;
    int dialogId;
    DialogListener2* listener;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::Button> firstButton, secondButton;
    juce::TextLayout layout;
    juce::AttributedString text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBoxComponent)
};
