/*
 * Presses accept on the agreement page, built over a fake main component, and expects three
 * effects: the agreement's version stored in the settings, the controller reporting it as
 * accepted, and the main screen entered exactly once.
 */
#include "app/controller/KorvaneInterface.h"
#include "app/controller/SettingsKeys.h"
#include "support/app/ControllerFixture.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/FakeMainComponent.h"
#include "ui/cards/EULAComponent.h"

#include <gtest/gtest.h>

using korvane::test::ControllerTest;

TEST_F (ControllerTest, AcceptingTheAgreementStoresTheVersionAndEntersTheMainScreen)
{
    auto controller = makeController();
    FakeMainComponent owner;
    EULAComponent page (&owner, controller.get());
    EXPECT_TRUE (findControl<juce::TextEditor> (page, "agreement")
                     ->getText()
                     .startsWith ("\"" + controller->getProductName() + "\""));
    // The handler is called directly, so no message loop has to deliver the click.
    page.buttonClicked (findControl<juce::TextButton> (page, "accept"));
    EXPECT_EQ (controller->getSettings()->getValue ("eula-standalone"), "2.0.4");
    EXPECT_TRUE (controller->isEulaAccepted());
    EXPECT_EQ (owner.mainScreenEntries, 1);
}
