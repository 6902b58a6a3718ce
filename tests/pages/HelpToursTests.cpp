// Every help tour of the running program, on the real main screen in a window, with the program's pages
// on a test audio device: the main window's Help button on the Settings page, the script editor and the
// plug-in browser, and the header button of every section panel. Each tour is stepped from its first
// page to its last; every page either lights the control registered for it, uncovered and inside the
// window, or is one of the introduction pages that show as a centred card.
#include "app/shell/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/devices/AudioDeviceSettingsComponent.h"
#include "pages/scripting/MidiMachineMode.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "pages/sections/MIDIOutputComponent.h"
#include "pages/sections/MIDIPitchComponent.h"
#include "pages/sections/MIDIVelocityComponent.h"
#include "pages/sections/OutputSections.h"
#include "pages/sections/RecognitionComponent2.h"
#include "pages/views/OutputVisualisationComponent.h"
#include "support/pages/DevicePageFixture.h"
#include "support/pages/FakeAudioDeviceType.h"
#include "support/pages/RecordingUpdateCheck.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

#include "support/ui/ComponentTesting.h"
#include "support/ui/HelpWindowControls.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** The pages that explain the program rather than a control: they are never registered. */
const std::set<int> cardPages{0, 1, 2, 3, 4, 5};

/** Whether component and all its parents up to content are visible and it lies wholly inside content. */
bool showsInside (juce::Component& component, juce::Component& content)
{
    // Reaching null means content is not an ancestor of component, which counts as not shown. The
    // loop stops before content, so content's own visibility is not tested.
    for (auto* c = &component; c != &content; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    // Both rectangles must be in content's coordinates. The empty test comes first because a
    // control without size lights nothing, wherever it lies.
    const auto area = content.getLocalArea (&component, component.getLocalBounds());
    return ! area.isEmpty() && content.getLocalBounds().contains (area);
}

/** The title label of a section's row, found by its text. */
juce::Component* titleOf (juce::Component& section, const juce::String& text)
{
    // Looks at direct children only and returns the first label whose text matches exactly, so a
    // row title must sit straight in its section.
    for (auto* child : section.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;
    // Records the failure but lets the caller go on; the registration test stops at the null
    // target when it reaches that row.
    ADD_FAILURE() << "no row titled " << text;
    return nullptr;
}

// Puts a real main screen on a fake audio device and drives help tours over it. A test opens a
// tour, by pressHelp or by a section's header, and then calls walkOpenTour, which runs
// checkShownPage on each page and returns the page ids for comparison.
class HelpTours : public korvane::test::DevicePageTest
{
protected:
    void SetUp() override
    {
        DevicePageTest::SetUp();
        // The registry is shared by the whole process, so it is emptied before the screen is built
        // and its controls register themselves; entries of an earlier test would otherwise still
        // be found.
        HelpRegistry::getInstance().reset();
        auto& audio = makeAudioSystem();
        // openFakeDevice returns an error text, so an empty string means the device is open. This
        // comes before the main screen is made, so its device section finds a running device.
        ASSERT_EQ (korvane::test::openFakeDevice (audio.getDeviceManager(), 44100.0, 256), juce::String());
        controller->setEulaAccepted();
        mainScreen = std::make_unique<MainComponent> (*controller, ModeList{{3, "Settings"}, {9, "Plugins"}},
                                                      korvane::test::makeTestServices (true));
        mainScreen->setSize (960, 657);
        // The window does not own the screen, mainScreen does. Passing true fits the window to the
        // content, which keeps the 960 by 657 size set above.
        window.setContentNonOwned (mainScreen.get(), true);
    }

    // The pages go before the audio system that the device section shows.
    void TearDown() override
    {
        // The help window goes first, while the controls it points at still exist. The screen is
        // then detached from the window before it is deleted, and the registry is emptied once the
        // controls are gone.
        closeHelpWindow();
        runPendingMessages();
        window.clearContentComponent();
        mainScreen.reset();
        runPendingMessages();
        HelpRegistry::getInstance().reset();
        DevicePageTest::TearDown();
    }

    /** Steps the open tour from its first page to its last, checking what each page shows; returns the ids. */
    std::vector<int> walkOpenTour()
    {
        auto* help = getCurrentHelpWindow();
        if (help == nullptr)
        {
            ADD_FAILURE() << "no help window opened";
            return {};
        }
        EXPECT_EQ (help->getContent(), mainScreen.get());
        const auto ids = help->getPageIds();
        // A tour of n pages takes n - 1 clicks and stays open on its last page: for {18, 20, 24}
        // the index is checked at 0, 1 and 2, with Next pressed after the first two.
        for (size_t i = 0; i < ids.size(); ++i)
        {
            EXPECT_EQ (help->getCurrentIndex(), (int) i);
            checkShownPage (*help);
            // Calls the handler directly instead of triggering a click, so the page must have
            // changed when the call returns; no messages are run before the next index check.
            if (i + 1 < ids.size())
                help->buttonClicked (helpNextButton (*help));
        }
        return ids;
    }

    // Checks one page in one of two ways: an introduction page must show a free card and have
    // nothing registered, any other page must light its registered control. A failed ASSERT leaves
    // only this function, so the walk still goes on to the next page.
    void checkShownPage (HelpComponent& help)
    {
        const int id = help.getCurrentPageId();
        SCOPED_TRACE ("\"" + help.getTitle().toStdString() + "\", page " + std::to_string (id));
        EXPECT_TRUE (help.getShownPage().title.isNotEmpty());
        EXPECT_TRUE (help.getShownPage().text.isNotEmpty());
        if (cardPages.count (id) != 0)
        {
            EXPECT_EQ (HelpRegistry::getInstance().find (id), nullptr);
            ASSERT_NE (helpFreeCard (help), nullptr);
            EXPECT_TRUE (helpFreeCard (help)->isVisible());
            return;
        }

        // The entry names up to three lit components: the target, which must exist, and an anchor
        // and owner that may be null. The target is asserted before it is dereferenced below.
        const auto* entry = HelpRegistry::getInstance().find (id);
        ASSERT_NE (entry, nullptr) << "nothing is registered for the page";
        ASSERT_NE (entry->target.getComponent(), nullptr);
        EXPECT_TRUE (showsInside (*entry->target, *mainScreen)) << entry->target->getName();
        ASSERT_NE (helpTextCard (help), nullptr);
        EXPECT_TRUE (helpTextCard (help)->isVisible());
        // The two kinds of card exclude each other: a page that lights a control must not leave a
        // centred card up as well.
        EXPECT_EQ (helpFreeCard (help), nullptr);

        // The card (and its arrow, where one has room) lies inside the window, off the top strip and the
        // tooltip bar, beside the lit controls and not over them, nor under the page number or its buttons.
        const auto room = mainScreen->getLocalBounds().withTrimmedTop (32).withTrimmedBottom (24);
        // With a 960 by 657 screen, room runs from y 32 to y 633. The card's bounds are used
        // unconverted, as the card is a direct child of the main screen.
        const auto card = helpTextCard (help)->getBounds();
        EXPECT_TRUE (room.contains (card)) << card.toString();
        for (auto* lit : {entry->target.getComponent(), entry->anchor.getComponent(), entry->owner.getComponent()})
        {
            if (lit == nullptr)
                continue;
            // A lit component can be nested deep in the page, so its area is converted to the main
            // screen's coordinates before it is compared with the card, the arrow and the page
            // buttons.
            const auto litArea = mainScreen->getLocalArea (lit, lit->getLocalBounds());
            EXPECT_FALSE (card.intersects (litArea)) << card.toString() << " over " << lit->getName();
            if (auto* arrow = helpArrow (help))
            {
                EXPECT_FALSE (arrow->getBoundsInParent().intersects (litArea)) << "the arrow over " << lit->getName();
            }
            for (auto* control : {static_cast<juce::Component*> (helpPreviousButton (help)),
                                  static_cast<juce::Component*> (helpNextButton (help))})
                if (control != nullptr)
                {
                    EXPECT_FALSE (control->getBounds().intersects (litArea)) << "a page button over " << lit->getName();
                }
        }
        for (auto* control : {static_cast<juce::Component*> (helpPreviousButton (help)),
                              static_cast<juce::Component*> (helpNextButton (help))})
            if (control != nullptr)
            {
                EXPECT_FALSE (control->getBounds().intersects (card)) << "a page button over the card";
            }

        // The control lies in the lit hole: no dimming panel covers it.
        const auto target = mainScreen->getLocalArea (entry->target, entry->target->getLocalBounds());
        // The four panels surround the hole, and one that is missing or hidden cannot cover
        // anything, so it is skipped. Only the target is tested here, not the anchor or owner.
        for (int panel = 0; panel < 4; ++panel)
        {
            if (auto* dimming = getHighlightPanel (panel); dimming != nullptr && dimming->isVisible())
            {
                EXPECT_FALSE (dimming->getBounds().intersects (target)) << "dimming panel " << panel;
            }
        }
        // A shade over the whole screen would dim the lit control too, so none may be up on such a
        // page.
        EXPECT_EQ (getHelpShade(), nullptr);

        // Nor do the tour's opaque top strip and chapter tabs hide any of the lit components.
        for (auto* lit : {entry->target.getComponent(), entry->anchor.getComponent(), entry->owner.getComponent()})
            for (auto* part : help.getChildren())
            {
                // The parts are children of the help window and the lit components belong to the
                // page, so both are brought into the main screen's coordinates. Parts that are not
                // opaque are left out, since they do not hide what lies under them.
                if (lit != nullptr && isOpaqueHelpPart (*part))
                {
                    EXPECT_FALSE (mainScreen->getLocalArea (&help, part->getBounds())
                                      .intersects (mainScreen->getLocalArea (lit, lit->getLocalBounds())))
                        << lit->getName() << " under " << part->getComponentID();
                }
            }
    }

    // Works only while the main screen shows the Settings page, as it does after SetUp. Call it
    // before changing mode, and do not keep the reference past the change.
    AdvancedControlComponent& settingsPage()
    {
        auto* page = dynamic_cast<AdvancedControlComponent*> (mainScreen->getPage());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    void pressHelp()
    {
        ASSERT_TRUE (requireControl<juce::TextButton> (*mainScreen, "help").isVisible());
        // triggerClick only posts the click, so the tour opens when the pending messages are run;
        // a caller can walk it as soon as this method returns.
        requireControl<juce::TextButton> (*mainScreen, "help").triggerClick();
        runPendingMessages();
    }

    std::unique_ptr<MainComponent> mainScreen;
    // Passing false keeps the window off the desktop, so its contents never count as showing to
    // JUCE; that is why the checks test isVisible up the parents instead of isShowing.
    juce::ResizableWindow window{"Korvane", false};
};
} // namespace

TEST_F (HelpTours, TheSettingsPagesTourLightsEveryControlItExplains)
{
    // Taken from the page before the tour opens, so the walk is compared with the page's own list,
    // order included, and not with ids written out here.
    const auto expected = settingsPage().getHelpPageIds();
    pressHelp();
    const auto ids = walkOpenTour();
    EXPECT_EQ (ids, expected);
}

// Looks straight into the registry without opening a tour, to pin down which component each page
// id lights as target, anchor and owner.
TEST_F (HelpTours, EachPageLightsTheTitleOfItsRowWithTheRowsControl)
{
    auto& page = settingsPage();
    auto& recognition = requireControl<RecognitionComponent2> (page, "recognition");
    auto& velocity = requireControl<MIDIVelocityComponent> (page, "velocity");
    auto& pitch = requireControl<MIDIPitchComponent> (page, "pitch");
    auto& output = requireControl<MIDIOutputComponent> (page, "midiOutput");
    auto& device = requireControl<AudioDeviceSettingsComponent> (page, "devices");
    auto& views = requireControl<OutputVisualisationComponent> (page, "visualisation");
    // Pages 29's anchor below is the last octave button; this makes sure that it is the one
    // labelled 2.
    ASSERT_EQ (
        requireControl<juce::TextButton> (pitch, "octave" + juce::String (MIDIPitchComponent::numOctaveButtons - 1))
            .getButtonText(),
        "2");
    page.getHelpPageIds(); // the device section registers its pages as the tour's list is made

    const auto columns = findControls<juce::Component> (page, "column");
    // Must stop the test on any other count, because the table below indexes the columns.
    ASSERT_EQ (columns.size(), 3u);
    struct Registration
    {
        int pageId;
        juce::Component *target, *anchor, *owner; // a null anchor or owner is the target itself
    };
    // Page 28, for example, expects the "Pitch Bend Range" title as target, its slider as anchor
    // and the pitchBendsOn button as owner. Page 6 gives two nulls, so all three must be the first
    // column.
    const Registration registrations[] = {
        {6, columns[0], nullptr, nullptr},
        {7, columns[1], nullptr, nullptr},
        {8, &requireControl<InstrumentOutputComponent> (page, "instrument"), &output, nullptr},
        {23, &sectionHeader (requireControl<ProjectManagerComponent> (page, "projectManager")),
         &requireControl<juce::TextButton> (requireControl<ProjectManagerComponent> (page, "projectManager"), "delete"),
         nullptr},
        {13, &requireControl<juce::Label> (device, "midiInputTitle"), &requireControl<KVList> (device, "midiInputs"),
         nullptr},
        {22, views.getView(), &views.getButton (OutputVisualisationComponent::noneChoice), nullptr},
        {18, titleOf (recognition, "Noise Gate"), &requireControl<KVMeterSlider> (recognition, "noiseGate"), nullptr},
        {20, titleOf (recognition, "Tuning"), findControl<KVList> (recognition, "tuning"), nullptr},
        {24, titleOf (recognition, "Recognition Type"), &requireControl<juce::TextButton> (recognition, "monophonic"),
         nullptr},
        {31, &requireControl<VelocityGraph> (velocity, "velocityGraph"), nullptr, nullptr},
        {33, titleOf (velocity, "Velocity Gain"), &requireControl<KVSlider> (velocity, "velocityGain"), nullptr},
        {32, titleOf (velocity, "Velocity Tone"), &requireControl<KVSlider> (velocity, "velocityTone"), nullptr},
        {34, titleOf (velocity, "Velocity Curve"), &requireControl<KVList> (velocity, "velocityCurve"), nullptr},
        {28, titleOf (pitch, "Pitch Bend Range"), &requireControl<KVSlider> (pitch, "pitchBendRange"),
         &requireControl<juce::TextButton> (pitch, "pitchBendsOn")},
        {29, titleOf (pitch, "Pitch Shift"),
         &requireControl<juce::TextButton> (pitch, "octave" + juce::String (MIDIPitchComponent::numOctaveButtons - 1)),
         nullptr},
        {26, titleOf (pitch, "Sustain Pedal"), &requireControl<KVList> (pitch, "sustain"), nullptr},
        {35, titleOf (output, "Output Route"), &requireControl<KVList> (output, "outputRoute"), nullptr},
        {38, titleOf (output, "Panic"), &requireControl<juce::TextButton> (output, "panic"), nullptr},
    };
    for (const auto& expected : registrations)
    {
        SCOPED_TRACE (expected.pageId);
        const auto* entry = HelpRegistry::getInstance().find (expected.pageId);
        ASSERT_NE (entry, nullptr);
        // Catches a title that titleOf did not find, before the null could be compared or used as
        // the fallback for anchor and owner.
        ASSERT_NE (expected.target, nullptr);
        EXPECT_EQ (entry->target.getComponent(), expected.target) << entry->target->getName();
        EXPECT_EQ (entry->anchor.getComponent(), expected.anchor != nullptr ? expected.anchor : expected.target);
        EXPECT_EQ (entry->owner.getComponent(), expected.owner != nullptr ? expected.owner : expected.target);
    }
}

TEST_F (HelpTours, EverySectionsHeaderTourLightsItsControls)
{
    auto& page = settingsPage();
    std::vector<std::pair<juce::String, std::vector<int>>> tours;
    // Walks the component tree depth first. It is a std::function because a lambda has to call
    // itself through a name it can capture.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (auto* section = dynamic_cast<KVHeaderListener*> (&component))
        {
            // Closing the previous tour first means that a help window found after the press was
            // opened by this section. A section that opens none adds nothing to tours.
            closeHelpWindow();
            runPendingMessages();
            // Called directly and followed by no message run, so the section has to open its tour
            // within this call.
            section->headerButtonClicked();
            if (auto* help = getCurrentHelpWindow())
            {
                SCOPED_TRACE (component.getName().toStdString());
                const auto title = help->getTitle();
                tours.emplace_back (title, walkOpenTour());
            }
        }
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (page);

    // Ids are compared in tour order, not sorted: the velocity tour shows 33 before 32.
    const std::map<juce::String, std::vector<int>> expected{
        {"Patches", {23}},
        // The device section's own MIDI input page is in the page's tour only.
        {"Audio Device Help", {9, 10, 11, 12}},
        {"Recognition Help", {18, 20, 24}},
        {"MIDI Velocity Help", {31, 33, 32, 34}},
        {"Basic MIDI Transforms Help", {28, 29, 26}},
        {"MIDI Machine Help", {30}},
        {"MIDI Output Help", {35, 38}},
        {"Visualisation Help", {22}},
        {"Effect Output Help", {42, 43}},
        {"Instrument Output Help", {39, 40}},
    };
    // Keyed by title, so the order in which the sections were visited does not matter; if two
    // tours share a title, the later one stays.
    std::map<juce::String, std::vector<int>> seen;
    for (const auto& [title, ids] : tours)
        seen[title] = ids;
    for (const auto& [title, ids] : expected)
    {
        // The count is asserted first because seen[title] would insert an empty entry for a
        // missing title and so change the size compared at the end.
        ASSERT_EQ (seen.count (title), 1u) << title;
        EXPECT_EQ (seen[title], ids) << title;
    }
    // Every expected title has been found by now, so equal sizes mean that no section opened a
    // tour that is not listed.
    EXPECT_EQ (seen.size(), expected.size());
}

TEST_F (HelpTours, TheScriptEditorsTourLightsItsElevenControls)
{
    auto& machines = requireControl<MIDIMachineComponent> (settingsPage(), "machines");
    // The click is handled when the messages run, and the script editor then takes the Settings
    // page's place, so machines must not be used after that.
    requireControl<juce::TextButton> (machines, "create").triggerClick();
    runPendingMessages();
    auto* editor = dynamic_cast<MidiMachineMode*> (mainScreen->getPage());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (mainScreen->getMode(), MainComponent::externalMode);

    // Its tour is reached through the main window's Help button, which the page keeps.
    pressHelp();
    // The order is the tour's own: 63 comes between 61 and 62.
    EXPECT_EQ (walkOpenTour(), std::vector<int> ({55, 56, 57, 58, 59, 60, 61, 63, 62, 64, 65}));
    // Once the walk has reached the last page, the editor must have its script button switched on.
    EXPECT_TRUE (requireControl<juce::TextButton> (*editor, "script").getToggleState());
}

TEST_F (HelpTours, ThePluginBrowsersTourLightsItsThreeControls)
{
    // The page is changed and the messages are run before Help is pressed, so that the tour opened
    // belongs to the plug-in browser and not to the Settings page.
    mainScreen->setMode (MainComponent::pluginsMode);
    runPendingMessages();
    pressHelp();
    EXPECT_EQ (walkOpenTour(), std::vector<int> ({52, 54, 53}));
}
