#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Tells the window manager that a desktop window has one size only, and keeps telling it.

    JUCE marks a window that is not resizable by giving the window manager equal smallest and largest
    sizes, but on X11 it overwrites that hint with a bare position and size each time it places the
    window, which it also does on its own after an idle spell. With no size limits a window manager
    resizes the window as it likes (a tiling one, a small screen, a maximise button it then draws).
    This object writes the limits again after every such overwrite, from a connection of its own that
    watches the window's hints. Where there is no X display it does nothing. */
class FixedNativeSize
{
public:
    /** Holds window, which must outlive this object, at the size last given to hold. */
    explicit FixedNativeSize (juce::Component& window);
    ~FixedNativeSize();

    /** Makes size (in the window's own pixels) its only size and writes it; call it again after the
        window was placed or its peer made anew. */
    void hold (juce::Rectangle<int> size);

    /** Asks the window manager to take the window out of a maximised or full-screen state, which
        holds it at the screen's size whatever size it asks for; false when it is in neither. */
    bool leaveMaximisedState();

private:
    struct Connection;

    juce::Component& window;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (FixedNativeSize)
};
