#include "app/shell/MultiResolutionWindow.h"

MultiResolutionWindow::MultiResolutionWindow (const juce::String& name, juce::Colour backgroundColour)
    : juce::DocumentWindow (name, backgroundColour, minimiseButton | closeButton, true)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    centreWithSize (defaultWidth, defaultHeight);
    addKeyListener (this);
    nativeSize.hold (getHeldSize());
}

MultiResolutionWindow::~MultiResolutionWindow()
{
    removeKeyListener (this);
}

void MultiResolutionWindow::addResolutionMode (int modeId, const juce::String& name, int modeWidth, int modeHeight)
{
    modes[modeId] = {name, modeWidth, modeHeight};
}

void MultiResolutionWindow::setResolutionMode (int modeId)
{
    const auto found = modes.find (modeId);
    if (found == modes.end())
        return;

    currentModeId = modeId;
    currentModeName = found->second.name;
    width = found->second.width;
    height = found->second.height;
    const juce::ScopedValueSetter<bool> byMode (placing, true);
    centreWithSize (width, height);

    if (auto* content = getContentComponent())
    {
        // A content already at the new size would get no resize; layouts rely on one per mode change.
        if (content->getWidth() == width && content->getHeight() == height)
            content->setSize (1, 1);
        content->setSize (width, height);
    }
}

void MultiResolutionWindow::setContent (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
    {
        clearContentComponent();
        return;
    }

    component->setSize (width, height);
    const juce::ScopedValueSetter<bool> byContent (placing, true);
    setContentOwned (component.release(), true);
    nativeSize.hold (getHeldSize());
}

juce::Rectangle<int> MultiResolutionWindow::getHeldSize()
{
    auto* content = getContentComponent();
    if (content == nullptr)
        return getLocalBounds();
    const auto border = getContentComponentBorder();
    return {content->getWidth() + border.getLeftAndRight(), content->getHeight() + border.getTopAndBottom()};
}

void MultiResolutionWindow::resized()
{
    auto* content = getContentComponent();
    const auto before = content != nullptr ? content->getLocalBounds() : juce::Rectangle<int>();
    juce::DocumentWindow::resized();
    // Not a size of ours (a mode, or the content's own): the window manager's. The content keeps its
    // size rather than being laid out at one no layout was made for, and the window asks for its own.
    if (content != nullptr && ! placing && content->getLocalBounds() != before && ! before.isEmpty())
    {
        const juce::ScopedValueSetter<bool> keep (keepingContent, true);
        content->setSize (before.getWidth(), before.getHeight());
    }
    nativeSize.hold (getHeldSize());
    // Some window managers keep only to the smallest size, and with none any program may resize the
    // window: its size is put back, as it has no other.
    if (content != nullptr && ! placing && getLocalBounds() != getHeldSize())
        sizeRestorer.sizeImposed (getLocalBounds());
}

void MultiResolutionWindow::restoreHeldSize()
{
    const auto held = getHeldSize();
    if (getLocalBounds() == held || getContentComponent() == nullptr)
        return;
    // A maximised window keeps the screen's size whatever it asks for. Leaving that state gives it back
    // the place and size it had before; a size asked for as well would carry the maximised place.
    if (nativeSize.leaveMaximisedState())
    {
        // Looked at again shortly, in case the window manager kept the state after all.
        sizeRestorer.sizeImposed (getLocalBounds());
        return;
    }
    const juce::ScopedValueSetter<bool> byUs (placing, true);
    setSize (held.getWidth(), held.getHeight());
}

void MultiResolutionWindow::moved()
{
    juce::DocumentWindow::moved();
    // JUCE's placing of the window rewrites the hints without the size limits.
    nativeSize.hold (getHeldSize());
}

void MultiResolutionWindow::childBoundsChanged (juce::Component* child)
{
    if (! keepingContent)
        juce::DocumentWindow::childBoundsChanged (child);
}

void MultiResolutionWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

bool MultiResolutionWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Linux has no system menu that gives every program its quit key, so the window takes Ctrl+Q.
    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
    {
        closeButtonPressed();
        return true;
    }
    // With nothing focused the window gets the keys first: the content still answers Escape, Return and Tab.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (auto* content = getContentComponent(); content != nullptr && (focused == nullptr || focused == this))
        return content->keyPressed (key);
    return false;
}
