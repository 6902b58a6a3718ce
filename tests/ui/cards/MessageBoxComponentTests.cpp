/*
 * Checks the message card's layout, its answers and its removal, along with the shade that can
 * close it. Cards are handed to a fake owner, which keeps them in a list, and answers go to a
 * recording listener. Clicks are simulated by calling the handlers directly. A closed card leaves
 * the owner's list at once but is deleted only when the message loop runs, so tests that close one
 * run the pending messages before they end.
 */
#include "support/ui/ComponentTesting.h"
#include "support/ui/FakeMainComponent.h"
#include "support/ui/RecordingDialogListener.h"
#include "support/ui/TestArchives.h"
#include "ui/cards/KVShadeComponent.h"
#include "ui/cards/MessageBoxComponent.h"

#include <gtest/gtest.h>

namespace
{
using Answers = RecordingDialogListener;

// Members are destroyed in reverse order, so the archive, declared first, outlives the owner and
// any cards still in its list.
class MessageBoxTest : public ::testing::Test
{
protected:
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (10);
    FakeMainComponent owner;
    Answers answers;

    void SetUp() override { owner.resources = archive.get(); }

    // The owner takes the card, and the returned pointer stays valid only until the card is closed
    // and pending messages have run. The cast holds because show returns the very component it was
    // given. An empty title or button text leaves that part out, and null content gives a card
    // with body text only.
    MessageBoxComponent* showCard (const juce::String& title, juce::Component* content, const juce::String& first,
                                   const juce::String& second = {}, int id = 7)
    {
        return static_cast<MessageBoxComponent*> (owner.show (std::make_unique<MessageBoxComponent> (
            &owner, title, "Some words of the body.", id, &answers, content, first, second)));
    }
};
} // namespace

TEST_F (MessageBoxTest, OneAndTwoButtonCardsKeepTheirPlaces)
{
    auto* card = showCard ("Title", nullptr, "OK");
    EXPECT_EQ (card->getWidth(), 500);
    EXPECT_EQ (card->getHeight(), (int) (card->getLayout().getHeight() + 130.0f));
    EXPECT_EQ (requireControl<juce::Label> (*card, "cardTitle").getBounds(), juce::Rectangle<int> (0, 20, 500, 30));
    // The first button is centred on the 500 wide card, (500 - 100) / 2 = 200, and it keeps that
    // place when a second one joins it.
    EXPECT_EQ (findControl<juce::Button> (*card, "cardFirst")->getBounds(),
               juce::Rectangle<int> (200, card->getHeight() - 40, 100, 24));
    EXPECT_EQ (findControl<juce::Button> (*card, "cardSecond"), nullptr);

    auto* pair = showCard ({}, nullptr, "OK", "Cancel");
    EXPECT_EQ (findControl<juce::Label> (*pair, "cardTitle"), nullptr);
    EXPECT_EQ (findControl<juce::Button> (*pair, "cardFirst")->getX(), 200);
    // A shift of 105 is the button's width of 100 plus a gap of 5, so the second button starts at
    // 305.
    EXPECT_EQ (findControl<juce::Button> (*pair, "cardSecond")->getBounds(),
               findControl<juce::Button> (*pair, "cardFirst")->getBounds().translated (105, 0));

    const auto image = snapshot (*pair);
    EXPECT_EQ (image.getPixelAt (5, 30), ThemeColours::grey);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (MessageBoxTest, AContentCardWithCloseSizesToItsContent)
{
    auto* content = new juce::Component();
    content->setSize (300, 200);
    auto* card = showCard ("Help", content, "Close");
    // The height is 50 above the content, its own 200 and 40 below, 290 in all; the width is the
    // content's.
    EXPECT_EQ (card->getBounds(), juce::Rectangle<int> (0, 0, 300, 290));
    EXPECT_EQ (content->getPosition(), juce::Point<int> (0, 50));
    EXPECT_EQ (findControl<juce::Button> (*card, "cardFirst")->getBounds(), juce::Rectangle<int> (260, 10, 30, 30));
    EXPECT_NE (dynamic_cast<juce::DrawableButton*> (findControl<juce::Button> (*card, "cardFirst")), nullptr);
    EXPECT_EQ (findControl<juce::Button> (*card, "cardFirst")->getTooltip(),
               "Click here or anywhere outside the window to close it.");
    // A higher child index is drawn in front, so the content cannot cover the close button.
    EXPECT_GT (card->getIndexOfChildComponent (findControl<juce::Button> (*card, "cardFirst")),
               card->getIndexOfChildComponent (content));

    // With neither title nor buttons the card adds no margins and takes exactly the content's
    // size.
    auto* bare = new juce::Component();
    bare->setSize (120, 80);
    auto* noButtons = showCard ({}, bare, {});
    EXPECT_EQ (noButtons->getBounds(), juce::Rectangle<int> (0, 0, 120, 80));
    EXPECT_EQ (bare->getPosition(), juce::Point<int> (0, 0));
}

TEST_F (MessageBoxTest, APressedCardGoesByIdentityAfterItsCallback)
{
    auto* first = showCard ({}, nullptr, "OK", "Cancel", 1);
    // A SafePointer turns null when its component is deleted, which lets the test tell a detached
    // card from a deleted one.
    juce::Component::SafePointer<juce::Component> watch (first);
    juce::Component* follower = nullptr;
    // The listener puts up the next question while the first is being answered.
    answers.onAnswer = [&] { follower = showCard ({}, nullptr, "OK", {}, 2); };
    first->buttonClicked (findControl<juce::Button> (*first, "cardSecond"));

    ASSERT_EQ (answers.answers.size(), 1u);
    EXPECT_EQ (answers.answers[0], std::make_pair (1, true));
    // By now the follower is topmost, so a null request would have taken the wrong card off.
    // Naming the first card removes entry 0 and leaves the follower.
    EXPECT_EQ (owner.closeRequests, std::vector<juce::Component*> ({first}));
    ASSERT_EQ (owner.overlays.size(), 1u);
    EXPECT_EQ (owner.overlays[0].get(), follower);
    EXPECT_NE (watch.getComponent(), nullptr); // still alive until the callback has returned
    runPendingMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);

    // Without this, answering the second card would put up yet another and the list would not end
    // empty.
    answers.onAnswer = nullptr;
    auto* second = static_cast<MessageBoxComponent*> (follower);
    second->buttonClicked (findControl<juce::Button> (*second, "cardFirst"));
    EXPECT_EQ (answers.answers.back(), std::make_pair (2, false));
    EXPECT_TRUE (owner.overlays.empty());
    runPendingMessages();
}

TEST_F (MessageBoxTest, TheShadeClosesOnlyWhenAllowed)
{
    showCard ({}, nullptr, "OK");
    KVShadeComponent shade (&owner);
    shade.setSize (40, 40);
    EXPECT_FLOAT_EQ (shade.opacity, 0.6f);
    const auto image = snapshot (shade);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (26, 26, 26).withAlpha (0.6f));

    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f},
                                  juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &shade, &shade,
                                  juce::Time::getCurrentTime(), {5.0f, 5.0f}, juce::Time::getCurrentTime(), 1, false);
    shade.mouseDown (press);
    // The shade leaves the card alone until closeOnClick is set, and the same press then closes
    // it.
    EXPECT_EQ (owner.overlays.size(), 1u);
    shade.closeOnClick = true;
    shade.mouseDown (press);
    EXPECT_TRUE (owner.overlays.empty());
    EXPECT_TRUE (answers.answers.empty()); // the shade never answers for the card
    runPendingMessages();
}

TEST_F (MessageBoxTest, TheBodyTextStandsCentredInTheCard)
{
    // The body the update check shows to every user without a network: balanced lines narrower than the card.
    auto* card = static_cast<MessageBoxComponent*> (owner.show (std::make_unique<MessageBoxComponent> (
        &owner, "No Internet Access",
        "Could not reach the server to check for updates. Are you connected to the internet?", 1, &answers, nullptr,
        "OK")));
    // The text must be clearly narrower than the 500 wide card, or its margins would say little
    // about centring.
    ASSERT_LT (card->getLayout().getWidth(), 440.0f);
    const auto image = snapshot (*card);
    // These start values are crossed on purpose: if no dark pixel is found, right stays below left
    // and the assertion after the loop fails.
    int left = image.getWidth(), right = -1;
    // The scan starts at 70, below the title label, which ends at 50, so only the body's rows are
    // measured.
    for (int y = 70; y < 70 + (int) card->getLayout().getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    ASSERT_GE (right, left);
    // Compares the empty columns on both sides: with a width of 500, left at 60 and right at 439
    // give 60 and 500 - 1 - 439 = 60. The tolerance allows for glyphs that do not fill their line
    // exactly.
    EXPECT_NEAR (left, image.getWidth() - 1 - right, 12);
}
