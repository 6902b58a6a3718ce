/*
 * Under Linux, holds a window at one size through a second X connection opened beside JUCE's own.
 * hold() turns the wanted size into native pixels, starts watching the window's properties and
 * writes the limits. From then on JUCE's event loop calls handleEvents() when that connection has
 * data, and a change of the hints leads back to write(). leaveMaximisedState() works on the window
 * hold() recorded, so it needs an earlier hold(). On other platforms the same members do nothing.
 */
#include "app/shell/FixedNativeSize.h"

#if JUCE_LINUX
#    include <X11/Xatom.h>
#    include <X11/Xlib.h>
#    include <X11/Xutil.h>

#    include <algorithm>
#    include <vector>

// Lives on the heap so that the event loop's callback can keep a plain pointer to it; the
// destructor ends that callback.
struct FixedNativeSize::Connection
{
    Display* display = nullptr;
    ::Window watched = 0;
    // Native pixels; zero until the first hold(), and write() does nothing while either is zero.
    int width = 0, height = 0;

    ~Connection()
    {
        if (display != nullptr)
        {
            // Unregistered first: the descriptor is read from the open display, and the loop must
            // not call back into a closed one.
            juce::LinuxEventLoop::unregisterFdCallback (XConnectionNumber (display));
            XCloseDisplay (display);
        }
    }

    /** True when hints already give exactly that one size. */
    bool holdsSize (const XSizeHints& hints) const
    {
        // The size fields count only when their flag is set, so both flags are tested along with
        // the four values.
        return (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) && hints.min_width == width &&
               hints.max_width == width && hints.min_height == height && hints.max_height == height;
    }

    void write (::Window handle)
    {
        if (width <= 0 || height <= 0)
            return;
        XSizeHints hints{};
        long supplied = 0;
        // Zero means the window has no such hints yet; the flags are then cleared so that only the
        // limits are sent.
        if (XGetWMNormalHints (display, handle, &hints, &supplied) == 0)
            hints.flags = 0;
        else if (holdsSize (hints))
            return; // our own write comes back as a change of the hints
        // The position and size JUCE put there stay; only the limits are added.
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints (display, handle, &hints);
        // Requests wait in Xlib's buffer; without the flush the limits might not reach the server
        // until some later call.
        XFlush (display);
    }

    void handleEvents()
    {
        // Xlib can read several events off the socket at once, and the descriptor does not signal
        // again for those already queued, so the queue is emptied here.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // Skips deleted hints and late events of a window watched earlier.
            if (event.type == PropertyNotify && event.xproperty.window == watched &&
                event.xproperty.atom == XA_WM_NORMAL_HINTS && event.xproperty.state == PropertyNewValue)
                write (watched);
        }
    }
};

FixedNativeSize::FixedNativeSize (juce::Component& windowToHold)
    : window (windowToHold)
{
    // Without a display connection stays null, which turns the other methods into no-ops.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    connection = std::make_unique<Connection>();
    connection->display = display;
    auto* const state = connection.get();
    juce::LinuxEventLoop::registerFdCallback (XConnectionNumber (display), [state] (int) { state->handleEvents(); });
}

FixedNativeSize::~FixedNativeSize() = default;

void FixedNativeSize::hold (juce::Rectangle<int> size)
{
    auto* peer = window.getPeer();
    if (connection == nullptr || peer == nullptr)
        return;
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (handle == 0)
        return;
    const auto scale = peer->getPlatformScaleFactor();
    // With a scale of 1.25, 960 x 657 becomes 1200 x 821 (821.25 rounded).
    connection->width = juce::roundToInt (size.getWidth() * scale);
    connection->height = juce::roundToInt (size.getHeight() * scale);
    // A peer made anew has another handle, so it must be watched afresh. The event mask belongs to
    // this connection alone and leaves JUCE's selection as it is.
    if (connection->watched != handle)
    {
        connection->watched = handle;
        XSelectInput (connection->display, handle, PropertyChangeMask);
    }
    // Written after the watch begins, so that an overwrite following this write is noticed.
    connection->write (handle);
}

bool FixedNativeSize::leaveMaximisedState()
{
    if (connection == nullptr || connection->watched == 0)
        return false;
    auto* display = connection->display;
    const auto stateAtom = XInternAtom (display, "_NET_WM_STATE", False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    // Reads at most 64 states; on failure the list stays empty and the method returns false.
    if (XGetWindowProperty (display, connection->watched, stateAtom, 0, 64, False, XA_ATOM, &actualType, &format,
                            &count, &after, &data) == Success &&
        data != nullptr)
    {
        // Xlib hands back 32-bit items as an array of longs, the size of an Atom, even where a
        // long has 64 bits.
        if (format == 32)
            states.assign ((Atom*) data, (Atom*) data + count);
        XFree (data);
    }

    bool left = false;
    for (const auto* name :
         {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"})
    {
        const auto atom = XInternAtom (display, name, False);
        // Only states the window has now are asked away, one message each: a window maximised both
        // ways gets two.
        if (std::find (states.begin(), states.end(), atom) == states.end())
            continue;
        // The window manager owns the state: a client asks it through the root window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = connection->watched;
        event.xclient.message_type = stateAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0; // remove
        event.xclient.data.l[1] = (long) atom;
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &event);
        // True means that the request was sent; the window manager answers it later, if at all.
        left = true;
    }
    XFlush (display);
    return left;
}
#else
// Empty, but defined, because the unique_ptr's destructor needs a complete type.
struct FixedNativeSize::Connection
{
};

FixedNativeSize::FixedNativeSize (juce::Component& windowToHold)
    : window (windowToHold)
{
}

FixedNativeSize::~FixedNativeSize() = default;

void FixedNativeSize::hold (juce::Rectangle<int>) {}

bool FixedNativeSize::leaveMaximisedState()
{
    return false;
}
#endif
