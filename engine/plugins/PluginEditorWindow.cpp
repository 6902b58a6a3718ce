/*
 * Wraps a plug-in's editor in a desktop window owned by its slot. open() passes the editor's
 * ownership to the window, and the close button goes through the slot, which deletes the window.
 * The destructor writes the last position back, so the slot must outlive its window.
 */
#include "engine/plugins/PluginEditorWindow.h"

#include "engine/plugins/PluginManager.h"

PluginEditorWindow::PluginEditorWindow (const juce::String& title, juce::Component* editor, PluginManager& slot, int x,
                                        int y)
    : juce::DocumentWindow (title, juce::Colour::fromRGB (245, 245, 245), juce::DocumentWindow::closeButton, true)
    , owner (slot)
{
    setSize (400, 300);
    setUsingNativeTitleBar (true);
    // Passing true makes the window fit the editor's size, now and whenever it changes, in place
    // of the size set above.
    setContentOwned (editor, true);
    setTopLeftPosition (x, y);
    setVisible (true);
}

PluginEditorWindow::~PluginEditorWindow()
{
    owner.editorX = getX();
    owner.editorY = getY();
    clearContentComponent();
    // When the slot deletes the window its pointer is already null; otherwise give the slot's
    // ownership up so nothing deletes this window twice.
    if (owner.editorWindow.get() == this)
        (void) owner.editorWindow.release();
}

std::unique_ptr<PluginEditorWindow> PluginEditorWindow::open (std::unique_ptr<juce::Component> editor,
                                                              const juce::String& name, PluginManager& slot, int x,
                                                              int y)
{
    if (editor == nullptr)
        return nullptr;

    editor->setName (name);
    const auto title = editor->getName();
    return std::make_unique<PluginEditorWindow> (title, editor.release(), slot, x, y);
}

//==============================================================================
bool PluginEditorWindow::bringToFront()
{
    // A false result makes showEditor close this window and build a new one.
    if (! isShowing())
        return false;

    toFront (true);
    return true;
}

void PluginEditorWindow::closeButtonPressed()
{
    // This deletes the window, so no member may be touched after the call.
    owner.closeEditorWindow();
}
