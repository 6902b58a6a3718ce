/*
 * Shows the licence text under a logo and turns a click on its button into an acceptance. The
 * constructor creates the three children, and resized() places them from the page's current size.
 * A click goes first to the controller, which records it, and then to the owner, which changes
 * screens. Both pointers are borrowed, and each is checked for null before use.
 */
#include "ui/cards/EULAComponent.h"

#include "ui/resources/ThemeColours.h"

#include <cmath>

namespace
{
// Takes the constructor's argument because the base class is built before the owner member is set.
ResourceArchive* resourcesOf (MainComponentInterface* owner)
{
    return owner != nullptr ? owner->getResources() : nullptr;
}
} // namespace

EULAComponent::EULAComponent (MainComponentInterface* o, UiController* c)
    : KVComponent (resourcesOf (o))
    , owner (o)
    , controller (c)
{
    acceptButton.reset (addTextButton (this, "I Accept the Terms", "Accept EULA", "accept"));
    logo.reset (addSVG ("bvlogo", "logo"));
    const auto productName = controller != nullptr ? controller->getProductName() : juce::String ("Korvane");
    agreement.reset (
        addTextEditor (getAgreementText (productName), 14, "End User License Agreement", false, true, "agreement"));
}

EULAComponent::~EULAComponent()
{
    // Logged whenever the page goes away, whether or not the terms were accepted.
    if (controller != nullptr)
        controller->log ("Close EULA");
    logo.reset();
    acceptButton.reset();
    agreement.reset();
}

juce::String EULAComponent::getAgreementText (const juce::String& productName)
{
    // The program is built on a GPL 3 library, so its licence is the GPL 3 and adds no restrictions.
    return "\"" + productName +
           "\" licence\n\n"
           "This program is free software: you can redistribute it and/or modify it under the terms of the GNU "
           "General Public License as published by the Free Software Foundation, either version 3 of the "
           "License, or (at your option) any later version.\n\n"
           "You may run the program for any purpose, study how it works and change it, and pass on copies, "
           "changed or not, provided that you pass them on under the same licence and offer their complete "
           "source code. No further restrictions apply to you.\n\n"
           "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
           "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See "
           "the GNU General Public License for more details.\n\n"
           "You should have received a copy of the GNU General Public License along with this program. If "
           "not, see https://www.gnu.org/licenses/.";
}

void EULAComponent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::grey);
}

void EULAComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const float logoWidth = 0.4f * (float) w;
    logo->setWidthKeepingAspect (logoWidth);
    logo->setTopLeftPosition ((int) (((float) w - logoWidth) * 0.5f), 30);
    // The text starts at a height that follows the width, as the logo's size does: a width of 1000
    // gives a logo 400 wide at x 300 and text from y 175.
    const int c = (int) std::lround (0.175 * w);
    // The text ends 105 above the page's bottom whatever c is: 20 of gap, 25 of button and 60 left
    // free.
    agreement->setBounds (20, c, w - 40, h - c - 105);
    acceptButton->setBounds ((w - 200) / 2, agreement->getBottom() + 20, 200, 25);
}

void EULAComponent::buttonClicked (juce::Button* button)
{
    if (button != acceptButton.get())
        return;
    // Recorded before the screen changes, while this page's members can still be read.
    if (controller != nullptr)
        controller->setEulaAccepted();
    if (owner != nullptr)
        owner->enterMainScreen();
}
