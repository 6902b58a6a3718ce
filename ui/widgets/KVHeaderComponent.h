#pragma once

#include "ui/widgets/KVComponent.h"

#include <memory>

/** Told when a header's button is clicked. */
class KVHeaderListener
{
public:
    virtual ~KVHeaderListener() = default;
    virtual void headerButtonClicked() = 0;
};

/** The title strip of a section panel: the stretched "header_background" skin with the title over it,
    keeping room at the right end for an optional header button. */
class KVHeaderComponent : public KVComponent, public juce::Button::Listener
{
public:
    KVHeaderComponent (ResourceArchive* resources, const juce::String& title, KVHeaderListener* listener);
    ~KVHeaderComponent() override;

    /** Installs (or, with null, removes) the button at the right end; the header owns it. */
    void setHeaderButton (std::unique_ptr<juce::Button> button);
    /** The title's left inset (5 unless a panel asks otherwise). */
    void setMargin (int newMargin);
    int getMargin() const noexcept { return margin; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::Button> headerButton;

private:
    std::unique_ptr<juce::Drawable> background;
    int margin = 5;
    KVHeaderListener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KVHeaderComponent)
};
