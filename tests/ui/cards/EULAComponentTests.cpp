/*
 * Builds the licence page at one fixed size and checks its layout, its text and what its accept
 * button sets off. The fake owner supplies the archive and counts entries to the main screen,
 * while the fake controller counts acceptances and gathers log lines.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/FakeMainComponent.h"
#include "support/ui/TestArchives.h"
#include "ui/cards/EULAComponent.h"

#include <gtest/gtest.h>

TEST (EULAComponent, LaysItselfOutAtAThousandPixels)
{
    // The owner holds only a raw pointer to the archive, so the archive is declared first and
    // destroyed last.
    auto archive = openPackedArchive (10);
    FakeMainComponent owner;
    owner.resources = archive.get();
    FakeUiController controller;
    {
        EULAComponent page (&owner, &controller);
        page.setSize (1000, 700);
        const auto logo = findControl<ScalableSVG> (page, "logo")->getBounds();
        // The logo is centred: (1000 - 400) / 2 = 300.
        EXPECT_EQ (logo.getX(), 300);
        EXPECT_EQ (logo.getY(), 30);
        EXPECT_EQ (logo.getWidth(), 400);
        EXPECT_GT (logo.getHeight(), 0);
        EXPECT_EQ (findControl<juce::TextEditor> (page, "agreement")->getBounds(),
                   juce::Rectangle<int> (20, 175, 960, 420));
        EXPECT_EQ (findControl<juce::TextButton> (page, "accept")->getBounds(),
                   juce::Rectangle<int> (400, 615, 200, 25));
        EXPECT_EQ (findControl<juce::TextButton> (page, "accept")->getButtonText(), "I Accept the Terms");
        EXPECT_TRUE (findControl<juce::TextEditor> (page, "agreement")->isReadOnly());
        EXPECT_TRUE (findControl<juce::TextEditor> (page, "agreement")->getText().startsWith ("\"Korvane\""));
        EXPECT_TRUE (
            findControl<juce::TextEditor> (page, "agreement")->getText().contains ("GNU General Public License"));

        juce::TextButton other;
        // A button that is not the page's own must have no effect, so acceptance depends on which
        // button is passed in.
        page.buttonClicked (&other);
        EXPECT_EQ (controller.eulaAcceptances, 0);
        page.buttonClicked (findControl<juce::TextButton> (page, "accept"));
        EXPECT_EQ (controller.eulaAcceptances, 1);
        EXPECT_EQ (owner.mainScreenEntries, 1);
    }
    // Compared once the page is destroyed, so the array must hold everything logged during its
    // whole life: exactly one line.
    EXPECT_EQ (controller.logLines, juce::StringArray ("Close EULA"));
}
