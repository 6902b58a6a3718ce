#pragma once

#include "app/shell/ModeList.h"
#include "app/shell/MultiResolutionWindow.h"
#include "app/shell/ProgramServices.h"
#include "ui/lookandfeel/KVLookAndFeel.h"
#include "ui/widgets/ResolutionMode.h"
#include "ui/widgets/UiTick.h"

#include <functional>
#include <memory>

class KorvaneInterface;

/** The program's one top-level window: 960 x 657, titled with the product name, at the position it
    had when the program last quit.

    It installs the program's look and feel as every component's default and hosts the main screen (or,
    in a build without one, a status page, and then drives the controller's 33 ms tick itself). The application creates
   it at the last start-up stage and deletes it first at shutdown; its destructor stores its position in the settings.
*/
class MainAppWindow : public MultiResolutionWindow, private juce::Timer
{
public:
    /** The one mode the program selects, and its size. */
    static constexpr int desktopMode = 1, windowWidth = 960, windowHeight = 657;
    /** The period of the controller's tick. */
    static constexpr int tickPeriodMs = UiTick::periodMs;

    /** Built hidden; the application makes it visible. modes are the application's mode tabs; the
        controller must hold the application's resource archive, which the look and feel draws from.
        The content comes from services.makeContent; without it the window shows a plain status page and
        ticks the controller itself (the main screen ticks it otherwise). */
    MainAppWindow (KorvaneInterface& controller, const ModeList& modes, const ProgramServices& services = {});
    /** Stores the position ("windowx", "windowy"), deletes the content, then the look and feel. */
    ~MainAppWindow() override;

    //==============================================================================
    /** Moves the top-left corner there, or centres the window on the main display when the window would
        lie off every display (a display removed since the position was saved). */
    void setTopLeftPositionOnScreen (juce::Point<int> position);
    /** True when enough of the window's top edge at those bounds lies on a display to grab it. */
    static bool isReachableOnSomeDisplay (juce::Rectangle<int> bounds);

    /** Sets currentResolutionMode; the content is sized by the modes. */
    void resized() override;

    const ModeList& getModes() const noexcept { return modes; }

private:
    void timerCallback() override;

    KorvaneInterface& controller;
    ModeList modes;
    KVLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAppWindow)
};

/** Child 0 of a component's top-level window, which is the main screen; null without one. */
juce::Component* getFirstChildOfTopLevelComponent (juce::Component* component);
