/*
 * Builds the main window around content made by the program's services, or around a status page
 * when they give none. Only with the status page does the window's own timer drive the
 * controller's tick. The position is read from the settings at construction, checked against the
 * displays present, and stored again at destruction. Look and feel, content and controller depend
 * on each other, so the order of set-up and teardown matters.
 */
#include "app/shell/MainAppWindow.h"
#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/SettingsKeys.h"
#include "app/shell/StatusComponent.h"

namespace
{
/** How much of the window's top edge must lie on a display for the user to drag it back. */
constexpr int reachableWidth = 48, reachableHeight = 24;
} // namespace

MainAppWindow::MainAppWindow (KorvaneInterface& controllerToUse, const ModeList& modeTabs,
                              const ProgramServices& services)
    : MultiResolutionWindow (getProductName(), juce::Colours::black)
    , controller (controllerToUse)
    , modes (modeTabs)
    , lookAndFeel (controllerToUse.getResourceArchive())
{
    jassert (controller.getResourceArchive() != nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // The other modes are kept for the main screen's layouts, which know them by id.
    addResolutionMode (2, "Plugin", 960, 657);
    addResolutionMode (3, "iPhone", 480, 320);
    addResolutionMode (4, "iPhone5", 568, 320);
    addResolutionMode (5, "iPad", 1024, 768);
    addResolutionMode (desktopMode, "Desktop", windowWidth, windowHeight);
    setResolutionMode (desktopMode);
    currentResolutionMode = desktopMode;

    std::unique_ptr<juce::Component> content;
    if (services.makeContent)
        content = services.makeContent (controller, modes, services);
    if (content == nullptr)
        content = std::make_unique<StatusComponent> (controller);
    // Asked before the move below, which leaves content null.
    const bool ownTick = dynamic_cast<StatusComponent*> (content.get()) != nullptr;
    setContent (std::move (content));

    auto* settings = controller.getSettings();
    // Without saved values the window's current position is the default. The check uses the
    // window's size, so the mode must be set before this.
    setTopLeftPositionOnScreen (
        {settings->getIntValue (SettingsKeys::windowX, getX()), settings->getIntValue (SettingsKeys::windowY, getY())});

    if (ownTick)
        startTimer (tickPeriodMs);
}

MainAppWindow::~MainAppWindow()
{
    // No tick may arrive during the teardown; stopping a timer that never ran does no harm.
    stopTimer();

    auto* settings = controller.getSettings();
    settings->setValue (SettingsKeys::windowX, getX());
    settings->setValue (SettingsKeys::windowY, getY());

    // Deleted here because the base class would do it only after the lookAndFeel member is gone,
    // while components may still use it.
    clearContentComponent();
    // Nothing may keep drawing with the look and feel once it goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainAppWindow::timerCallback()
{
    controller.tick();
}

void MainAppWindow::resized()
{
    // The base class goes first, so that the mode read next is the one in force after the resize.
    MultiResolutionWindow::resized();
    currentResolutionMode = getResolutionMode();
}

//==============================================================================
bool MainAppWindow::isReachableOnSomeDisplay (juce::Rectangle<int> bounds)
{
    // Only a strip along the top counts: 960 x 657 becomes 960 x 24, and a window whose lower part
    // alone is visible fails.
    const auto topEdge = bounds.withHeight (juce::jmin (bounds.getHeight(), reachableHeight));
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto onDisplay = display.userArea.getIntersection (topEdge);
        // Each display is judged alone; parts on two displays are not added up. On a display 1920
        // wide, a left edge at 1872 leaves 48 pixels and passes, while 1880 leaves 40 and fails.
        // The minima let a window smaller than the limits pass when it is wholly visible.
        if (onDisplay.getWidth() >= juce::jmin (reachableWidth, bounds.getWidth()) &&
            onDisplay.getHeight() >= juce::jmin (reachableHeight, topEdge.getHeight()))
            return true;
    }
    return false;
}

void MainAppWindow::setTopLeftPositionOnScreen (juce::Point<int> position)
{
    if (isReachableOnSomeDisplay (getBounds().withPosition (position)))
    {
        setTopLeftPosition (position);
        return;
    }

    // With no primary display the window stays where it is.
    if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = main->userArea;
        // In an area of 1920 x 1040 at the origin, a 960 x 657 window goes to 480, 192. In one
        // only 800 wide the centred x would be -80, so the maximum puts it at 0 and the top-left
        // corner stays in view.
        setTopLeftPosition (juce::jmax (area.getX(), area.getCentreX() - getWidth() / 2),
                            juce::jmax (area.getY(), area.getCentreY() - getHeight() / 2));
    }
}

juce::Component* getFirstChildOfTopLevelComponent (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    auto* window = dynamic_cast<juce::ResizableWindow*> (component->getTopLevelComponent());
    // A resizable window is asked for its content, as its title bar buttons can be children too;
    // another top-level component gives its first child, or null when it has none.
    return window != nullptr ? window->getContentComponent() : component->getTopLevelComponent()->getChildComponent (0);
}
