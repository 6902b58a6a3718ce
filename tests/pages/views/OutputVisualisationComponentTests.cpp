#include "pages/views/ChordWheelVisualization.h"
#include "pages/views/MonoTunerVisualization.h"
#include "pages/views/OutputVisualisationComponent.h"
#include "pages/views/PolyTuneVisualization.h"
#include "pages/views/WaveformVisualization.h"
#include "support/app/ControllerFixture.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/SectionHeader.h"
#include "support/ui/TestArchives.h"
#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::ControllerTest;
using Section = OutputVisualisationComponent;

class VisualisationSectionTest : public ControllerTest
{
protected:
    std::unique_ptr<KorvaneInterface> makeControllerWithValue (int edition, const juce::String& stored)
    {
        archive = openPackedArchive (edition);
        auto controller = makeController (edition, archive.get());
        if (stored.isNotEmpty())
            controller->setPatchValue ("visualisation", stored);
        return controller;
    }

    std::unique_ptr<ResourceArchive> archive;
};

template <typename View>
bool shows (const Section& section)
{
    return dynamic_cast<View*> (section.getView()) != nullptr;
}

struct StoredCase
{
    const char* stored;
    Section::Choice choice;
    const char* written;
};

// A patch without the child, or with a value outside the table, shows the waveform and stores it.
const StoredCase storedCases[] = {
    {"", Section::waveformChoice, "waveform"},      {"spectrum", Section::waveformChoice, "waveform"},
    {"polytune", Section::tunerChoice, "polytune"}, {"chordwheel", Section::wheelChoice, "chordwheel"},
    {"none", Section::noneChoice, "none"},          {"waveform", Section::waveformChoice, "waveform"},
};

TEST_F (VisualisationSectionTest, ShowsTheStoredChoiceAndWritesItBack)
{
    for (const auto& c : storedCases)
    {
        SCOPED_TRACE (c.stored);
        auto controller = makeControllerWithValue (guitarEdition, c.stored);
        Section section (*controller);

        EXPECT_EQ (controller->getPatchValue ("visualisation"), c.written);
        for (int other = 0; other < Section::numChoices; ++other)
            EXPECT_EQ (section.getButton ((Section::Choice) other).getToggleState(), other == c.choice) << other;

        ASSERT_NE (section.getView(), nullptr);
        EXPECT_TRUE (section.getView()->isVisible());
        switch (c.choice)
        {
        case Section::tunerChoice:
            EXPECT_TRUE (shows<PolyTuneVisualization> (section));
            break;
        case Section::wheelChoice:
            EXPECT_TRUE (shows<ChordWheelVisualization> (section));
            break;
        case Section::waveformChoice:
            EXPECT_TRUE (shows<WaveformVisualization> (section));
            break;
        case Section::noneChoice:
        case Section::numChoices:
            EXPECT_TRUE (shows<Visualization> (section));
            EXPECT_FALSE (shows<WaveformVisualization> (section) || shows<ChordWheelVisualization> (section));
            break;
        }
    }
}

TEST_F (VisualisationSectionTest, TheBassEditionGetsTheMonoTunerUnderTheSameStoredValue)
{
    struct EditionCase
    {
        int edition;
        const char* text;
        bool mono;
    };
    for (const auto& c : {EditionCase{bassEdition, "Tuner", true}, EditionCase{allEditions, "Poly Tuner", false},
                          EditionCase{guitarEdition, "Poly Tuner", false}})
    {
        SCOPED_TRACE (c.edition);
        auto controller = makeControllerWithValue (c.edition, "polytune");
        Section section (*controller);
        EXPECT_EQ (section.getButton (Section::tunerChoice).getButtonText(), c.text);
        EXPECT_EQ (section.getButton (Section::tunerChoice).getTooltip(), "Tune your " + getEditionInstrumentWord());
        EXPECT_EQ (shows<MonoTunerVisualization> (section), c.mono);
        EXPECT_EQ (shows<PolyTuneVisualization> (section), ! c.mono);
        EXPECT_EQ (controller->getPatchValue ("visualisation"), "polytune");
    }
}

TEST_F (VisualisationSectionTest, ClicksSwapTheViewAndStoreTheChoiceAndTheButtonThatIsOnRebuildsItsView)
{
    auto controller = makeControllerWithValue (guitarEdition, "");
    Section section (*controller);
    section.setSize (315, 332);

    section.getButton (Section::wheelChoice).triggerClick();
    ASSERT_TRUE (runPendingMessages());
    ASSERT_TRUE (shows<ChordWheelVisualization> (section));
    EXPECT_EQ (controller->getPatchValue ("visualisation"), "chordwheel");
    EXPECT_FALSE (section.getButton (Section::waveformChoice).getToggleState());
    // The view stands behind the header and the buttons, and only one view is a child.
    EXPECT_EQ (section.getChildComponent (0), section.getView());
    EXPECT_EQ (section.getNumChildComponents(), 6);
    EXPECT_EQ (section.getView()->getBounds(), juce::Rectangle<int> (0, 22, 315, 280));

    juce::Component::SafePointer<juce::Component> first (section.getView());
    section.getButton (Section::wheelChoice).triggerClick();
    ASSERT_TRUE (runPendingMessages());
    EXPECT_EQ (first.getComponent(), nullptr) << "the old wheel is deleted";
    EXPECT_TRUE (shows<ChordWheelVisualization> (section));
    EXPECT_EQ (section.getNumChildComponents(), 6);

    // Another patch does not change the view; the next choice is stored in it.
    controller->setPatchValue ("visualisation", "waveform");
    EXPECT_TRUE (shows<ChordWheelVisualization> (section));
    section.getButton (Section::noneChoice).triggerClick();
    ASSERT_TRUE (runPendingMessages());
    EXPECT_EQ (controller->getPatchValue ("visualisation"), "none");
}

TEST_F (VisualisationSectionTest, ButtonsShareTheBottomRowByTheirCaptionsWidths)
{
    auto controller = makeControllerWithValue (guitarEdition, "");
    Section section (*controller);

    section.setSize (315, 332);
    EXPECT_EQ (sectionHeader (section).getBounds(), juce::Rectangle<int> (0, 0, 315, 21));
    EXPECT_EQ (section.getView()->getBounds(), juce::Rectangle<int> (0, 22, 315, 280));
    // From 4 px in to 4 px before the edge, 4 apart, each caption with the same room at its ends.
    int x = 4;
    float room = -1.0f;
    for (auto choice : {Section::waveformChoice, Section::wheelChoice, Section::tunerChoice, Section::noneChoice})
    {
        auto& button = section.getButton (choice);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (x, 307, button.getWidth(), 21)) << choice;
        const auto caption =
            button.getLookAndFeel().getTextButtonFont (button, 21).getStringWidthFloat (button.getButtonText());
        const float spare = (float) button.getWidth() - caption;
        EXPECT_GE (spare, 8.0f) << button.getButtonText();
        if (room >= 0.0f)
        {
            EXPECT_NEAR (spare, room, 4.0f) << button.getButtonText();
        }
        room = spare;
        x = button.getRight() + 4;
    }
    EXPECT_EQ (x - 4, 311);

    // Too narrow for the captions: the buttons share what there is, none reaching outside.
    section.setSize (150, 100);
    x = 4;
    for (auto choice : {Section::waveformChoice, Section::wheelChoice, Section::tunerChoice, Section::noneChoice})
    {
        EXPECT_EQ (section.getButton (choice).getX(), x) << choice;
        EXPECT_GT (section.getButton (choice).getWidth(), 0) << choice;
        x = section.getButton (choice).getRight() + 4;
    }
    EXPECT_LE (x - 4, 146);
    section.setSize (10, 100);
    for (auto choice : {Section::waveformChoice, Section::wheelChoice, Section::tunerChoice, Section::noneChoice})
        EXPECT_EQ (section.getButton (choice).getWidth(), 0) << choice;
}

TEST_F (VisualisationSectionTest, TheHeaderOpensHelpPage22PointedAtTheView)
{
    auto controller = makeControllerWithValue (guitarEdition, "");
    auto& help = HelpRegistry::getInstance();
    const auto requestsBefore = help.getShownRequests().size();
    {
        Section section (*controller);
        section.setSize (315, 332);
        section.headerButtonClicked();
        ASSERT_EQ (help.getShownRequests().size(), requestsBefore + 1);
        EXPECT_EQ (help.getShownRequests().back(), std::vector<int>{22});
        ASSERT_NE (help.find (22), nullptr);
        EXPECT_EQ (help.find (22)->target.getComponent(), section.getView());
        EXPECT_EQ (help.find (22)->anchor.getComponent(), &section.getButton (Section::noneChoice));
    }
    EXPECT_EQ (help.find (22), nullptr) << "the section's help goes with it";
}
} // namespace
