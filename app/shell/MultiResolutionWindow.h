#pragma once

#include "app/shell/FixedNativeSize.h"
#include "app/shell/SizeRestorer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** A document window that knows a table of named resolution modes, each with a fixed size, and shows
    its content at the size of the current one.

    The user cannot resize it; its size changes when a mode is chosen, or when the content changes its
    own size (the window follows it). The window manager is told it has that one size; a size it (or
    another program) imposes all the same leaves the content at its own, and the window puts its own
    size back. Its close button asks the application to quit, as the system's
    quit command does.

    @code
    window.addResolutionMode (1, "Desktop", 960, 657);
    window.setResolutionMode (1);
    window.setContent (std::make_unique<MyContent>());
    @endcode
*/
class MultiResolutionWindow : public juce::DocumentWindow, public juce::KeyListener
{
public:
    /** A resolution mode: its name and size. */
    struct Mode
    {
        juce::String name;
        int width = 0;
        int height = 0;
    };

    /** The size before any mode is chosen. */
    static constexpr int defaultWidth = 800, defaultHeight = 600;

    /** A window with that title and background, a minimise and a close button and the native title
        bar, on the desktop at once and centred at the default size. */
    MultiResolutionWindow (const juce::String& name, juce::Colour backgroundColour);
    ~MultiResolutionWindow() override;

    //==============================================================================
    /** Enters or replaces a mode. */
    void addResolutionMode (int modeId, const juce::String& name, int width, int height);
    /** Makes a known mode current: the window is centred at its size and the content resized to it
        (always delivering a resize to the content). An unknown id changes nothing. */
    void setResolutionMode (int modeId);
    /** The current mode's id, -1 before any. */
    int getResolutionMode() const noexcept { return currentModeId; }
    /** The current mode's name, "Default" before any. */
    const juce::String& getResolutionModeName() const noexcept { return currentModeName; }

    /** Makes component the content, owned by the window, at the current mode's size; the window then
        follows the content's size. */
    void setContent (std::unique_ptr<juce::Component> component);

    //==============================================================================
    /** Asks the running application to quit, as the system's quit command does. */
    void closeButtonPressed() override;
    /** A size the window manager imposed leaves the content as it was and is undone. */
    void resized() override;
    void moved() override;
    void childBoundsChanged (juce::Component* child) override;
    /** Ctrl+Q quits as the close button does; every other key is left to the pages. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::DocumentWindow::keyPressed;

private:
    std::map<int, Mode> modes;
    int currentModeId = -1;
    juce::String currentModeName{"Default"};
    int width = defaultWidth, height = defaultHeight;
    bool placing = false, keepingContent = false;
    FixedNativeSize nativeSize{*this};
    SizeRestorer sizeRestorer{[this] { restoreHeldSize(); }};

    /** The window's own size: the content's with its border, or the current one without content. */
    juce::Rectangle<int> getHeldSize();
    void restoreHeldSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiResolutionWindow)
};
