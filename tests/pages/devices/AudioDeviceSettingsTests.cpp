// The device section over the program's JUCE audio system: JUCE's selector found part by part and laid
// out on the section grid, the warnings for set-ups that hurt recognition, the MIDI input row, and what
// the section says while the JACK server is gone (a dummy server of the test's own).
#include "pages/devices/AudioDeviceSettingsComponent.h"
#include "support/engine/DummyJackServer.h"
#include "support/pages/DevicePageFixture.h"
#include "support/pages/FakeAudioDeviceType.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using korvane::test::DevicePageTest;
using korvane::test::FakeAudioDeviceType;
using korvane::test::openFakeDevice;

struct DeviceSection : DevicePageTest
{
    void SetUp() override
    {
        DevicePageTest::SetUp();
        midi->inputs.add ({"Keys", "keys-1"});
        midi->inputs.add ({"Pads", "pads-1"});
    }

    /** The audio system on the fake device at that set-up, and the section over it at its Advanced-page
        size. */
    std::unique_ptr<AudioDeviceSettingsComponent> makeSection (double sampleRate = 44100.0, int bufferSize = 256)
    {
        auto& audio = makeAudioSystem();
        EXPECT_EQ (openFakeDevice (audio.getDeviceManager(), sampleRate, bufferSize), juce::String());
        auto section = std::make_unique<AudioDeviceSettingsComponent> (nullptr, archive.get(), *controller);
        section->setSize (315, 263);
        return section;
    }

    static juce::StringArray itemsOf (KVList& list)
    {
        juce::StringArray items;
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            items.add (list.comboBox->getItemText (i) + "=" + juce::String (list.comboBox->getItemId (i)));
        return items;
    }
};

/** A part of JUCE's selector by name, for the messages of a failed look-up. */
struct NamedPart
{
    const char* name;
    juce::Component* part;
};

TEST_F (DeviceSection, EveryPartOfJucesSelectorIsFound)
{
    // Should this fail, JUCE's selector has changed its children or its label texts (JUCE 7.0.5's are
    // matched): the layout and the help would silently leave that control alone.
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<OfflineAudioIODeviceType>());
    ASSERT_EQ (openFakeDevice (manager, 44100.0, 256), juce::String());
    for (bool midiInputs : {false, true})
    {
        SCOPED_TRACE (midiInputs);
        BVSelectorComponent selector (juce::Colours::black, manager, 1, 2, 0, 2, midiInputs, nullptr, nullptr, nullptr);
        selector.setSize (315, 300);
        const auto p = selector.getSelectorParts();
        const NamedPart parts[] = {
            {"settingsPanel", p.settingsPanel},
            {"deviceTypeLabel", p.deviceTypeLabel},
            {"inputDeviceLabel", p.inputDeviceLabel},
            {"outputDeviceLabel", p.outputDeviceLabel},
            {"sampleRateLabel", p.sampleRateLabel},
            {"bufferSizeLabel", p.bufferSizeLabel},
            {"inputChannelLabel", p.inputChannelLabel},
            {"outputChannelLabel", p.outputChannelLabel},
            {"inputChannelList", p.inputChannelList},
            {"outputChannelList", p.outputChannelList},
            {"deviceTypeBox", p.deviceTypeBox},
            {"inputDeviceBox", p.inputDeviceBox},
            {"outputDeviceBox", p.outputDeviceBox},
            {"sampleRateBox", p.sampleRateBox},
            {"bufferSizeBox", p.bufferSizeBox},
            {"controlPanelButton", p.controlPanelButton},
            {"resetButton", p.resetButton},
            {"testButton", p.testButton},
            {"inputLevelMeter", p.inputLevelMeter},
        };
        for (const auto& part : parts)
            EXPECT_NE (part.part, nullptr) << "JUCE's device selector has no " << part.name << " any more";
        EXPECT_EQ (p.midiInputsLabel != nullptr, midiInputs);
        EXPECT_EQ (p.midiInputsList != nullptr, midiInputs);
        EXPECT_EQ (p.deviceTypeBox->getText(), FakeAudioDeviceType::typeName);
    }
}

TEST_F (DeviceSection, RowsStandOnTheSectionGridAtWidth315)
{
    auto section = makeSection();
    auto* devices = findControl<BVAudioDeviceSelectorComponent> (*section, "deviceSelector");
    ASSERT_NE (devices, nullptr);
    EXPECT_EQ (sectionHeader (*section).getBounds(), juce::Rectangle<int> (0, 0, 315, 21));
    EXPECT_EQ (devices->getBounds(), juce::Rectangle<int> (0, 26, 315, 210));
    EXPECT_EQ (requireControl<BVSelectorComponent> (*devices, "selector").getBounds(),
               juce::Rectangle<int> (0, 0, 315, 210));
    EXPECT_EQ (requireControl<juce::Label> (*section, "midiInputTitle").getBounds(),
               juce::Rectangle<int> (5, 239, 140, 21));
    EXPECT_EQ (requireControl<KVList> (*section, "midiInputs").getBounds(), juce::Rectangle<int> (145, 239, 160, 21));

    const auto p = requireControl<BVSelectorComponent> (*devices, "selector").getSelectorParts();
    ASSERT_NE (p.settingsPanel, nullptr);
    EXPECT_EQ (p.settingsPanel->getPosition(), juce::Point<int> (0, 0));
    EXPECT_GE (p.settingsPanel->getBottom(), 209) << "the last row must not be clipped";

    struct Row
    {
        juce::Label* label;
        const char* text;
        juce::Component* control;
        int y, controlHeight;
    };
    const Row rows[] = {
        {p.deviceTypeLabel, "Audio Device Type", p.deviceTypeBox, 0, 21},
        {p.inputDeviceLabel, "Input Device", p.inputDeviceBox, 26, 21},
        {p.outputDeviceLabel, "Output Device", p.outputDeviceBox, 52, 21},
        {p.inputChannelLabel, "Input Channels", p.inputChannelList, 78, 37},
        {p.outputChannelLabel, "Output Channels", p.outputChannelList, 120, 37},
        {p.sampleRateLabel, "Sample Rate", p.sampleRateBox, 162, 21},
        {p.bufferSizeLabel, "Buffer Size", p.bufferSizeBox, 188, 21},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        ASSERT_NE (row.label, nullptr);
        ASSERT_NE (row.control, nullptr);
        EXPECT_EQ (row.label->getText(), row.text);
        EXPECT_EQ (row.label->getBounds(), juce::Rectangle<int> (5, row.y, 140, 21));
        EXPECT_EQ (row.control->getBounds(), juce::Rectangle<int> (145, row.y, 160, row.controlHeight));
        EXPECT_EQ (row.label->findColour (juce::Label::textColourId), juce::Colour (0xff555555));
        EXPECT_EQ (row.label->getFont().getHeight(), 21.0f);
        EXPECT_EQ (row.label->getJustificationType(), juce::Justification::centredLeft) << "one column of titles";
    }
    EXPECT_EQ (p.inputChannelList->getRowHeight(), 17);
    // JUCE names the channels in the default face: in these lists that is the program's text face.
    KVLookAndFeel programLook (archive.get());
    const auto programFace = programLook.getTypefaceForFont (juce::Font ("helvetica", 10.0f, 0));
    ASSERT_TRUE (programFace->getName().isNotEmpty());
    for (auto* list : {p.inputChannelList, p.outputChannelList})
        EXPECT_EQ (list->getLookAndFeel().getTypefaceForFont (juce::Font (10.0f))->getName(), programFace->getName());
    // Below the input channel list's title, clear of every title and wide enough for its caption.
    EXPECT_EQ (p.controlPanelButton->getBounds(), juce::Rectangle<int> (62, 99, 78, 16));
    // The rows leave no room for JUCE's reset and test buttons and its level meter.
    for (auto* hidden : {(juce::Component*) p.resetButton, (juce::Component*) p.testButton, p.inputLevelMeter})
        EXPECT_FALSE (hidden->isVisible());
    EXPECT_EQ (requireControl<juce::ImageComponent> (*devices, "driverWarning").getBounds(),
               juce::Rectangle<int> (118, 0, 22, 22));
    EXPECT_EQ (requireControl<juce::ImageComponent> (*devices, "sampleRateWarning").getBounds(),
               juce::Rectangle<int> (118, 162, 22, 22));
    EXPECT_EQ (requireControl<juce::ImageComponent> (*devices, "bufferWarning").getBounds(),
               juce::Rectangle<int> (118, 188, 22, 22));
    EXPECT_EQ (p.sampleRateBox->getTooltip().substring (0, 20), "Select a sample rate");
}

TEST_F (DeviceSection, OfflineDeviceRowsKeepTheirPlacesAndStayInsideJucesPanel)
{
    // One device for both directions and one input channel: no input device row, no input channel list.
    makeAudioSystem();
    AudioDeviceSettingsComponent section (nullptr, archive.get(), *controller);
    section.setSize (315, 263);
    const auto p = requireControl<BVSelectorComponent> (section, "selector").getSelectorParts();
    EXPECT_EQ (p.inputDeviceBox, nullptr);
    EXPECT_EQ (p.inputChannelList, nullptr);
    ASSERT_NE (p.bufferSizeBox, nullptr);
    EXPECT_EQ (p.outputDeviceLabel->getBounds(), juce::Rectangle<int> (5, 26, 140, 21));
    EXPECT_EQ (p.outputChannelList->getBounds(), juce::Rectangle<int> (145, 52, 160, 37));
    // The rows close up over the missing ones, and the MIDI input row follows the last of them.
    EXPECT_EQ (p.sampleRateBox->getBounds(), juce::Rectangle<int> (145, 94, 160, 21));
    EXPECT_EQ (p.bufferSizeLabel->getBounds(), juce::Rectangle<int> (5, 120, 140, 21));
    EXPECT_EQ (requireControl<juce::Label> (section, "midiInputTitle").getBounds(),
               juce::Rectangle<int> (5, 26 + 141 + 5, 140, 21));
    EXPECT_GE (p.settingsPanel->getHeight(), p.bufferSizeBox->getBottom()) << "JUCE's panel would clip the row";
    // The box names the size and its time, and shows the device's own, also after another layout.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ (p.bufferSizeBox->getText(), "256 (5.8 ms)") << pass;
        EXPECT_NE (p.bufferSizeBox->getSelectedId(), 0) << pass;
        section.setSize (315, 264 - pass);
    }
}

TEST_F (DeviceSection, WarningsFollowTheDeviceSetUp)
{
    auto section = makeSection();
    auto& devices = *findControl<BVAudioDeviceSelectorComponent> (*section, "deviceSelector");
    struct
    {
        double rate;
        int buffer;
        bool rateWarning, bufferWarning;
    } cases[] = {
        {44100.0, 256, false, false},                               // 5.8 ms
        {44100.0, 512, false, true},  {48000.0, 288, false, false}, // exactly 6 ms
        {48000.0, 289, false, true},  {48100.0, 128, false, false},
        {48101.0, 128, true, false},  {96000.0, 128, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.buffer));
        ASSERT_EQ (openFakeDevice (system->getDeviceManager(), c.rate, c.buffer), juce::String());
        runPendingMessages(); // the device manager's change message
        EXPECT_EQ (requireControl<juce::ImageComponent> (devices, "sampleRateWarning").isVisible(), c.rateWarning);
        EXPECT_EQ (requireControl<juce::ImageComponent> (devices, "bufferWarning").isVisible(), c.bufferWarning);
        EXPECT_FALSE (requireControl<juce::ImageComponent> (devices, "driverWarning").isVisible());
    }

    // The icon is the warning picture, drawn above the selector.
    const auto image = snapshot (devices);
    const auto centre = requireControl<juce::ImageComponent> (devices, "sampleRateWarning").getBounds().getCentre();
    EXPECT_NE (image.getPixelAt (centre.x, centre.y),
               snapshot (requireControl<juce::Label> (*section, "midiInputTitle")).getPixelAt (1, 1));

    // JUCE lays its panel out again on every change; the rows are laid over it each time.
    const auto p = requireControl<BVSelectorComponent> (devices, "selector").getSelectorParts();
    EXPECT_EQ (p.sampleRateLabel->getBounds(), juce::Rectangle<int> (5, 162, 140, 21));
    EXPECT_EQ (p.bufferSizeBox->getBounds(), juce::Rectangle<int> (145, 188, 160, 21));
    EXPECT_FALSE (p.inputLevelMeter->isVisible());
    // A shown warning stands before its control, clear of the title's text.
    EXPECT_EQ (requireControl<juce::ImageComponent> (devices, "sampleRateWarning").getBounds(),
               juce::Rectangle<int> (145, 162, 22, 22));
    EXPECT_EQ (p.sampleRateBox->getBounds(), juce::Rectangle<int> (169, 162, 136, 21));

    system->getDeviceManager().closeAudioDevice();
    runPendingMessages();
    EXPECT_FALSE (requireControl<juce::ImageComponent> (devices, "sampleRateWarning").isVisible())
        << "no device, no warning";
    EXPECT_FALSE (requireControl<juce::ImageComponent> (devices, "bufferWarning").isVisible());

    // Without the warning the control takes its whole cell again.
    ASSERT_EQ (openFakeDevice (system->getDeviceManager(), 44100.0, 256), juce::String());
    runPendingMessages();
    EXPECT_FALSE (requireControl<juce::ImageComponent> (devices, "sampleRateWarning").isVisible());
    EXPECT_EQ (requireControl<BVSelectorComponent> (devices, "selector").getSelectorParts().sampleRateBox->getBounds(),
               juce::Rectangle<int> (145, 162, 160, 21));
}

namespace
{
/** True when component and every parent up to section are visible. */
bool isShownIn (juce::Component* component, juce::Component& section)
{
    for (; component != nullptr && component != &section; component = component->getParentComponent())
        if (! component->isVisible())
            return false;
    return component == &section;
}

/** The section's rows from top to bottom: every title shown and the MIDI input row, in section
    coordinates. */
std::vector<std::pair<juce::String, juce::Rectangle<int>>> shownRows (AudioDeviceSettingsComponent& section)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> rows;
    const auto p = requireControl<BVSelectorComponent> (section, "selector").getSelectorParts();
    for (auto* label : {p.deviceTypeLabel, p.inputDeviceLabel, p.outputDeviceLabel, p.inputChannelLabel,
                        p.outputChannelLabel, p.sampleRateLabel, p.bufferSizeLabel})
        if (label != nullptr && isShownIn (label, section))
        {
            // A row is as tall as its title or its control, whichever is taller.
            auto bounds = section.getLocalArea (label->getParentComponent(), label->getBounds());
            if (auto* control = label->getAttachedComponent(); control != nullptr && isShownIn (control, section))
                bounds = bounds.getUnion (section.getLocalArea (control->getParentComponent(), control->getBounds()))
                             .withX (bounds.getX());
            rows.emplace_back (label->getText(), bounds);
        }
    auto& title = requireControl<juce::Label> (section, "midiInputTitle");
    rows.emplace_back (title.getText(), title.getBounds());
    std::sort (rows.begin(), rows.end(),
               [] (const auto& a, const auto& b) { return a.second.getY() < b.second.getY(); });
    return rows;
}

/** Fails for rows that overlap, or that lie outside the section. */
void expectRowsApart (AudioDeviceSettingsComponent& section, const char* after)
{
    const auto rows = shownRows (section);
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_LE (rows[i].second.getBottom(), rows[i + 1].second.getY())
            << after << ": \"" << rows[i + 1].first << "\" lies over \"" << rows[i].first << "\" ("
            << rows[i + 1].second.toString() << " over " << rows[i].second.toString() << ")";
    for (const auto& row : rows)
        EXPECT_TRUE (section.getLocalBounds().contains (row.second)) << after << ": " << row.first;
}
} // namespace

TEST_F (DeviceSection, RowsStayApartAsTheInputDeviceGoesAndComesBack)
{
    auto section = makeSection();
    expectRowsApart (*section, "at the start");
    const auto before = shownRows (*section);

    // No input device folds the input channel rows away; the device back unfolds them.
    auto* inputs = requireControl<BVSelectorComponent> (*section, "selector").getSelectorParts().inputDeviceBox;
    ASSERT_NE (inputs, nullptr);
    const auto choose = [&] (const juce::String& text)
    {
        for (int i = 0; i < inputs->getNumItems(); ++i)
            if (inputs->getItemText (i) == text)
                inputs->setSelectedId (inputs->getItemId (i), juce::sendNotificationSync);
        ASSERT_EQ (inputs->getText(), text);
        runPendingMessages();
        runMessageLoop (100);
        runPendingMessages();
        // Whatever was found before may have been made anew.
        inputs = requireControl<BVSelectorComponent> (*section, "selector").getSelectorParts().inputDeviceBox;
        ASSERT_NE (inputs, nullptr);
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        choose ("<< none >>");
        expectRowsApart (*section, "with no input device");
        const auto folded = shownRows (*section);
        EXPECT_LT (folded.size(), before.size()) << "the input channel row folds away";
        EXPECT_LT (folded.back().second.getY(), before.back().second.getY()) << "the MIDI input row moves up";

        choose (FakeAudioDeviceType::deviceName);
        expectRowsApart (*section, "with the input device back");
        EXPECT_EQ (shownRows (*section), before) << "every row is back where it was";
    }
}

TEST_F (DeviceSection, MidiInputOpensTheDeviceListedEvenAfterTheDevicesMoved)
{
    makeAudioSystem();
    ASSERT_EQ (system->openMidiInput (1), juce::String());
    AudioDeviceSettingsComponent section (nullptr, archive.get(), *controller);
    auto& list = requireControl<KVList> (section, "midiInputs");
    EXPECT_EQ (itemsOf (list), (juce::StringArray{"No Controller=1", "Keys=2", "Pads=3"}));
    EXPECT_EQ (list.comboBox->getSelectedId(), 3) << "the open input is preselected";

    const auto pick = [&list] (int id) { list.comboBox->setSelectedId (id, juce::sendNotificationSync); };
    pick (1);
    EXPECT_EQ (system->getMidiInputName(), juce::String());

    // A device plugged in ahead of the others after the list was made moves every index.
    midi->inputs.insert (0, {"Early", "early-1"});
    pick (2);
    EXPECT_EQ (system->getMidiInputName(), "Keys");

    // Unplugged: the list keeps the pick, the log says why.
    midi->inputs.remove (2);
    pick (3);
    EXPECT_EQ (list.comboBox->getSelectedId(), 3);
    EXPECT_EQ (system->getMidiInputName(), juce::String());
    EXPECT_TRUE (getLogLines().contains ("Error opening midi device pads-1"));
}

TEST_F (DeviceSection, WithoutTheJuceAudioSystemThereIsNoSelector)
{
    {
        AudioDeviceSettingsComponent section (nullptr, archive.get(), *controller);
        EXPECT_EQ (findControl<BVAudioDeviceSelectorComponent> (section, "deviceSelector"), nullptr);
        EXPECT_EQ (requireControl<KVList> (section, "midiInputs").comboBox->getNumItems(), 0);
        section.headerButtonClicked(); // nothing to show, nothing breaks
    }

    // Another of the program's audio systems: the inputs are listed, none is preselected.
    struct PlainAudioSystem : AudioSystemManager
    {
        explicit PlainAudioSystem (std::shared_ptr<MidiBackend> backend)
            : AudioSystemManager ("Korvane", nullptr, std::move (backend), false)
        {
        }
        juce::String start() override { return {}; }
        juce::String stop() override { return {}; }
    } plain (midi);
    ASSERT_EQ (plain.openMidiInput (0), juce::String());
    controller->setAudioSystem (&plain);
    {
        AudioDeviceSettingsComponent section (nullptr, archive.get(), *controller);
        section.setSize (315, 263);
        EXPECT_EQ (findControl<BVAudioDeviceSelectorComponent> (section, "deviceSelector"), nullptr);
        EXPECT_EQ (itemsOf (requireControl<KVList> (section, "midiInputs")),
                   (juce::StringArray{"No Controller=1", "Keys=2", "Pads=3"}));
        EXPECT_EQ (requireControl<KVList> (section, "midiInputs").comboBox->getSelectedId(), 0);
        requireControl<KVList> (section, "midiInputs").comboBox->setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (plain.getMidiInputName(), "Pads");
    }
    controller->setAudioSystem (nullptr);
}

TEST_F (DeviceSection, HelpPagesFollowTheControlsShown)
{
    HelpRegistry::getInstance().reset();
    {
        auto section = makeSection();
        std::vector<HelpPageId> pageIds;
        section->registerHelpAnchors (pageIds);
        EXPECT_EQ (pageIds, (std::vector<HelpPageId>{audioDeviceHelp, audioChannelsHelp, sampleRateHelp, bufferSizeHelp,
                                                     midiInputsHelp}));
        auto& help = HelpRegistry::getInstance();
        const auto p = requireControl<BVSelectorComponent> (*section, "selector").getSelectorParts();
        EXPECT_EQ (help.find (audioDeviceHelp)->target.getComponent(), p.deviceTypeLabel);
        EXPECT_EQ (help.find (audioChannelsHelp)->target.getComponent(), p.inputChannelLabel);
        EXPECT_EQ (help.find (midiInputsHelp)->target.getComponent(),
                   &requireControl<juce::Label> (*section, "midiInputTitle"));

        section->headerButtonClicked();
        EXPECT_EQ (help.getShownRequests().back(),
                   (std::vector<HelpPageId>{audioDeviceHelp, audioChannelsHelp, sampleRateHelp, bufferSizeHelp}));
    }
    HelpRegistry::getInstance().reset();
}
} // namespace

namespace
{
TEST_F (DeviceSection, SaysSoWhileTheJackServerIsGoneAndNoMoreOnceItIsBack)
{
    korvane::test::DummyJackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "no JACK server for this test: " << server.problem;
    JuceAudioSystem::Options options;
    options.midiBackend = midi;
    options.startMidiFinder = false;
    const auto state = korvane::test::deviceState ("JACK", "system", 48000.0, 256);
    system = std::make_unique<JuceAudioSystem> ("Korvane", controller->getLogger(), state.get(), options);
    controller->setAudioSystem (system.get());
    ASSERT_EQ (system->start(), juce::String());

    AudioDeviceSettingsComponent section (nullptr, archive.get(), *controller);
    section.setSize (315, 263);
    auto& first = requireControl<juce::Label> (section, "deviceProblem1");
    auto& second = requireControl<juce::Label> (section, "deviceProblem2");
    auto& midiInputs = requireControl<KVList> (section, "midiInputs");
    const int midiRowY = midiInputs.getY();
    EXPECT_FALSE (first.isVisible());
    EXPECT_FALSE (second.isVisible());

    server.stop();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first.isVisible(); }, 10000));
    EXPECT_EQ (first.getText(), "The JACK server has stopped.");
    EXPECT_EQ (second.getText(), "Korvane connects to it again when it is back.");
    EXPECT_TRUE (second.isVisible());
    // Under the selector's rows, each line whole in its label, and the MIDI input row below them, still
    // inside the section.
    EXPECT_GE (first.getY(), section.findChildWithID ("deviceSelector")->getBottom());
    for (auto* line : {&first, &second})
        EXPECT_LE (line->getFont().getStringWidthFloat (line->getText()),
                   (float) line->getWidth() - (float) line->getBorderSize().getLeftAndRight())
            << line->getText();
    EXPECT_LT (first.getBottom(), second.getY());
    EXPECT_LT (second.getBottom(), midiInputs.getY());
    EXPECT_LE (midiInputs.getBottom(), section.getHeight());

    ASSERT_TRUE (server.start()) << server.problem;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! first.isVisible(); }, 10000));
    EXPECT_FALSE (second.isVisible());
    EXPECT_EQ (midiInputs.getY(), midiRowY);
}
} // namespace
