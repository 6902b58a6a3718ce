// The main window as a window manager handles it: these tests run on a display of their own with openbox,
// fluxbox or no window manager managing the window (run_under_window_manager.sh), and send the pointer
// and keys through the X server with xdotool, as a user's hand does.
#include "app/shell/MainAppWindow.h"
#include "engine/audio/JuceAudioSystem.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginDisplayName.h"
#include "pages/MainComponent.h"
#include "pages/devices/BVSelectorComponent.h"
#include "pages/sections/OutputSections.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/AudioSystemTestSupport.h"
#include "support/engine/FakeMidiBackend.h"
#include "support/pages/RecordingUpdateCheck.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/widgets/KVList.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** How long the pointer rests on a control before a click: long enough for the window's picture to be
    dropped and made anew at the click, which is what once closed menus as they opened. */
constexpr int restMs = 3500;

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

/** The menus showing, in windows of their own or inside one (JUCE names its menu windows "menu"). */
std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent (i);
        if (top->getName() == "menu" && top->isVisible())
            menus.push_back (top);
        for (auto* child : top->getChildren())
            if (child->getName() == "menu" && child->isVisible())
                menus.push_back (child);
    }
    return menus;
}

int countOpenMenus()
{
    return (int) openMenus().size();
}

/** A connection of the test's own, for what the window manager and the window tell each other. */
struct XConnection
{
    Display* display = XOpenDisplay (nullptr);
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

    /** The atoms or numbers of a 32-bit property; empty when it is missing. */
    std::vector<long> property (::Window window, const char* name, Atom type) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty (display, window, atom (name), 0, 64, False, type, &actualType, &format, &count, &after,
                                &data) == Success &&
            data != nullptr)
        {
            if (format == 32)
                values.assign ((long*) data, (long*) data + count);
            XFree (data);
        }
        return values;
    }

    bool hasAtom (::Window window, const char* name, const char* value) const
    {
        const auto atoms = property (window, name, XA_ATOM);
        return std::find (atoms.begin(), atoms.end(), (long) atom (value)) != atoms.end();
    }

    bool isViewable (::Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    juce::Rectangle<int> geometry (::Window window) const
    {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
        return {0, 0, (int) width, (int) height};
    }

    /** The smallest and largest sizes the window gives the window manager, empty without them. */
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> sizeLimits (::Window window) const
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints (display, window, &hints, &supplied) == 0 ||
            (hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
            return {};
        return {{hints.min_width, hints.min_height}, {hints.max_width, hints.max_height}};
    }

    /** Asks the window manager to maximise the window, as a maximise button or a key binding does. */
    void requestMaximise (::Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom ("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = (long) atom ("_NET_WM_STATE_MAXIMIZED_VERT");
        event.xclient.data.l[2] = (long) atom ("_NET_WM_STATE_MAXIMIZED_HORZ");
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                    &event);
        XFlush (display);
    }
};

class UnderWindowManager : public korvane::test::ControllerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE (x.display, nullptr) << "no X display";
        ASSERT_TRUE (windowManager.isNotEmpty()) << "start the tests through run_under_window_manager.sh";
        ASSERT_EQ (! x.property (DefaultRootWindow (x.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(),
                   hasWindowManager())
            << "the window manager that runs is not " << windowManager;
        controller->setEulaAccepted();
        // The program's JUCE audio system on the offline device, so the device panel shows its lists.
        const auto state = korvane::test::offlineDeviceState (44100.0, 256);
        audioSystem = std::make_unique<JuceAudioSystem> (
            "Korvane", controller->getLogger(), state.get(),
            korvane::test::offlineAudioOptions (std::make_shared<korvane::test::FakeMidiBackend>()));
        controller->setAudioSystem (audioSystem.get());
        window = std::make_unique<MainAppWindow> (*controller, ModeList{{3, "Settings"}, {9, "Plugins"}},
                                                  korvane::test::makeTestServices (true));
        window->setVisible (true);
        // Framed by the window manager (it has told the window its frame), or shown on a bare display.
        ASSERT_TRUE (runMessageLoopUntil (
            [this]
            {
                return window->getPeer() != nullptr &&
                       (hasWindowManager() ? ! x.property (handle(), "_NET_FRAME_EXTENTS", XA_CARDINAL).empty()
                                           : x.isViewable (handle()));
            },
            10000));
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (main, nullptr);
        runMessageLoop (500);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.reset();
        runPendingMessages();
        controller->setAudioSystem (nullptr);
        audioSystem.reset();
    }

    ::Window handle() const { return (::Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle(); }

    bool hasWindowManager() const { return windowManager != "none"; }

    void moveTo (juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();
        ASSERT_TRUE (xdotool ({"mousemove", juce::String (centre.x), juce::String (centre.y)}));
    }

    void press (const juce::String& key)
    {
        ASSERT_TRUE (xdotool ({"key", key}));
        runMessageLoop (300);
    }

    /** Rests the pointer on the box, clicks it and tells whether its menu is still open a second later;
        the menu is closed again with Escape. */
    bool opensAfterRest (juce::ComboBox& box)
    {
        moveTo (box);
        runMessageLoop (restMs);
        EXPECT_TRUE (xdotool ({"click", "1"}));
        // Open within a few seconds, which a busy machine may take, and still open a while later: a menu
        // that closes by itself as it opens counts as not opened.
        const auto isOpen = [&] { return box.isPopupActive() && countOpenMenus() == 1; };
        const bool opened = runMessageLoopUntil (isOpen, 3000);
        runMessageLoop (500);
        const bool open = opened && isOpen();
        press ("Escape");
        EXPECT_TRUE (runMessageLoopUntil ([&] { return countOpenMenus() == 0; }, 3000)) << "Escape closes the menu";
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopUntil ([&] { return ! box.isPopupActive(); }, 3000);
        return open;
    }

    /** Rests the pointer on the box, opens its menu with a click, rests on an item other than the chosen
        one and clicks it: the menu must stay open for that, and the item must be chosen. */
    void choosesAnotherItemByClicks (juce::ComboBox& box)
    {
        const int before = box.getSelectedId();
        moveTo (box);
        runMessageLoop (restMs);
        ASSERT_TRUE (xdotool ({"click", "1"}));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return countOpenMenus() == 1; }, 3000)) << "the menu opens";
        // The menu's items are its children; the last one is not the ticked first entry.
        juce::Component* item = nullptr;
        for (auto* menu : openMenus())
            for (auto* child : menu->getChildren())
                if (child->isShowing() && child->getHeight() > 4)
                    item = child;
        ASSERT_NE (item, nullptr);
        moveTo (*item);
        runMessageLoop (restMs);
        EXPECT_EQ (countOpenMenus(), 1) << "the menu stays open while the pointer rests on an item";
        ASSERT_TRUE (xdotool ({"click", "1"}));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return countOpenMenus() == 0; }, 3000));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return box.getSelectedId() != before; }, 3000))
            << "the clicked item is chosen";
    }

    /** The first showing list with that id below root. */
    juce::ComboBox& listBox (juce::Component& root, const juce::String& id)
    {
        for (auto* list : findControls<KVList> (root, id))
            if (list->comboBox != nullptr && list->isShowing())
                return *list->comboBox;
        throw std::runtime_error ("no list " + id.toStdString());
    }

    /** "openbox", "fluxbox" or "none", as run_under_window_manager.sh says. */
    const juce::String windowManager = juce::SystemStats::getEnvironmentVariable ("KORVANE_WINDOW_MANAGER", {});
    XConnection x;
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    std::unique_ptr<KorvaneInterface> controller = makeController (guitarEdition, archive.get());
    std::unique_ptr<JuceAudioSystem> audioSystem;
    std::unique_ptr<MainAppWindow> window;
    MainComponent* main = nullptr;
};
} // namespace

TEST_F (UnderWindowManager, EveryDropDownOpensOnAClickAfterThePointerRestedOnIt)
{
    // Lists of each panel: the patch list, the instrument and its program, the velocity curve, a machine
    // slot, the output route and the device panel's MIDI input and sample rate.
    for (const auto* id : {"patches", "plugin0", "program0", "velocityCurve", "machine2", "outputRoute", "midiInputs"})
    {
        auto& box = listBox (*main, id);
        ASSERT_TRUE (box.isShowing()) << id;
        EXPECT_TRUE (opensAfterRest (box)) << id;
    }
    const auto selectors = findControls<BVSelectorComponent> (*main);
    ASSERT_EQ (selectors.size(), 1u);
    auto* sampleRates = selectors[0]->getSelectorParts().sampleRateBox;
    ASSERT_NE (sampleRates, nullptr);
    ASSERT_TRUE (sampleRates->isShowing());
    EXPECT_TRUE (opensAfterRest (*sampleRates)) << "sample rate";

    // A menu that opened stays open until its item is clicked.
    choosesAnotherItemByClicks (listBox (*main, "velocityCurve"));
}

namespace
{
/** A parameter card: of the plug-in put into the effect slot, or of the built-in instrument when there
    is none, and the list on the card to open while it is up, if any. */
struct ParameterCard
{
    const char* name;
    const char* format = nullptr;
    const char* location = nullptr;
    const char* searchPath = nullptr;
    const char* cardList = nullptr;
};
} // namespace

TEST_F (UnderWindowManager, DropDownsStillOpenAfterAParameterCardWasClosedWithEscape)
{
    // The built-in instrument's card has a program list of its own; Debian's LADSPA amplifier and the
    // x42 equaliser (an LV2 plug-in that cannot show its own editor here) get the program's generic card.
    const ParameterCard cards[] = {
        {"the built-in instrument", nullptr, nullptr, nullptr, "programs"},
        {"a LADSPA amplifier", "LADSPA", "/usr/lib/ladspa/amp.so"},
        {"x42-eq", "LV2", "http://gareus.org/oss/lv2/fil4#stereo", "/usr/lib/lv2/fil4.lv2"},
    };
    for (const auto& card : cards)
    {
        SCOPED_TRACE (card.name);
        const bool hosted = card.format != nullptr;
        if (hosted && ! juce::File (card.searchPath != nullptr ? card.searchPath : card.location).exists())
        {
            ADD_FAILURE() << card.name << " is not installed (see scripts/packages.txt)";
            continue;
        }
        const auto effects = findControls<EffectOutputComponent> (*main);
        const auto instruments = findControls<InstrumentOutputComponent> (*main);
        ASSERT_EQ (effects.size(), 1u);
        ASSERT_EQ (instruments.size(), 1u);
        juce::Component* section = hosted ? static_cast<juce::Component*> (effects[0]) : instruments[0];
        if (hosted)
        {
            const auto description = korvane::test::describeRealPlugin (
                *controller, card.format, card.location, card.searchPath != nullptr ? card.searchPath : "");
            ASSERT_TRUE (description.name.isNotEmpty());
            // Made known as the plug-in manager does, the lists read again as after a patch load, and
            // chosen in the slot's list as the user does.
            korvane::test::showPlugins (*controller, {description});
            effects[0]->refresh();
            korvane::test::chooseEntry (requireControl<KVList> (*section, "plugin0"), pluginDisplayName (description));
            ASSERT_TRUE (runMessageLoopUntil (
                [&]
                {
                    const auto loaded = controller->getSlotProcessor (EFFECT);
                    return loaded != nullptr && loaded->getDisplayName() == pluginDisplayName (description);
                },
                10000));
        }
        auto& show = requireControl<juce::Button> (*section, "show0");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return show.isShowing(); }, 5000));
        moveTo (show);
        runMessageLoop (restMs);
        ASSERT_TRUE (xdotool ({"click", "1"}));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return main->getOverlayCard() != nullptr; }, 5000));
        runMessageLoop (300);
        if (card.cardList != nullptr)
        {
            EXPECT_TRUE (opensAfterRest (listBox (*main->getOverlayCard(), card.cardList)));
            EXPECT_NE (main->getOverlayCard(), nullptr) << "the Escape that closed the menu leaves the card";
        }

        press ("Escape");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return main->getOverlayCard() == nullptr; }, 3000));
        runPendingMessages();
        for (const auto* id : {"patches", "plugin0", "velocityCurve"})
            EXPECT_TRUE (opensAfterRest (listBox (*main, id))) << id;
        EXPECT_TRUE (opensAfterRest (listBox (*section, "plugin0"))) << "the slot's own list";
    }
}

TEST_F (UnderWindowManager, TheWindowKeepsTheDesignsSizeWhateverTheWindowManagerOrAnotherProgramAsks)
{
    const juce::Rectangle<int> designSize (960, 657);
    const auto keepsSize = [&] (const char* after)
    {
        // A window manager that keeps only to the smallest size (fluxbox), or none at all, lets the
        // window be resized: it puts its own size back.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return x.geometry (handle()) == designSize; }, 5000))
            << after << ": " << x.geometry (handle()).toString();
        runMessageLoop (500);
        EXPECT_EQ (window->getLocalBounds(), designSize) << after;
        EXPECT_EQ (main->getLocalBounds(), designSize) << after;
        EXPECT_EQ (x.geometry (handle()), designSize) << after;
        EXPECT_EQ (x.sizeLimits (handle()), std::make_pair (designSize, designSize)) << after;
    };
    keepsSize ("at the start");
    const auto topLeft = window->getScreenPosition();

    // The window is placed anew at its first picture after an idle spell, which must keep the limits.
    EXPECT_TRUE (opensAfterRest (listBox (*main, "patches")));
    keepsSize ("after an idle spell");

    // Larger than the screen, smaller than the layout, and a little off: each is undone, in place.
    for (const auto& size : {juce::Point<int> (1600, 1000), juce::Point<int> (300, 200), juce::Point<int> (800, 560)})
    {
        ASSERT_TRUE (xdotool (
            {"windowsize", juce::String ((juce::uint64) handle()), juce::String (size.x), juce::String (size.y)}));
        runMessageLoop (300);
        keepsSize (("after a resize to " + size.toString()).toRawUTF8());
        EXPECT_EQ (window->getScreenPosition(), topLeft) << "the window stays where it was";
    }
    // Still a whole layout, not one stuck in a corner: the list on the right opens.
    EXPECT_TRUE (opensAfterRest (listBox (*main, "outputRoute")));

    if (! hasWindowManager())
        return;

    // Minimise and close are the window's offer to the window manager; maximise and resizing are not.
    const auto motif = x.property (handle(), "_MOTIF_WM_HINTS", x.atom ("_MOTIF_WM_HINTS"));
    ASSERT_GE (motif.size(), 3u);
    EXPECT_EQ (motif[1] & 0x10, 0) << "no maximise function";
    EXPECT_EQ (motif[2] & 0x40, 0) << "no maximise button";
    EXPECT_NE (motif[2] & 0x20, 0) << "a minimise button";

    x.requestMaximise (handle());
    runMessageLoop (1000);
    keepsSize ("after a maximise request");
    EXPECT_EQ (window->getScreenPosition(), topLeft);
    EXPECT_FALSE (x.hasAtom (handle(), "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));

    // What the window manager then offers the user.
    for (const auto* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"})
        EXPECT_TRUE (x.hasAtom (handle(), "_NET_WM_ALLOWED_ACTIONS", action)) << action;
    for (const auto* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE (x.hasAtom (handle(), "_NET_WM_ALLOWED_ACTIONS", action)) << action;
}
