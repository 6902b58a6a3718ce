// The MIDI output section over the program's audio system and the fake MIDI backend: the list of
// outputs, what a pick opens, the refreshes, the panic button and the layout.
#include "app/controller/SettingsKeys.h"
#include "pages/sections/MIDIOutputComponent.h"
#include "support/pages/DevicePageFixture.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/ResolutionMode.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using korvane::test::DevicePageTest;
using korvane::test::waitFor;

// The helpers read and drive the combo box inside the list, so the tests compare the texts and ids
// a user would meet rather than the section's own state.
struct MIDIOutputSection : DevicePageTest
{
    /** The list's (text, id) pairs in order. */
    static std::vector<std::pair<juce::String, int>> entriesOf (KVList& list)
    {
        std::vector<std::pair<juce::String, int>> entries;
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            entries.emplace_back (list.comboBox->getItemText (i), list.comboBox->getItemId (i));
        return entries;
    }

    /** The list of devices the section sends to. */
    static KVList& deviceList (MIDIOutputComponent& section) { return requireControl<KVList> (section, "outputRoute"); }

    /** Picks the entry as the user does, through the combo box. */
    static void pick (MIDIOutputComponent& section, int id)
    {
        // The synchronous notification means the section has already reacted when pick() returns,
        // so the tests can check the open output on the next line.
        deviceList (section).comboBox->setSelectedId (id, juce::sendNotificationSync);
    }

    static int shownId (MIDIOutputComponent& section) { return deviceList (section).comboBox->getSelectedId(); }
};

// Drives the list manager with a bare list and no section around it. Calling refresh() by hand
// replaces waiting for the timer, whose interval goes from 1000 to 5000 ms after the first
// refresh.
TEST_F (MIDIOutputSection, ListShowsSearchingUntilTheFirstRefreshThenRereadsEveryFiveSeconds)
{
    makeAudioSystem();
    KVList list (archive.get());
    MIDIOutputListManager manager (nullptr, nullptr, controller.get(), &list);
    // The placeholder uses id 1, the id that "No External Output" takes over once the list is
    // filled.
    EXPECT_EQ (entriesOf (list), (std::vector<std::pair<juce::String, int>>{{"Searching..", 1}}));
    EXPECT_EQ (list.comboBox->getSelectedId(), 1);
    EXPECT_EQ (manager.getTimerInterval(), 1000);

    manager.refresh();
    EXPECT_EQ (manager.getTimerInterval(), 5000);
    EXPECT_EQ (entriesOf (list), (std::vector<std::pair<juce::String, int>>{
                                     {"No External Output", 1}, {"Virtual MIDI Output", 2}, {"Synth", 3}}));
}

// Entry 1 is no output, 2 is the program's own port, and devices follow from 3 in the system's
// order. A device's id is thus its index plus 3: the second "Twin" has index 2 and id 5.
TEST_F (MIDIOutputSection, ConfusableDevicesEachOpenAsTheDeviceShown)
{
    midi->addOutput ("Twin", "twin-1");
    midi->addOutput ("Twin", "twin-2");
    midi->addOutput ("virtualmidi", "vm-1");
    // A device without a name is listed under a label built from its identifier, so its row is not
    // blank.
    midi->addOutput ("", "nameless-1");
    makeAudioSystem();
    MIDIOutputComponent section (nullptr, *controller);

    EXPECT_EQ (entriesOf (deviceList (section)),
               (std::vector<std::pair<juce::String, int>>{{"No External Output", 1},
                                                          {"Virtual MIDI Output", 2},
                                                          {"Synth", 3},
                                                          {"Twin", 4},
                                                          {"Twin", 5},
                                                          {"virtualmidi", 6},
                                                          {"MIDI device nameless-1", 7}}));
    EXPECT_EQ (shownId (section), 1);

    // The stored name alone cannot tell these cases apart: "virtualmidi" is stored for both a
    // device and the program's port, and an empty name for both the nameless device and no output.
    // The index and identifier settle which one is open.
    struct
    {
        int picked;
        int expectedIndex; // of the open output: -2 none, -1 our port, else the system's
        juce::String identifier, storedName;
    } cases[] = {
        {5, 2, "twin-2", "Twin"}, // the second of two of one name, not the first
        {4, 1, "twin-1", "Twin"},
        {6, 3, "vm-1", "virtualmidi"}, // the device, not our port
        {2, -1, "", "virtualmidi"},
        {7, 4, "nameless-1", ""}, // a device, though its name is empty
        {1, -2, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picked);
        pick (section, c.picked);
        const auto open = controller->getCurrentMidiOutput();
        EXPECT_EQ (open.index, c.expectedIndex);
        EXPECT_EQ (open.identifier, c.identifier);
        // The default "unset" separates a missing setting from one stored as an empty string,
        // which two of the cases expect.
        EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput, "unset"), c.storedName);
        EXPECT_EQ (system->isMidiOutputSuppressed(), c.expectedIndex == -2);
        // The refresh must find the selection by the open device, not by its name. Matching on
        // "Twin" would move the selection from 5 to 4.
        section.getListManager().refresh();
        EXPECT_EQ (shownId (section), c.picked) << "a refresh keeps showing the open output";
    }
}

// A working output is opened first, then two picks fail for different reasons. After each, the
// list must return to the output that is still open, with a line in the log and a message for the
// user.
TEST_F (MIDIOutputSection, RefusedPicksFallBackToTheOpenOutputAndAreLoggedAndShown)
{
    midi->addOutput ("Stubborn", "stubborn-1");
    midi->refusedIdentifiers.add ("stubborn-1");
    midi->canCreateVirtual = false; // as on a machine without a sequencer
    makeAudioSystem();
    MIDIOutputComponent section (nullptr, *controller);
    // "Synth" becomes the output to fall back to. Opening it must leave no message pending, so
    // those taken later come from the refused picks.
    pick (section, 3);
    ASSERT_EQ (controller->getCurrentMidiOutput().identifier, "synth-1");
    juce::String title, text;
    EXPECT_FALSE (controller->takePendingMessage (title, text)) << text;

    pick (section, 2);
    EXPECT_EQ (shownId (section), 3);
    EXPECT_TRUE (getLogLines().contains ("Error opening midi device virtualmidi: the system offers no virtual MIDI "
                                         "source"));
    ASSERT_TRUE (controller->takePendingMessage (title, text));
    EXPECT_EQ (title, "MIDI Output");
    EXPECT_EQ (text, "\"Virtual MIDI Output\" could not be opened: the system offers no virtual MIDI source.");

    // The earlier message has been taken by now, so the next one belongs to "Stubborn". Its text
    // gives no reason, unlike that of the virtual port.
    pick (section, 4);
    EXPECT_EQ (shownId (section), 3);
    EXPECT_TRUE (getLogLines().contains ("Error opening midi device Stubborn"));
    ASSERT_TRUE (controller->takePendingMessage (title, text));
    EXPECT_EQ (text, "\"Stubborn\" could not be opened.");
    // Refused picks leave the stored setting on the last output that opened.
    EXPECT_EQ (controller->getSettings()->getValue (SettingsKeys::midiOutput), "Synth");
}

// With the whole service absent, the same pick gives another reason than when only virtual ports
// are unsupported. The log line is expected as soon as the audio system exists, before there is a
// section.
TEST_F (MIDIOutputSection, WithoutAMidiServiceTheVirtualOutputSaysWhyOnScreen)
{
    midi->available = false;
    midi->canCreateVirtual = false;
    makeAudioSystem();
    EXPECT_TRUE (getLogLines().contains (
        "no MIDI service on this system (the ALSA sequencer, /dev/snd/seq): MIDI input and output are off"));

    MIDIOutputComponent section (nullptr, *controller);
    pick (section, 2);
    // Nothing was open before the pick, so the fallback is entry 1 rather than a device.
    EXPECT_EQ (shownId (section), 1); // back on "No External Output"
    juce::String title, text;
    ASSERT_TRUE (controller->takePendingMessage (title, text));
    EXPECT_EQ (text, "\"Virtual MIDI Output\" could not be opened: the system has no MIDI service (the ALSA "
                     "sequencer), so MIDI input and output are off.");
}

TEST_F (MIDIOutputSection, UnpluggedOutputLeavesAtTheNextRefreshButNotWhileTheDropDownIsOpen)
{
    midi->addOutput ("Pads", "pads-1");
    makeAudioSystem();
    MIDIOutputComponent section (nullptr, *controller);
    pick (section, 4);
    const auto before = entriesOf (deviceList (section));

    // Index 1 is "Pads", since "Synth" comes first. The rescan tells the audio system about the
    // change, while the list keeps its old entries until a refresh.
    midi->outputs.remove (1);
    rescanMidi();
    // The menu on screen holds the old entries: a pick from it must not meet a refilled list.
    // Opened from the keyboard: the menu itself comes on a later turn of the message loop, which this
    // test never runs, so no window opens.
    deviceList (section).comboBox->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // If the drop-down did not count as open, the refresh below would not exercise the case at
    // all, so the test stops here.
    ASSERT_TRUE (deviceList (section).comboBox->isPopupActive());
    section.getListManager().refresh();
    EXPECT_EQ (entriesOf (deviceList (section)), before);
    deviceList (section).comboBox->hidePopup();

    // The same call now goes through because the popup is closed. The lost device leaves the list,
    // and both the selection and the open output fall back to none.
    section.getListManager().refresh();
    EXPECT_EQ (entriesOf (deviceList (section)),
               (std::vector<std::pair<juce::String, int>>{
                   {"No External Output", 1}, {"Virtual MIDI Output", 2}, {"Synth", 3}}));
    EXPECT_EQ (shownId (section), 1);
    EXPECT_EQ (controller->getCurrentMidiOutput().index, -2);
}

TEST_F (MIDIOutputSection, PanicSendsAllNotesOffOnEveryChannelToTheOutput)
{
    makeAudioSystem();
    MIDIOutputComponent section (nullptr, *controller);
    pick (section, 3);
    ASSERT_TRUE (startAudio());

    requireControl<juce::TextButton> (section, "panic").triggerClick(); // delivered through the message loop
    // Runs the message loop until sixteen all-notes-off messages have reached "Synth", or fails
    // after ten seconds. More than sixteen are accepted.
    ASSERT_TRUE (runMessageLoopUntil (
        [this]
        {
            int seen = 0;
            for (const auto& sent : midi->sentMessages())
                seen += sent.port == "Synth" && sent.message.isAllNotesOff() ? 1 : 0;
            return seen >= 16;
        },
        10000));
    // The set drops duplicates, so sixteen entries mean every MIDI channel was reached. Sixteen
    // messages on one channel would leave a size of 1.
    std::set<int> channels;
    for (const auto& sent : midi->sentMessages())
        if (sent.message.isAllNotesOff())
            channels.insert (sent.message.getChannel());
    EXPECT_EQ (channels.size(), 16u);
}

TEST_F (MIDIOutputSection, RowsTitlesAndHelpFollowTheGridAndTheResolutionMode)
{
    makeAudioSystem();
    HelpRegistry::getInstance().reset();
    // The resolution mode is a global that outlives this test, so its value is kept here and put
    // back at the end.
    const int savedMode = currentResolutionMode;
    {
        MIDIOutputComponent section (nullptr, *controller);
        // Mode 3 comes last, so the bounds checked after the loop are those laid out in that mode.
        for (int mode : {0, 2, 3})
        {
            SCOPED_TRACE (mode);
            currentResolutionMode = mode;
            section.setBounds (0, 0, 315, 78);
            // JUCE calls resized() from setBounds() only when the size changes. From the second
            // pass on the bounds are the same, so the layout has to be run by hand to pick up the
            // new mode.
            section.resized();
            EXPECT_EQ (requireControl<juce::Label> (section, "outputRouteTitle").getText(),
                       mode == 2 ? "MIDI Output" : "Output Route");
        }
        EXPECT_EQ (sectionHeader (section).getBounds(), juce::Rectangle<int> (0, 0, 315, 21));
        // The titles are short: the route list takes the wider share of the row.
        EXPECT_EQ (requireControl<juce::Label> (section, "outputRouteTitle").getBounds(),
                   juce::Rectangle<int> (5, 26, 128, 21));
        // The list starts where the title ends, 5 + 128 = 133, and reaches 305, leaving 10 of the
        // 315 pixels free on the right. The panic row repeats these columns 26 pixels lower.
        EXPECT_EQ (deviceList (section).getBounds(), juce::Rectangle<int> (133, 26, 172, 21));
        EXPECT_EQ (requireControl<juce::Label> (section, "panicTitle").getBounds(),
                   juce::Rectangle<int> (5, 52, 128, 21));
        EXPECT_EQ (requireControl<juce::TextButton> (section, "panic").getBounds(),
                   juce::Rectangle<int> (133, 52, 172, 21));
        EXPECT_EQ (requireControl<juce::TextButton> (section, "panic").getButtonText(), "Turn off all notes");

        auto& help = HelpRegistry::getInstance();
        ASSERT_NE (help.find (35), nullptr);
        // Each row's title is lit with its control.
        EXPECT_EQ (help.find (35)->target.getComponent(), &requireControl<juce::Label> (section, "outputRouteTitle"));
        EXPECT_EQ (help.find (35)->anchor.getComponent(), &deviceList (section));
        EXPECT_EQ (help.find (38)->target.getComponent(), &requireControl<juce::Label> (section, "panicTitle"));
        EXPECT_EQ (help.find (38)->anchor.getComponent(), &requireControl<juce::TextButton> (section, "panic"));
        section.headerButtonClicked();
        // Both ids arrive in one request, so the two rows are explained together rather than as
        // separate requests.
        EXPECT_EQ (help.getShownRequests(), (std::vector<std::vector<int>>{{35, 38}}));
    }
    // The inner scope has destroyed the section by now, while the registry has not been reset yet,
    // so a missing entry means the section removed it.
    EXPECT_EQ (HelpRegistry::getInstance().find (35), nullptr) << "the section's help goes with it";
    currentResolutionMode = savedMode;
    HelpRegistry::getInstance().reset();
}
} // namespace
