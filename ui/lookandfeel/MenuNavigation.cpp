#include "ui/lookandfeel/MenuNavigation.h"

namespace
{
juce::AccessibilityHandler* handlerOf (juce::Component* item)
{
    return item != nullptr ? item->getAccessibilityHandler() : nullptr;
}

/** An item the highlight can rest on: one that can be chosen (or opens a sub-menu), as for JUCE's own
    Up and Down. Separators, headings and disabled items have no press action. */
bool isSelectable (juce::Component* item)
{
    auto* handler = handlerOf (item);
    return handler != nullptr && handler->getActions().contains (juce::AccessibilityActionType::press);
}

int borderOf (juce::Component& menuWindow)
{
    return menuWindow.getLookAndFeel().getPopupMenuBorderSize();
}

/** Scrolls the menu's items by pixels (positive shows later items), as a turn of the mouse wheel does:
    JUCE's menu scrolls by ten scroll zones per unit of wheel movement, within its own ends. */
void scrollBy (juce::Component& menuWindow, int pixels)
{
    if (pixels == 0)
        return;
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -(float) pixels / (10.0f * (float) MenuNavigation::scrollArrowHeight);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &menuWindow, &menuWindow, now, {}, now, 1, false);
    menuWindow.mouseWheelMove (event, wheel);
}

/** Scrolls until item is seen whole; centred puts it in the middle of the view where the menu can. */
void scrollIntoView (juce::Component& menuWindow, juce::Component& item, bool centred)
{
    // The arrows come and go as the menu scrolls, so the view is measured again after each step.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto view = MenuNavigation::getViewArea (menuWindow);
        int pixels = 0;
        if (centred)
            pixels = item.getBounds().getCentreY() - view.getCentreY();
        else if (item.getY() < view.getY())
            pixels = item.getY() - view.getY();
        else if (item.getBottom() > view.getBottom())
            pixels = item.getBottom() - view.getBottom();
        const int before = item.getY();
        scrollBy (menuWindow, pixels);
        if (item.getY() == before)
            return;
        centred = false;
    }
}

/** Highlights item and keeps it in view. */
void highlight (juce::Component& menuWindow, juce::Component& item)
{
    scrollIntoView (menuWindow, item, false);
    // The focus action scrolls only an item out of view (it is not, now) and highlights it.
    if (auto* handler = handlerOf (&item))
        handler->getActions().invoke (juce::AccessibilityActionType::focus);
}

/** The first selectable item from index on in steps of direction (+1 or -1), or -1. */
int findSelectable (const juce::Array<juce::Component*>& items, int index, int direction)
{
    for (; index >= 0 && index < items.size(); index += direction)
        if (isSelectable (items[index]))
            return index;
    return -1;
}

/** The item nearest to index that can be highlighted, looking first in the direction of travel. */
int nearestSelectable (const juce::Array<juce::Component*>& items, int index, int direction)
{
    index = juce::jlimit (0, items.size() - 1, index);
    const int ahead = findSelectable (items, index, direction);
    return ahead >= 0 ? ahead : findSelectable (items, index, -direction);
}

/** Keys of every open menu, for as long as the program runs: menus come and go, this does not. */
class MenuKeys : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* menuWindow) override
    {
        return menuWindow != nullptr && MenuNavigation::keyPressed (*menuWindow, key);
    }
};

MenuKeys& menuKeys()
{
    static MenuKeys keys;
    return keys;
}
} // namespace

juce::Component* MenuNavigation::getHighlightedItem (juce::Component& menuWindow)
{
    // Highlighting an item gives it the accessibility focus.
    for (auto* item : menuWindow.getChildren())
        if (auto* handler = handlerOf (item); handler != nullptr && handler->hasFocus (false))
            return item;
    return nullptr;
}

juce::Rectangle<int> MenuNavigation::getViewArea (juce::Component& menuWindow)
{
    auto view = menuWindow.getLocalBounds();
    const auto& items = menuWindow.getChildren();
    if (items.isEmpty())
        return view;
    const int border = borderOf (menuWindow);
    // JUCE shows an arrow over the top while items lie above the view, and over the bottom while
    // items lie below it.
    if (items.getFirst()->getY() < border)
        view.removeFromTop (scrollArrowHeight);
    if (items.getLast()->getBottom() > menuWindow.getHeight() - border)
        view.removeFromBottom (scrollArrowHeight);
    return view;
}

bool MenuNavigation::isInView (juce::Component& menuWindow, juce::Component& item)
{
    return getViewArea (menuWindow).contains (item.getBounds());
}

void MenuNavigation::prepare (juce::Component& menuWindow)
{
    menuWindow.addKeyListener (&menuKeys());
    if (auto* item = getHighlightedItem (menuWindow))
        scrollIntoView (menuWindow, *item, true);
}

bool MenuNavigation::keyPressed (juce::Component& menuWindow, const juce::KeyPress& key)
{
    const auto& items = menuWindow.getChildren();
    if (items.isEmpty() || handlerOf (items.getFirst()) == nullptr)
        return false;

    auto* highlighted = getHighlightedItem (menuWindow);
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        // Never a choice the user cannot see: the item is shown first, and a second press chooses it.
        if (highlighted == nullptr || isInView (menuWindow, *highlighted))
            return false;
        scrollIntoView (menuWindow, *highlighted, false);
        return true;
    }

    const int current = items.indexOf (highlighted);
    const int last = items.size() - 1;
    // A page is what the view shows, less one row, so the row moved from stays in sight.
    const int rowHeight = juce::jmax (1, items[juce::jmax (0, current)]->getHeight());
    const int page = juce::jmax (1, getViewArea (menuWindow).getHeight() / rowHeight - 1);

    int target = -1;
    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        // Past the end the highlight goes round to the start, as JUCE's own does.
        target = findSelectable (items, current + 1, 1);
        if (target < 0)
            target = findSelectable (items, 0, 1);
    }
    else if (key.isKeyCode (juce::KeyPress::upKey))
    {
        target = current >= 0 ? findSelectable (items, current - 1, -1) : -1;
        if (target < 0)
            target = findSelectable (items, last, -1);
    }
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        target = findSelectable (items, 0, 1);
    else if (key.isKeyCode (juce::KeyPress::endKey))
        target = findSelectable (items, last, -1);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        target = nearestSelectable (items, current < 0 ? page : current + page, 1);
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        target = nearestSelectable (items, current < 0 ? 0 : current - page, -1);
    else
        return false;

    if (target >= 0)
        highlight (menuWindow, *items[target]);
    return true;
}
