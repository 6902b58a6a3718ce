// The instrument, guitar and reverb output sections on the real controller and main component: their
// rows, the sliders bound to the patch, the meters, the "Show" buttons and the help registrations.
#include "engine/player/PluginSlot.h"
#include "engine/plugins/PluginManager.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/sections/OutputSections.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/SectionHeader.h"
#include "ui/help/HelpRegistry.h"

#include "support/ui/ComponentTesting.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::chooseEntry;
using korvane::test::MainComponentTest;
using korvane::test::selectedText;

// Runs the sections against a real main component. The sections are built with its pointer, so it
// has to exist before makeSection is called; the constructor sees to that.
class OutputSectionsTest : public MainComponentTest
{
protected:
    OutputSectionsTest()
    {
        HelpRegistry::getInstance().reset();
        makeMain();
    }
    // The registry is a singleton that outlives the test, so its registrations and shown requests
    // are dropped here and do not reach the next one.
    ~OutputSectionsTest() override { HelpRegistry::getInstance().reset(); }

    // The caller owns the section, which knows the main component but is not added to it as a
    // child. One test adds it by hand to see what the screen's tick does.
    template <typename Section>
    std::unique_ptr<Section> makeSection()
    {
        auto section = std::make_unique<Section> (main.get(), *controller);
        // The row positions in expectRows follow from this width: inside margins of 5 the inner
        // width is 290, so titles take 145 and controls start at 150.
        section->setSize (300, 140);
        return section;
    }
};

/** A held note rendered on the message thread in eight blocks, as the player would (no device runs here),
    so the processor has an output level to show. */
void renderHeldNote (VSTHostProcessor& processor)
{
    // Prepares for the same rate and block size as the calls below. The input is silent, so the
    // level comes from the note alone.
    processor.prepare (44100, 512);
    juce::AudioSampleBuffer in (2, 512), out (2, 512);
    in.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 120), 0);
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock (in, out, 0, 44100, midi, nullptr, nullptr);
        // The note-on belongs to the first block only. Without this it would start again in each
        // block; as no note-off follows, the note is held for 8 x 512 samples, about 93 ms.
        midi.clear();
    }
}

// What one section is expected to show. The vectors are counted differently: titles and tooltips
// by row, showTooltips by plugin list.
struct SectionRows
{
    const char* header;
    std::vector<const char*> titles;
    // One for each row from top to bottom; the last belongs to the level slider.
    std::vector<const char*> tooltips; ///< of each row's control
    // Indexed by plugin list, and read only for a list that has a button, so the guitar section
    // gives one entry for its two lists.
    std::vector<const char*> showTooltips;
};

/** The section's row titles, top to bottom. */
std::vector<juce::Label*> rowTitles (juce::Component& section)
{
    // The titles share one name, so a test picks a row by its place in this vector. expectRows
    // checks that the places match the rows from top to bottom.
    return findControls<juce::Label> (section, "rowTitle");
}

// Checks the titles first and then walks the plugin lists with their buttons and programs. It
// returns void because the ASSERT macros need that; a failed one leaves this function but not the
// calling test.
template <typename Section>
void expectRows (Section& section, const SectionRows& expected)
{
    EXPECT_EQ (sectionHeader (section).titleLabel->getText(), expected.header);
    const auto labels = rowTitles (section);
    // The loops below index both vectors by row, so a difference in size has to stop here.
    ASSERT_EQ (labels.size(), expected.titles.size()) << expected.header;
    for (int row = 0; row < (int) labels.size(); ++row)
    {
        EXPECT_EQ (labels[(size_t) row]->getText(), expected.titles[(size_t) row]);
        // Rows of 21 every 26 below the header, the label column at the margin and half the inner width
        // wide, so "Amp/Effect Program" fits; a title beside a shown "Show" button ends before it.
        const bool besideShow = findControl<juce::TextButton> (section, "show0") != nullptr &&
                                findControl<juce::TextButton> (section, "show0")->isVisible() && row == 0;
        // Beside a visible button the title is 98 wide and ends at 103, 2 px before the button at
        // 105. Row 2, for example, starts at y 26 + 52 = 78.
        EXPECT_EQ (labels[(size_t) row]->getBounds(),
                   juce::Rectangle<int> (5, 26 + 26 * row, besideShow ? 98 : 145, 21))
            << expected.header;
    }

    // Counts rows, while i counts plugin lists; the two part as soon as a list has a program row.
    // In the guitar section list 0 is row 0 with its programs on row 1, so list 1, the cabinet, is
    // row 2.
    int row = 0;
    for (size_t i = 0; i < section.getLayout().pluginRows.size(); ++i)
    {
        auto& list = requireControl<KVList> (section, "plugin" + juce::String ((int) i));
        EXPECT_EQ (list.comboBox->getTooltip(), expected.tooltips[(size_t) row]);
        EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (150, 26 + 26 * row, 140, 21)) << expected.header;
        // The button lies in the title's half of the row, from 105 to 145, so the list keeps its
        // width whether there is a button or not.
        if (auto* show = findControl<juce::TextButton> (section, "show" + juce::String ((int) i)))
        {
            EXPECT_EQ (show->getTooltip(), expected.showTooltips[i]);
            EXPECT_EQ (show->getBounds(), juce::Rectangle<int> (105, 26 + 26 * row, 40, 21));
        }
        ++row;
        // A list without programs takes a single row, and row must not advance a second time for
        // it.
        if (auto* programs = findControl<KVList> (section, "program" + juce::String ((int) i)))
        {
            EXPECT_EQ (programs->comboBox->getTooltip(), expected.tooltips[(size_t) row]);
            ++row;
        }
    }
    // The slider comes after the plugin rows, so its tooltip is the last one, however many rows
    // there are.
    EXPECT_EQ (requireControl<juce::Slider> (section, "level").getTooltip(), expected.tooltips.back());
}

// Each section lives in its own block and is destroyed before the next one is built.
TEST_F (OutputSectionsTest, EachSectionHasItsRowsTooltipsAndShowButtons)
{
    {
        auto section = makeSection<InstrumentOutputComponent>();
        expectRows (*section,
                    {"Instrument Output",
                     {"Instrument", "Instrument Program", "Gain"},
                     {"Select an instrument to use. Use the plugin manager to add additional instruments.",
                      "Select an instrument program to use", "Set output volume for the instrument mixer channel."},
                     {"Show the configuration window for this plugin."}});
        EXPECT_NE (findControl<KVMeterSlider> (*section, "meter"), nullptr);
        EXPECT_EQ (section->getTickingPeriod(), UiTick::ticks (3)); // about 100 ms, in step with the screen
    }
    {
        auto section = makeSection<EffectOutputComponent>();
        expectRows (*section, {"Guitar Output",
                               {"Amp/Effect", "Amp/Effect Program", "Cabinet / IR", "Gain"},
                               {"Select an amp simulation or effect to use. ", "Select an effect program to use",
                                "Select an impulse responses to simulate a amp cabinet and its reverberation",
                                "Set output volume for the amp/effect mixer channel."},
                               {"Show configuration window. Use the plugin manager to add additional effects."}});
        EXPECT_EQ (findControl<juce::TextButton> (*section, "show1"), nullptr) << "the cabinet has no Show button";
        EXPECT_EQ (findControl<KVList> (*section, "program1"), nullptr);
        EXPECT_EQ (section->getTickingPeriod(), UiTick::ticks (1)); // about 30 ms
    }
    {
        auto section = makeSection<MasterOutputComponent>();
        expectRows (*section, {"Reverb",
                               {"Reverb / IR", "Reverb Dry/Wet"},
                               {"Select an impulse responses to to simulate reverberation of a room. This is "
                                "applied to both guitar and instrument.",
                                "The amount of reverberation."},
                               {"Show the configuration window for this plugin."}});
        EXPECT_EQ (findControl<KVMeterSlider> (*section, "meter"), nullptr);
        // Ticking serves the meter, so a section without one does not ask for it.
        EXPECT_FALSE (section->isTicking()) << "the reverb has no meter";
        // The slider works in whole percent, while the parameter behind it runs from 0 to 1.
        EXPECT_EQ (requireControl<juce::Slider> (*section, "level").getMaximum(), 100.0);
        EXPECT_EQ (requireControl<juce::Slider> (*section, "level").getInterval(), 1.0);
    }
}

// The binding has two directions with different rules: a move by the user writes the slider's
// value divided by 100, while a change from elsewhere only moves the slider and must not be
// written back.
TEST_F (OutputSectionsTest, TheSlidersFollowTheirParameterAndOnlyTheUsersMovesWriteIt)
{
    auto instrument = makeSection<InstrumentOutputComponent>();
    auto reverb = makeSection<MasterOutputComponent>();

    // The synchronous notification runs the listeners inside this call, so the parameter can be
    // read on the next line: 40 becomes 0.4.
    requireControl<juce::Slider> (*instrument, "level").setValue (40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (controller->getInstrumentGain(), 0.4f);
    requireControl<juce::Slider> (*reverb, "level").setValue (25.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (controller->getMasterWet(), 0.25f);

    // A learned controller sets a value between the slider's steps: the slider shows it and leaves it.
    controller->applyControlValue (instrumentGainKey, 0.537f, -1);
    runPendingMessages(); // a store the slider posted would have come back by now
    // 0.537 is 53.7 percent, which the slider's step of 1 turns into 54. Writing that back would
    // change the parameter to 0.54 and lose the learned value.
    EXPECT_DOUBLE_EQ (requireControl<juce::Slider> (*instrument, "level").getValue(), 54.0);
    EXPECT_FLOAT_EQ (controller->getInstrumentGain(), 0.537f);
    EXPECT_DOUBLE_EQ (requireControl<juce::Slider> (*reverb, "level").getValue(), 25.0) << "another section's key";

    // After a patch load the sections read the controller again, without writing.
    controller->setMasterWet (0.7f);
    controller->getParameters().notifyReloaded();
    // 0.7 is shown as 70.
    EXPECT_DOUBLE_EQ (requireControl<juce::Slider> (*reverb, "level").getValue(), 70.0);
}

// The button follows the chosen processor: it is hidden when there is no editor to open. A synth's
// editor opens as a card over the main component, not in a window of its own.
TEST_F (OutputSectionsTest, ShowOpensTheGenericEditorOfASynthAndIsHiddenForProcessorsWithoutEditor)
{
    auto instrument = makeSection<InstrumentOutputComponent>();
    auto guitar = makeSection<EffectOutputComponent>();

    chooseEntry (requireControl<KVList> (*guitar, "plugin0"), "Direct");
    EXPECT_FALSE (findControl<juce::TextButton> (*guitar, "show0")->isVisible());

    chooseEntry (requireControl<KVList> (*instrument, "plugin0"), "mda JX10");
    auto* show = findControl<juce::TextButton> (*instrument, "show0");
    ASSERT_TRUE (show->isVisible());
    show->triggerClick();
    // The click is posted, so the card exists only after messages have run.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main->getOverlayCard() != nullptr; }, 5000));

    auto* card = main->getOverlayCard();
    ASSERT_NE (card, nullptr);
    auto* page = dynamic_cast<AudioProcessorEditorMode2*> (card->getContent());
    ASSERT_NE (page, nullptr);
    // The title comes from the processor now in the slot, which ties the page to the synth that
    // was just chosen.
    EXPECT_EQ (requireControl<juce::Label> (*page, "title").getText(),
               controller->getSlotProcessor (INSTRUMENT)->getName());
    // The bounds leave the exact width open, since it may depend on the editor's content; they
    // only tell the wide form apart.
    EXPECT_LE (requireControl<VSTEditorViewport> (*page, "viewport").getWidth(), 900);
    EXPECT_GT (requireControl<VSTEditorViewport> (*page, "viewport").getWidth(), 500)
        << "the output sections' editor is the wide one";
}

TEST_F (OutputSectionsTest, EveryEntryStaysSelectedOnceLoaded)
{
    // The loaded processor must be recognised as its list entry (name and identifier) for every kind.
    auto instrument = makeSection<InstrumentOutputComponent>();
    auto guitar = makeSection<EffectOutputComponent>();
    auto reverb = makeSection<MasterOutputComponent>();
    // Covers the four plugin lists of the three sections, as each fills its own slot.
    for (auto* list : {&requireControl<KVList> (*instrument, "plugin0"), &requireControl<KVList> (*guitar, "plugin0"),
                       &requireControl<KVList> (*guitar, "plugin1"), &requireControl<KVList> (*reverb, "plugin0")})
    {
        for (int i = 0; i < list->comboBox->getNumItems(); ++i)
        {
            const int id = list->comboBox->getItemId (i);
            // Ids below firstPluginId are not plugins, so there is no load to check for them.
            if (id < PluginListManager::firstPluginId)
                continue;
            // Taken before the choice, so the comparison does not depend on what loading does to
            // the list.
            const auto text = list->comboBox->getItemText (i);
            list->setSelectedId (id, true);
            // After the load the list shows the entry that matches the processor in the slot. If
            // name or identifier did not match, another text would stand here.
            EXPECT_EQ (selectedText (*list), text);
        }
    }
}

TEST_F (OutputSectionsTest, ShowOpensAHostedPluginsOwnWindow)
{
    // The plugin has to be known before the section is built and an entry is chosen from its list.
    // It is a real VST3 made for tests, so a true load and a true editor window are exercised.
    korvane::test::showPlugins (
        *controller, {korvane::test::describeRealPlugin (*controller, "VST3", korvane::test::fixtureVst3())});
    auto guitar = makeSection<EffectOutputComponent>();
    // The entry text is the plugin's name with its format in brackets.
    chooseEntry (requireControl<KVList> (*guitar, "plugin0"), "GainFixture (VST3)");
    auto* show = findControl<juce::TextButton> (*guitar, "show0");
    ASSERT_TRUE (show->isVisible());

    show->triggerClick();
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return controller->getPluginSlot (EFFECT)->getEditorWindow() != nullptr; }, 5000));

    // A hosted plugin brings its own window, so no card may appear over the main component as it
    // does for the synth.
    EXPECT_EQ (main->getOverlayCard(), nullptr);
    EXPECT_NE (controller->getPluginSlot (EFFECT)->getEditorWindow(), nullptr);
    // Closes the native window while the plugin behind it is still loaded.
    controller->closePluginWindows();
}

// The description looks like a normal entry but names a plugin that cannot be loaded, so the
// failure happens only when it is chosen.
TEST_F (OutputSectionsTest, AFailedLoadPutsUpAnErrorCard)
{
    juce::PluginDescription unavailable;
    unavailable.name = "Far Amp";
    unavailable.pluginFormatName = "AudioUnit";
    unavailable.fileOrIdentifier = "AudioUnit:Effects/aufx,fara,brev";
    korvane::test::showPlugins (*controller, {unavailable});
    auto guitar = makeSection<EffectOutputComponent>();

    // The list shortens the format name AudioUnit to AU.
    chooseEntry (requireControl<KVList> (*guitar, "plugin0"), "Far Amp (AU)");

    // The assert protects the access to the card below. The slot must stay empty after the
    // failure, and the list must go back to None so that it does not name a plugin that is not
    // there.
    ASSERT_NE (main->getMessageCard(), nullptr);
    EXPECT_EQ (requireControl<juce::Label> (*main->getMessageCard(), "cardTitle").getText(), "Error");
    EXPECT_EQ (controller->getSlotProcessor (EFFECT), nullptr);
    EXPECT_EQ (selectedText (requireControl<KVList> (*guitar, "plugin0")), "None");
}

TEST_F (OutputSectionsTest, TheMeterShowsTheSlotsLevelTimesTheGainAndFreezesWhenTheSlotEmpties)
{
    auto instrument = makeSection<InstrumentOutputComponent>();
    chooseEntry (requireControl<KVList> (*instrument, "plugin0"), "mda JX10");
    auto processor = controller->getSlotProcessor (INSTRUMENT);
    ASSERT_NE (processor, nullptr);
    controller->setInstrumentGain (0.5f);

    renderHeldNote (*processor);
    // A silent processor would make the meter checks pass at zero, so a real level is required
    // first.
    ASSERT_GT (processor->getOutputLevel(), 0.05f);

    // Called by hand, so the test depends neither on a running timer nor on timing.
    instrument->timerCallback();
    auto* meter = &requireControl<KVMeterSlider> (*instrument, "meter");
    // The meter shows level times gain, at most 1: with a level of 0.3 and the gain of 0.5 it
    // shows 0.15. No block is rendered between the callback and this line, so both use the same
    // level.
    EXPECT_NEAR (meter->getLevel(), juce::jmin (1.0f, processor->getOutputLevel() * 0.5f), 1.0e-6f);

    const auto frozen = meter->getLevel();
    chooseEntry (requireControl<KVList> (*instrument, "plugin0"), "None");
    instrument->timerCallback();
    // With an empty slot there is no level to read; the callback must cope with that and leave the
    // meter at its last value instead of setting it to zero.
    EXPECT_EQ (meter->getLevel(), frozen);
}

TEST_F (OutputSectionsTest, UnderTheMainScreenTheMeterFollowsTheLevelFromTheScreensTick)
{
    auto instrument = makeSection<InstrumentOutputComponent>();
    // Makes the section a child of the main component without showing it. The unique_ptr remains
    // the owner.
    main->addChildComponent (*instrument);
    chooseEntry (requireControl<KVList> (*instrument, "plugin0"), "mda JX10");
    auto processor = controller->getSlotProcessor (INSTRUMENT);
    ASSERT_NE (processor, nullptr);
    // Hands the timing to the main component's tick; the test then plays that tick itself by
    // calling timerCallback.
    main->alignTimersWithTick();
    main->timerCallback();
    EXPECT_FALSE (instrument->isTimerRunning()) << "the screen's tick runs the meter";
    auto* meter = &requireControl<KVMeterSlider> (*instrument, "meter");
    const auto silent = meter->getLevel();

    renderHeldNote (*processor);
    ASSERT_GT (processor->getOutputLevel(), 0.05f);
    // The section updates once in three ticks, so three calls in a row are sure to include one
    // update, wherever in the period they start.
    for (int tick = 0; tick < 3; ++tick) // the meter's period: three ticks
        main->timerCallback();
    EXPECT_GT (meter->getLevel(), silent);
    main->removeChildComponent (instrument.get());
}

// Each page is registered with a target, the title of a row, and an anchor, a control found by
// name. Target and anchor may be on different rows: the instruments page starts at title 0 and is
// anchored at the program list below it.
TEST_F (OutputSectionsTest, HelpPagesAreRegisteredOnTheirRowsAndTheHeaderOpensTheSectionsPages)
{
    auto& registry = HelpRegistry::getInstance();
    auto instrument = makeSection<InstrumentOutputComponent>();
    auto guitar = makeSection<EffectOutputComponent>();
    auto reverb = makeSection<MasterOutputComponent>();

    const struct
    {
        HelpPageId pageId;
        juce::Component* target;
        // Compared with the component's name, which tells controls of different rows apart.
        const char* anchor;
    } rows[] = {
        {instrumentGainHelp, rowTitles (*instrument)[2], "Gain"},
        {instrumentsHelp, rowTitles (*instrument)[0], "Instrument Program"},
        {effectGainHelp, rowTitles (*guitar)[3], "Gain"},
        {effectsHelp, rowTitles (*guitar)[0], "Amp/Effect Program"},
        {cabinetHelp, rowTitles (*guitar)[2], "Cabinet / IR"},
        {masterReverbHelp, rowTitles (*reverb)[0], "Reverb Dry/Wet"},
    };
    for (const auto& row : rows)
    {
        const auto* registration = registry.find (row.pageId);
        ASSERT_NE (registration, nullptr) << row.pageId;
        EXPECT_EQ (registration->target.getComponent(), row.target) << row.pageId;
        // The registration's links can be empty when their component is gone, so the anchor is
        // checked before its name is read.
        ASSERT_NE (registration->anchor.getComponent(), nullptr) << row.pageId;
        EXPECT_EQ (registration->anchor->getName(), row.anchor) << row.pageId; // controls bear their row's name
    }

    instrument->headerButtonClicked();
    guitar->headerButtonClicked();
    reverb->headerButtonClicked();
    const std::vector<std::vector<HelpPageId>> shown{
        {instrumentGainHelp, instrumentsHelp}, {effectGainHelp, effectsHelp}, {effectGainHelp, effectsHelp}};
    // The registry keeps the requests in the order of the clicks, one entry per header, counted
    // from the reset in the fixture's constructor.
    EXPECT_EQ (registry.getShownRequests(), shown);
}

} // namespace
