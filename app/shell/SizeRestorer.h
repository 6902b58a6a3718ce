#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Puts a fixed-size window's size back after a window manager or another program changed it.

    Window managers differ in what they make of a window that gives equal smallest and largest sizes:
    some keep to both, some keep only to the smallest and let the window be made larger, and with none
    at all any program can resize the window. The window tells this object each time it finds itself at
    a size that is not its own; the size is put back once no other size has come for a moment (a drag
    of the frame's edge sends one size after another). A window manager that puts its size back again
    each time (a tiling one) is given up on after a few rounds, so the two never trade sizes for good;
    the window keeps its content at its own size all the same. Message thread only.

    @code
    SizeRestorer restorer{[this] { setSize (ownWidth, ownHeight); }};
    void resized() override { if (getWidth() != ownWidth || getHeight() != ownHeight) restorer.sizeImposed (getLocalBounds()); }
    @endcode
*/
class SizeRestorer : private juce::Timer
{
public:
    /** restore sets the window's own size again; it is called on the message thread. */
    explicit SizeRestorer (std::function<void()> restore);
    ~SizeRestorer() override;

    /** The window has a size that is not its own: it is put back after settleMs without another. */
    void sizeImposed (juce::Rectangle<int> size);
    /** True while the last size imposed is left standing: it came back at once after maxRefusals
        put-backs in a row. Another size is put back again. */
    bool hasGivenUp() const noexcept { return refusals >= maxRefusals; }

    /** How long a size must stand before it is put back. */
    static constexpr int settleMs = 150;
    /** The same size imposed again within this time of its put-back counts as the put-back refused. */
    static constexpr int refusalMs = 600;
    /** Refusals in a row after which sizes are left as imposed. */
    static constexpr int maxRefusals = 3;

private:
    void timerCallback() override;

    std::function<void()> restore;
    juce::Rectangle<int> imposedSize;
    double lastRestoreMs = -1.0e9;
    int refusals = 0;

    JUCE_DECLARE_NON_COPYABLE (SizeRestorer)
};
