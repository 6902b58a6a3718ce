#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the highlighted item of an open popup menu in view, and moves through a long menu with
    Home, End, Page Up and Page Down.

    JUCE 7.0.5's menus move their highlight with Up and Down without scrolling to it (Return then
    chooses an item the user never saw) and ignore Home, End and the page keys. The look and feel hands
    every new menu window to prepare(), which scrolls the highlighted item (a combo box's ticked one)
    into the middle of the menu and takes the menu's keys from then on.

    JUCE keeps the menu's parts private: its items are the menu window's children, in the menu's order;
    an item is highlighted through its accessibility focus action (which also holds off the mouse's
    highlighting until the mouse moves), and the menu is scrolled as the mouse wheel scrolls it. */
class MenuNavigation
{
public:
    /** Scrolls the highlighted item of menuWindow into the middle of its view and takes its keys. */
    static void prepare (juce::Component& menuWindow);

    /** Moves the highlight for Up, Down, Home, End, Page Up and Page Down, keeping it in view. Return
        and Space on a highlighted item out of view (the wheel scrolled it away) bring it into view
        instead of choosing it. False for every other key, which the menu answers itself. */
    static bool keyPressed (juce::Component& menuWindow, const juce::KeyPress& key);

    //==============================================================================
    /** The highlighted item of menuWindow, or null. */
    static juce::Component* getHighlightedItem (juce::Component& menuWindow);
    /** The part of menuWindow in which an item is seen whole: clear of the scroll arrows shown while
        there is more of the menu above or below. */
    static juce::Rectangle<int> getViewArea (juce::Component& menuWindow);
    /** True when item, a child of menuWindow, is seen whole. */
    static bool isInView (juce::Component& menuWindow, juce::Component& item);

    /** Height of the scroll arrows of a menu that scrolls (JUCE's scroll zone). */
    static constexpr int scrollArrowHeight = 24;
};
