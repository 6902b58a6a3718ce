#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginManager;

/** The window in which a plug-in slot shows its processor's editor: the engine's one seam to the
    window system, so nothing else in the engine needs the GUI modules.

    The slot owns its window (PluginManager::showEditor opens it through open()). Closing the window
    asks the slot to delete it; its destruction records its position in the slot, so the next window
    opens where this one was.

    @code
    editorWindow = PluginEditorWindow::open (std::move (editor), processor->getName(), slot, x, y);
    @endcode
*/
class PluginEditorWindow : public juce::DocumentWindow
{
public:
    /** Opens a 400 x 300 window with a native title bar at (x, y) around the editor, which it owns and
        follows in size. */
    PluginEditorWindow (const juce::String& title, juce::Component* editor, PluginManager& owner, int x, int y);
    /** Stores the window's position in the slot and gives up the slot's ownership of it. */
    ~PluginEditorWindow() override;

    /** Names the editor (that name is the window's title) and opens a window for it at (x, y); null,
        with the editor deleted, when editor is null. */
    static std::unique_ptr<PluginEditorWindow> open (std::unique_ptr<juce::Component> editor, const juce::String& name,
                                                     PluginManager& owner, int x, int y);

    //==============================================================================
    /** Brings a showing window to the front with focus and returns true; false for a hidden one. */
    bool bringToFront();

    void moved() override {}
    /** Asks the slot to close (and so delete) this window. */
    void closeButtonPressed() override;

    PluginManager& getOwner() const noexcept { return owner; }

private:
    PluginManager& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindow)
};
