// The MIDI Machines section on the real controller and main component: its rows, the Show buttons of
// the three machine slots, and "Create Midi Machines" with a stand-in for the script editor page.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginManager.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::chooseEntry;
using korvane::test::MainComponentTest;

/** Stands in for the script editor page and tells when it is gone. */
struct StandInEditorPage : KVComponent
{
    explicit StandInEditorPage (bool& gone)
        : KVComponent (nullptr)
        , deleted (gone)
    {
        setName ("Script Editor");
    }
    // Only the destructor sets the flag, so true means the page was really destroyed, not just
    // hidden or detached.
    ~StandInEditorPage() override { deleted = true; }
    bool& deleted;
};

// Builds the section on a real main component after a scan for machine scripts. The help registry
// is shared by the whole process, so it is reset at both ends to keep entries and shown requests
// from leaking between tests.
class MIDIMachineComponentTest : public MainComponentTest
{
protected:
    MIDIMachineComponentTest()
    {
        HelpRegistry::getInstance().reset();
        makeMain();
        // The scan comes before the list is copied and before the section is built, because the
        // tests pick drop-down entries by the names in that copy.
        controller->getPluginLists().rescanMidiMachines();
        machines = controller->getPluginList (KorvaneInterface::midiMachinePlugins).getTypes();
        section = std::make_unique<MIDIMachineComponent> (main.get(), *controller);
        section->setSize (300, 130);
    }

    ~MIDIMachineComponentTest() override
    {
        // The section goes before the registry is reset, so nothing of it is left to touch the
        // cleared registry.
        section.reset();
        HelpRegistry::getInstance().reset();
    }

    // Picks a script through the drop-down and checks that the slot was filled. Both arguments
    // count from zero: the first is the row, the second an index into the scanned machines, which
    // must hold more than that many entries.
    void loadMachine (int machine, int script = 0)
    {
        ASSERT_GT (machines.size(), script);
        chooseEntry (requireControl<KVList> (*section, "machine" + juce::String (machine)), machines[script].name);
        ASSERT_NE (controller->getSlotProcessor (MIDIMachineComponent::slotOf (machine)), nullptr);
    }

    juce::Array<juce::PluginDescription> machines;
    std::unique_ptr<MIDIMachineComponent> section;

    /** The button that opens the script editor. */
    juce::TextButton& createButton() { return requireControl<juce::TextButton> (*section, "create"); }
};

TEST_F (MIDIMachineComponentTest, RowsSitOnTheGridWithTheirTooltips)
{
    // Indexed by row. The texts describe a chain in which the second and third machines each
    // process the output of the one before.
    const char* const tooltips[] = {
        "Select a Midi Machine processor. This will process the midi output of your guitar.",
        "Select a Midi Machine processor. This will process the output of Midi Machine 1.",
        "Select a Midi Machine processor. This will process the output of Midi Machine 2.",
    };
    using Rect = juce::Rectangle<int>;
    EXPECT_EQ (sectionHeader (*section).getBounds(), Rect (0, 0, 300, 21));
    EXPECT_EQ (sectionHeader (*section).titleLabel->getText(), "Advanced MIDI Transforms");
    EXPECT_EQ (requireControl<juce::Label> (*section, "createTitle").getBounds(), Rect (5, 26, 130, 21));
    EXPECT_EQ (createButton().getBounds(), Rect (135, 26, 155, 21));
    EXPECT_EQ (createButton().getButtonText(), "Create Midi Machines");
    EXPECT_EQ (createButton().getTooltip(), "Create any MIDI effect you can think of");

    for (int m = 0; m < MIDIMachineComponent::numMachines; ++m)
    {
        // Rows are 26 pixels apart below the "create" row at 26, giving 52, 78 and 104. The last
        // row ends at 125, inside the section's height of 130.
        const int y = 52 + 26 * m;
        // Component names count from zero, but the titles count from one: "machineTitle0" reads
        // "Machine 1".
        EXPECT_EQ (requireControl<juce::Label> (*section, "machineTitle" + juce::String (m)).getText(),
                   "Machine " + juce::String (m + 1));
        EXPECT_EQ (requireControl<KVList> (*section, "machine" + juce::String (m)).getBounds(), Rect (135, y, 155, 21));
        EXPECT_EQ (requireControl<KVList> (*section, "machine" + juce::String (m)).comboBox->getTooltip(), tooltips[m]);
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "show" + juce::String (m)).getBounds(),
                   Rect (85, y, 45, 21));
        EXPECT_EQ (requireControl<juce::TextButton> (*section, "show" + juce::String (m)).getTooltip(),
                   "Show the user interface for this MIDI Machine");
    }

    // One help entry spans the section, from the title of the first row to the list of the last.
    // The header button therefore asks for a single request holding one id.
    const auto* help = HelpRegistry::getInstance().find (30);
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->target.getComponent(), &requireControl<juce::Label> (*section, "createTitle"));
    EXPECT_EQ (help->anchor.getComponent(), &requireControl<KVList> (*section, "machine2"));
    section->headerButtonClicked();
    const std::vector<std::vector<int>> shown{{30}};
    EXPECT_EQ (HelpRegistry::getInstance().getShownRequests(), shown);
}

TEST_F (MIDIMachineComponentTest, OnlyALoadedMachineShowsItsControlsInTheNarrowEditor)
{
    for (int m = 0; m < 3; ++m)
        EXPECT_FALSE (requireControl<juce::TextButton> (*section, "show" + juce::String (m)).isVisible()) << m;

    // Loading only the middle machine shows that visibility is decided per slot: both neighbours
    // must stay hidden.
    loadMachine (1);
    EXPECT_FALSE (requireControl<juce::TextButton> (*section, "show0").isVisible());
    EXPECT_TRUE (requireControl<juce::TextButton> (*section, "show1").isVisible());
    EXPECT_FALSE (requireControl<juce::TextButton> (*section, "show2").isVisible());

    // triggerClick() delivers the click through the message loop, so the card can only appear
    // while the loop runs.
    requireControl<juce::TextButton> (*section, "show1").triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main->getOverlayCard() != nullptr; }, 5000));
    ASSERT_NE (main->getOverlayCard(), nullptr);
    auto* page = dynamic_cast<AudioProcessorEditorMode2*> (main->getOverlayCard()->getContent());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*page, "title").getText(), machines[0].name);
    EXPECT_LE (requireControl<VSTEditorViewport> (*page, "viewport").getWidth(), 500);
    // The card has to be gone before the last check, which reads a null overlay as proof that
    // nothing was opened.
    main->closeCard (nullptr);
    runPendingMessages();

    // Emptied elsewhere: the button no longer opens anything.
    controller->getPluginSlot (MIDI_MACHINE_2)->clearProcessor();
    // Calling the handler directly skips the message loop and does not depend on whether the
    // button is still visible, so the result can be checked at once.
    section->buttonClicked (&requireControl<juce::TextButton> (*section, "show1"));
    EXPECT_EQ (main->getOverlayCard(), nullptr);
}

// The same click is made twice, first with a card in the way and then without. The page is created
// both times, but only when it is accepted may the slots be emptied.
TEST_F (MIDIMachineComponentTest, CreateEmptiesTheMachinesOnlyWhenTheEditorPageWasTaken)
{
    bool pageGone = false;
    int pagesMade = 0;
    // The fixture's section refers to the main component that makeMain() is about to replace, so
    // it is destroyed first. The factory is set before that call so that the new main component is
    // built with it.
    section.reset();
    services.makeScriptEditor = [&] (MainComponent&, KorvaneInterface&)
    {
        ++pagesMade;
        // Cleared for each new page, so the flag speaks of the latest one.
        pageGone = false;
        return std::unique_ptr<KVComponent> (std::make_unique<StandInEditorPage> (pageGone));
    };
    makeMain();
    section = std::make_unique<MIDIMachineComponent> (main.get(), *controller);
    // The modulo reuses scripts when there are fewer than three: two scripts give 0, 1, 0. The
    // lower bound of 1 avoids a division by zero on an empty list, which loadMachine() then
    // reports.
    for (int m = 0; m < 3; ++m)
        loadMachine (m, m % juce::jmax (1, machines.size()));

    // A card is up: the page is refused and destroyed, and the machines stay.
    main->showMessage ("Busy", "A card", 0, nullptr);
    createButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pagesMade == 1; }, 5000));
    runPendingMessages(); // the refused page is deleted after the click
    EXPECT_EQ (pagesMade, 1);
    // A page was made and is already destroyed: the refusal comes after its creation, and nobody
    // kept it.
    EXPECT_TRUE (pageGone);
    for (int m = 0; m < 3; ++m)
        EXPECT_NE (controller->getSlotProcessor (MIDIMachineComponent::slotOf (m)), nullptr) << m;
    main->closeCard (nullptr);
    runPendingMessages();

    createButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pagesMade == 2; }, 5000));
    EXPECT_EQ (pagesMade, 2);
    // This time the page is still alive and the main component has changed mode, so the emptied
    // slots below go with an accepted page.
    EXPECT_FALSE (pageGone);
    EXPECT_EQ (main->getMode(), MainComponent::externalMode);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (controller->getSlotProcessor (MIDIMachineComponent::slotOf (m)), nullptr) << m;
}

} // namespace
