// The generic parameter editor: how groups flow into rows, the widget of each parameter kind, values
// going both ways between widgets and the processor, and the page around it with the program list.
#include "app/controller/KnownPluginLists.h"
#include "app/controller/OrderedPlugins.h"
#include "engine/files/UserFolderChildren.h"
#include "engine/player/PluginSlot.h"
#include "engine/plugins/ProcessorFactory.h"
#include "engine/plugins/scripting/LuaMidiProcessor.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "support/TemporaryFolder.h"
#include "support/app/ControllerFixture.h"
#include "support/engine/TestPluginInstances.h"
#include "support/pages/MainComponentFixture.h"
#include "support/pages/SlotTesting.h"
#include "support/ui/ComponentTesting.h"
#include "support/ui/TestArchives.h"
#include "ui/lookandfeel/KVLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::chooseEntry;
using korvane::test::ControllerTest;
using korvane::test::TemporaryFolder;

/** The viewport's sections, one per parameter group, in the groups' order. */
std::vector<ParameterSection*> sectionsOf (VSTEditorViewport& viewport)
{
    return findControls<ParameterSection> (viewport, "parameterSection");
}

/** A processor made of a table: groups of parameter indices and, per parameter, its kind, name and
    range. It counts what is written into it. */
struct TableProcessor : Parameterized
{
    // Tests fill this as an aggregate in field order, so {type} sets only the kind and {type,
    // "Tone"} the kind and the name, while the rest keep their defaults. Moving type or name away
    // from the front would break those initialisers.
    struct Parameter
    {
        int type = numericParameter;
        juce::String name = "Level";
        double min = 0.0, max = 1.0, step = 0.05;
        double value = 0.5;
        juce::String text = {};
    };

    // Each inner vector holds indices into parameters. The accessors below index without a check,
    // so an index put in here needs an entry there.
    std::vector<std::vector<int>> groups;
    std::vector<Parameter> parameters;
    // Counts calls of setParameterValue, not changes of value. A test that assigns
    // parameters[i].value directly plays the processor changing by itself and leaves this count
    // alone.
    int valueWrites = 0;
    juce::StringArray textWrites;

    /** count groups of one parameter each, all of kind type. */
    static juce::ReferenceCountedObjectPtr<TableProcessor> ofGroups (int count, int type)
    {
        auto processor = juce::ReferenceCountedObjectPtr<TableProcessor> (new TableProcessor());
        for (int i = 0; i < count; ++i)
        {
            // Group i holds just parameter i, so in a viewport over such a processor section i has
            // one widget, and that widget belongs to parameter i.
            processor->groups.push_back ({i});
            processor->parameters.push_back ({type});
        }
        return processor;
    }

    bool getParameterGroup (int index, std::vector<int>& out) override
    {
        // False means that there is no such group, which is how this class tells where its groups
        // end. An empty group still returns true and adds nothing to out, so it is not taken for
        // the end.
        if (! juce::isPositiveAndBelow (index, (int) groups.size()))
            return false;
        // The indices are appended and out is not cleared first, so a caller that reuses its
        // vector keeps the indices of the group before.
        out.insert (out.end(), groups[(size_t) index].begin(), groups[(size_t) index].end());
        return true;
    }
    int getParameterType (int i) override { return parameters[(size_t) i].type; }
    juce::String getParameterName (int i) override { return parameters[(size_t) i].name; }
    void getParameterRange (int i, double& min, double& max, double& step) override
    {
        min = parameters[(size_t) i].min;
        max = parameters[(size_t) i].max;
        step = parameters[(size_t) i].step;
    }
    double getParameterValue (int i) override { return parameters[(size_t) i].value; }
    void setParameterValue (int i, double v) override
    {
        ++valueWrites;
        parameters[(size_t) i].value = v;
    }
    juce::String getParameterText (int i) override
    {
        const auto& p = parameters[(size_t) i];
        // Numeric parameters make their text from the value with three decimals, so 0.5 reads
        // "0.500" and 0.25 reads "0.250". The other kinds return the stored text, which
        // setParameterText replaces.
        return p.type == numericParameter ? juce::String (p.value, 3) : p.text;
    }
    void setParameterText (int i, const juce::String& text) override
    {
        // Every call is recorded, even one that repeats the text already held, so the list shows
        // whether a widget wrote at all and not only what it wrote last.
        textWrites.add (text);
        parameters[(size_t) i].text = text;
    }
};

class GenericEditorTest : public ControllerTest
{
protected:
    // As a fixture member the archive outlives the viewports and pages that the test bodies create
    // as locals and that are given its raw pointer.
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
};

//==============================================================================
struct FlowCase
{
    const char* name;
    std::vector<int> groupSizes; ///< widgets per group
    int type;
    int maximumWidth;
    // Entry k belongs to section k, except in the case of twenty sections, where the entries
    // belong to sections 0, 1, 7, 8 and 16.
    std::vector<juce::Point<int>> positions; ///< of the first sections
    juce::Point<int> size;
};

TEST_F (GenericEditorTest, GroupsFlowIntoRowsNoWiderThanTheMaximum)
{
    const std::vector<int> twenty (20, 1);
    // A section is as wide as its widgets, 100 for a knob and 300 for a text, and takes 10 more to
    // the right and below its 94 px height. Eight knobs fill 8 * 110 = 880 of 900 and a ninth
    // would pass it, so twenty make rows of 8, 8 and 4, with a height of 3 * 104 = 312. Two texts
    // need 620, so at 500 each stands alone. Ten knobs in one group make 1010: a group is never
    // split, and being first it stays at the top without an empty row above it.
    const FlowCase cases[] = {
        {"twenty knobs at 900",
         twenty,
         Parameterized::numericParameter,
         900,
         {{0, 0}, {110, 0}, {770, 0}, {0, 104}, {0, 208}},
         {880, 312}},
        {"three texts at 500", {1, 1, 1}, Parameterized::textParameter, 500, {{0, 0}, {0, 104}, {0, 208}}, {310, 312}},
        {"a first group wider than the maximum",
         {10, 1},
         Parameterized::numericParameter,
         900,
         {{0, 0}, {0, 104}},
         {1010, 208}},
        // An empty group is a 0 x 0 box: the row after it still starts below the tallest box.
        {"an empty group before a new row",
         {1, 0, 3},
         Parameterized::textParameter,
         350,
         {{0, 0}, {310, 0}, {0, 104}},
         {910, 208}},
        {"no groups", {}, Parameterized::numericParameter, 900, {}, {0, 0}},
    };

    for (const auto& c : cases)
    {
        auto processor = juce::ReferenceCountedObjectPtr<TableProcessor> (new TableProcessor());
        for (int size : c.groupSizes)
        {
            std::vector<int> group;
            for (int k = 0; k < size; ++k)
            {
                // Parameters are numbered straight through all groups, so the sizes {1, 0, 3} give
                // the groups {0}, {} and {1, 2, 3}.
                group.push_back ((int) processor->parameters.size());
                processor->parameters.push_back ({c.type});
            }
            processor->groups.push_back (group);
        }

        VSTEditorViewport viewport (archive.get(), processor, c.maximumWidth);

        const auto sections = sectionsOf (viewport);
        // The checks below index into sections, so a wrong count has to end the test here.
        ASSERT_EQ (sections.size(), c.groupSizes.size()) << c.name;
        // For twenty sections these are the first two, the last of row one (7 * 110 = 770) and the
        // first of rows two and three. In the other cases the vector holds only zeros, and the
        // loop uses k itself as the index.
        const std::vector<size_t> checked =
            sections.size() == 20 ? std::vector<size_t>{0, 1, 7, 8, 16} : std::vector<size_t> (c.positions.size());
        for (size_t k = 0; k < c.positions.size(); ++k)
        {
            const auto index = sections.size() == 20 ? checked[k] : k;
            EXPECT_EQ (sections[index]->getPosition(), c.positions[k]) << c.name << ", section " << index;
        }
        EXPECT_EQ (juce::Point<int> (viewport.getWidth(), viewport.getHeight()), c.size) << c.name;
    }
}

TEST_F (GenericEditorTest, AKnobWhoseNameIsLongerThanItsBoxWidensToShowTheNameWhole)
{
    auto processor = juce::ReferenceCountedObjectPtr<TableProcessor> (new TableProcessor());
    // Both knobs share one group, so they stand side by side in one section and the second has to
    // move right when the first grows.
    processor->groups = {{0, 1}};
    processor->parameters = {{Parameterized::numericParameter, "Velocity_to_Hardness_of_the_Hammers"},
                             {Parameterized::numericParameter, "Tone"}};
    VSTEditorViewport viewport (archive.get(), processor, 900);
    const auto& widgets = sectionsOf (viewport)[0]->getWidgets();
    ASSERT_EQ (widgets.size(), 2u);
    auto* wide = dynamic_cast<ParameterSlider*> (widgets[0].get());
    ASSERT_NE (wide, nullptr);
    const auto& label = *wide->nameLabel;
    // The name is measured in the label's typeface but with the label's full height as the font
    // height, and not with the height that the label's own font reports.
    const juce::Font drawn (label.getFont().getTypefaceName(), (float) label.getHeight(), juce::Font::plain);
    EXPECT_GT (wide->getWidth(), 100);
    EXPECT_LE (drawn.getStringWidthFloat (label.getText()),
               (float) (label.getWidth() - label.getBorderSize().getLeftAndRight()));
    // The knob stays in the middle of the widened box. In a plain box of 100 it lies at 25 with a
    // width of 50, so its centre is at 50, half the width.
    EXPECT_EQ (wide->slider->getBounds().getCentreX(), wide->getWidth() / 2);
    // The next knob follows it; a short name keeps the box at 100.
    EXPECT_EQ (widgets[1]->getX(), wide->getRight());
    EXPECT_EQ (widgets[1]->getWidth(), 100);
}

TEST_F (GenericEditorTest, EachKindGetsItsWidgetWithItsBoundsAndColours)
{
    auto processor = juce::ReferenceCountedObjectPtr<TableProcessor> (new TableProcessor());
    processor->groups = {{0, 1, 2}};
    processor->parameters = {{Parameterized::numericParameter, "Env_Amount"},
                             {Parameterized::textParameter, "Notes"},
                             {Parameterized::fileParameter, "Sample_File"}};
    processor->parameters[1].text = "Plays every note twice";

    VSTEditorViewport viewport (archive.get(), processor, 900);
    const auto& widgets = sectionsOf (viewport)[0]->getWidgets();
    ASSERT_EQ (widgets.size(), 3u);
    auto* knob = dynamic_cast<ParameterSlider*> (widgets[0].get());
    auto* text = dynamic_cast<ParameterTextLabel*> (widgets[1].get());
    auto* file = dynamic_cast<ParameterFileBrowser*> (widgets[2].get());
    ASSERT_TRUE (knob != nullptr && text != nullptr && file != nullptr);

    const juce::Colour grey (85, 85, 85);
    // Bounds are relative to each component's parent: the three widgets to their section, the
    // labels, slider, editor and list to their widget. The widgets follow each other without a
    // gap, at 0, 100 and 100 + 300 = 400, which makes the section 700 wide. Its height is 6 + 82 +
    // 6 = 94.
    const struct
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    } rows[] = {
        {knob, {0, 6, 100, 82}},
        {knob->valueLabel.get(), {0, 0, 100, 12}},
        {knob->slider.get(), {25, 17, 50, 50}},
        {knob->nameLabel.get(), {0, 67, 100, 15}},
        {text, {100, 6, 300, 82}},
        {file, {400, 6, 300, 82}},
        {file->pathEditor.get(), {12, 8, 276, 24}},
        {file->folderList.get(), {12, 38, 276, 24}},
        {file->nameLabel.get(), {0, 67, 300, 15}},
        {sectionsOf (viewport)[0], {0, 0, 700, 94}},
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.component->getName();

    // Underscores in a parameter's name are shown as spaces. Only the label changes, the processor
    // still reports "Env_Amount".
    EXPECT_EQ (knob->nameLabel->getText(), "Env Amount");
    EXPECT_EQ (file->nameLabel->getText(), "Sample File");
    EXPECT_EQ (knob->valueLabel->getText(), "0.500");
    for (auto* label : {knob->nameLabel.get(), knob->valueLabel.get(), file->nameLabel.get()})
        EXPECT_EQ (label->findColour (juce::Label::textColourId), grey);
    EXPECT_EQ (knob->slider->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (166, 65, 101));
    EXPECT_EQ (knob->slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The box is light grey with rounded corners; the text widget draws its text in black.
    viewport.setBounds (viewport.getBounds());
    const auto image = snapshot (viewport);
    // The point lies in the 6 px strip above the text widget, on the section's own face. Its alpha
    // is set to 255 first so that only the colour is compared, however opaque the face is drawn.
    EXPECT_EQ (image.getPixelAt (350, 3).withAlpha ((juce::uint8) 255), juce::Colour (236, 236, 236));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    bool blackText = false;
    // The scan covers the text widget, which spans 100 to 400 by 6 to 88, less 12 px on each side.
    // The limit of 0.2 keeps the grey of the labels from counting as black, since 85 / 255 is
    // about 0.33.
    for (int x = 112; x < 388 && ! blackText; ++x)
        for (int y = 18; y < 76 && ! blackText; ++y)
            blackText = image.getPixelAt (x, y).getBrightness() < 0.2f;
    EXPECT_TRUE (blackText);
}

TEST_F (GenericEditorTest, AHostedPluginsValuesShowTheirUnitAndItsTwoStateParametersAreSwitches)
{
    // Each call builds a fresh instance with the same three parameters, so whatever differs
    // between the two viewports below comes from the kind alone.
    const auto makeProcessor = [] (int kind)
    {
        auto instance = std::make_unique<korvane::test::TestInstance> (2, 2, 0.0f);
        instance->addTestParameter ("Lowpass", 0.5f, "Hz");
        instance->addTestParameter ("Drive", 0.5f, " ");
        instance->addTestParameter ("Bypass", 0.0f, {}, true);
        return VSTHostProcessor::create (std::move (instance), kind);
    };
    const auto processor = makeProcessor (VSTHostProcessor::hostedPluginKind);
    VSTEditorViewport viewport (archive.get(), processor, 900);
    auto sections = sectionsOf (viewport);
    ASSERT_EQ (sections.size(), 3u);
    // Each parameter of this processor has a section of its own, so widget i is the first widget
    // of section i. The section keeps ownership, the pointer is only borrowed.
    const auto widget = [&sections] (size_t i) { return sections[i]->getWidgets()[0].get(); };

    auto* lowpass = dynamic_cast<ParameterSlider*> (widget (0));
    auto* drive = dynamic_cast<ParameterSlider*> (widget (1));
    ASSERT_TRUE (lowpass != nullptr && drive != nullptr);
    EXPECT_EQ (lowpass->valueLabel->getText(), processor->getParameterText (0) + " Hz");
    EXPECT_EQ (drive->valueLabel->getText(), processor->getParameterText (1)) << "a blank unit adds nothing";

    auto* bypass = dynamic_cast<ParameterSwitch*> (widget (2));
    ASSERT_NE (bypass, nullptr) << "a two-state parameter is a switch";
    EXPECT_EQ (bypass->getBounds(), juce::Rectangle<int> (0, 6, 100, 82)) << "in a knob's place and size";
    EXPECT_EQ (bypass->nameLabel->getText(), "Bypass");
    EXPECT_FALSE (bypass->button->getToggleState());
    // JUCE delivers triggerClick through the message queue, so nothing has reached the processor
    // until the pending messages have run.
    bypass->button->triggerClick();
    runPendingMessages();
    EXPECT_DOUBLE_EQ (processor->getParameterValue (2), 1.0);
    EXPECT_EQ (bypass->button->getButtonText(), "On");
    // This change comes from the processor's side. The switch and its caption are brought up to
    // date by updateAllWidgets, which reads the value back.
    processor->setParameterValue (2, 0.0);
    viewport.updateAllWidgets();
    EXPECT_FALSE (bypass->button->getToggleState());
    EXPECT_EQ (bypass->button->getButtonText(), "Off");

    // A built-in processor's texts and knobs stay as they are.
    const auto builtIn = makeProcessor (VSTHostProcessor::builtInEffectKind);
    VSTEditorViewport builtInViewport (archive.get(), builtIn, 900);
    auto builtInSections = sectionsOf (builtInViewport);
    ASSERT_EQ (builtInSections.size(), 3u);
    auto* builtInLowpass = dynamic_cast<ParameterSlider*> (builtInSections[0]->getWidgets()[0].get());
    ASSERT_NE (builtInLowpass, nullptr);
    EXPECT_EQ (builtInLowpass->valueLabel->getText(), builtIn->getParameterText (0));
    // Parameter 2 is the same two-state "Bypass" that became a switch above. For a built-in effect
    // it stays a knob, so the flag alone does not decide the widget.
    EXPECT_NE (dynamic_cast<ParameterSlider*> (builtInSections[2]->getWidgets()[0].get()), nullptr);
}

TEST_F (GenericEditorTest, AKnobWritesWhatTheUserTurnsButShowingAValueNeverWritesIt)
{
    auto processor = TableProcessor::ofGroups (1, Parameterized::numericParameter);
    // The nearest step is 0.55. A knob that wrote back what it shows would turn 0.537 into 0.55,
    // which both the write count and the value check would catch.
    processor->parameters[0].value = 0.537; // off the knob's 0.05 steps
    VSTEditorViewport viewport (archive.get(), processor, 900);
    auto* knob = dynamic_cast<ParameterSlider*> (sectionsOf (viewport)[0]->getWidgets()[0].get());
    ASSERT_NE (knob, nullptr);

    viewport.updateAllWidgets();
    EXPECT_EQ (processor->valueWrites, 0);
    EXPECT_DOUBLE_EQ (processor->parameters[0].value, 0.537);

    // The synchronous notification calls the slider's listeners before setValue returns, so the
    // processor and the label can be checked without running the message loop.
    knob->slider->setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (processor->valueWrites, 1);
    EXPECT_DOUBLE_EQ (processor->parameters[0].value, 0.8);
    EXPECT_EQ (knob->valueLabel->getText(), "0.800");

    // Assigned past setParameterValue on purpose: the count of 1 expected at the end is still the
    // one from the turn to 0.8, so showing 0.25 has added no write.
    processor->parameters[0].value = 0.25;
    viewport.updateAllWidgets();
    EXPECT_DOUBLE_EQ (knob->slider->getValue(), 0.25);
    EXPECT_EQ (knob->valueLabel->getText(), "0.250");
    EXPECT_EQ (processor->valueWrites, 1);
}

TEST_F (GenericEditorTest, AParameterWithAnEmptyRangeGetsAKnobThatCannotTurn)
{
    auto processor = TableProcessor::ofGroups (2, Parameterized::numericParameter);
    // Two ranges without room to turn: parameter 0 has its minimum and maximum both at 3,
    // parameter 1 runs backwards from 5 to 1.
    processor->parameters[0].min = processor->parameters[0].max = 3.0;
    processor->parameters[1].min = 5.0;
    processor->parameters[1].max = 1.0;
    VSTEditorViewport viewport (archive.get(), processor, 900);

    for (int g = 0; g < 2; ++g)
    {
        auto* knob = dynamic_cast<ParameterSlider*> (sectionsOf (viewport)[(size_t) g]->getWidgets()[0].get());
        ASSERT_NE (knob, nullptr);
        EXPECT_GT (knob->slider->getMaximum(), knob->slider->getMinimum());
        EXPECT_FALSE (knob->slider->isEnabled());
    }
}

TEST_F (GenericEditorTest, AnEmptyFileWidgetSaysWhatItsFieldsAreFor)
{
    auto processor = TableProcessor::ofGroups (1, Parameterized::fileParameter);
    VSTEditorViewport viewport (archive.get(), processor, 900);
    auto* file = dynamic_cast<ParameterFileBrowser*> (sectionsOf (viewport)[0]->getWidgets()[0].get());
    ASSERT_NE (file, nullptr);
    EXPECT_TRUE (file->pathEditor->getText().isEmpty());
    EXPECT_TRUE (file->pathEditor->getTextToShowWhenEmpty().isNotEmpty());
    // With an empty path there is no folder to list, so the box has no entries and shows its hint
    // instead.
    EXPECT_EQ (file->folderList->comboBox->getNumItems(), 0);
    EXPECT_TRUE (file->folderList->comboBox->getTextWhenNothingSelected().isNotEmpty());
    // Drawn, not only set: the box shows more than its empty face.
    auto& box = *file->folderList->comboBox;
    // The same box is drawn twice in the same state except for its hint, so any pixel that differs
    // belongs to the hint's text and not to the frame or the arrow.
    const auto withText = snapshot (box);
    box.setTextWhenNothingSelected ({});
    const auto without = snapshot (box);
    bool differs = false;
    for (int y = 0; y < withText.getHeight() && ! differs; ++y)
        for (int x = 0; x < withText.getWidth() && ! differs; ++x)
            differs = withText.getPixelAt (x, y) != without.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}

TEST_F (GenericEditorTest, AFileWidgetHandsOnEveryTextAndListsTheFolderOfAnAbsolutePath)
{
    TemporaryFolder folder{"korvane-file-widget"};
    const auto root = folder.getFile();
    // The folder itself has three entries: drums.wav, .hidden and kits. The file inside kits is
    // not one of them and shows up only once kits is the folder listed.
    root.getChildFile ("drums.wav").create();
    root.getChildFile (".hidden").create();
    root.getChildFile ("kits").createDirectory();
    root.getChildFile ("kits/snare.wav").create();

    auto processor = TableProcessor::ofGroups (1, Parameterized::fileParameter);
    // Set directly and before the viewport exists, so the widget finds the path when it is built
    // and textWrites starts empty.
    processor->parameters[0].text = root.getChildFile ("drums.wav").getFullPathName();
    VSTEditorViewport viewport (archive.get(), processor, 900);
    auto* file = dynamic_cast<ParameterFileBrowser*> (sectionsOf (viewport)[0]->getWidgets()[0].get());
    ASSERT_NE (file, nullptr);
    auto& list = *file->folderList;
    // The editor tells its listeners on the next turn of the message loop, as when the user types.
    const auto type = [&] (const juce::String& text)
    {
        file->pathEditor->setText (text, true);
        runPendingMessages();
    };
    const auto choose = [&] (const juce::String& entry)
    {
        chooseEntry (list, entry);
        runPendingMessages();
    };

    // Showing the path lists its folder (hidden entries too) and selects it, and writes nothing.
    EXPECT_TRUE (processor->textWrites.isEmpty());
    EXPECT_EQ (list.comboBox->getNumItems(), 3);
    EXPECT_EQ (list.comboBox->getText(), "drums.wav");

    // Typing: every text goes to the processor; a relative text leaves the list alone.
    type ("dr");
    EXPECT_EQ (processor->textWrites.joinIntoString ("|"), "dr");
    EXPECT_EQ (list.comboBox->getNumItems(), 3);

    // The same folder is not read again; another folder is.
    root.getChildFile ("late.wav").create();
    type (root.getFullPathName() + "/drums.wav");
    EXPECT_EQ (list.comboBox->getNumItems(), 3);
    // The path names a folder, so its own contents are listed and not those of its parent: the one
    // entry is snare.wav.
    type (root.getChildFile ("kits").getFullPathName());
    EXPECT_EQ (list.comboBox->getNumItems(), 1);

    // An absolute path to nothing empties the list; the text still goes to the processor.
    type ("/no/such/place");
    EXPECT_EQ (list.comboBox->getNumItems(), 0);
    EXPECT_EQ (processor->parameters[0].text, "/no/such/place");

    // Choosing an entry: a child of a folder, or a sibling of a file.
    type (root.getFullPathName());
    // The path is the folder itself at this point, so the entry is joined to it as a child.
    choose ("drums.wav");
    EXPECT_EQ (processor->parameters[0].text, root.getChildFile ("drums.wav").getFullPathName());
    // The path now names the file drums.wav, so the entry is taken as its sibling. The result is
    // kits in the same folder and not a path that runs on below drums.wav.
    choose ("kits");
    EXPECT_EQ (processor->parameters[0].text, root.getChildFile ("kits").getFullPathName());
    EXPECT_EQ (list.comboBox->getItemText (0), "snare.wav") << "the list shows inside kits now";

    // An entry that is neither inside nor beside the path changes nothing.
    const auto before = processor->textWrites.size();
    // The entry is added to the list only and no such file exists. The current path is the kits
    // folder, so the name is found neither inside it nor next to it.
    list.addItem ("elsewhere.wav", 99);
    list.setSelectedId (99, true);
    EXPECT_EQ (processor->textWrites.size(), before);
}

//==============================================================================
TEST_F (GenericEditorTest, TheSynthPageShowsNameDescriptionProgramsAndRefreshesOnAProgramChange)
{
    auto controller = makeController (guitarEdition, archive.get());
    juce::String error;
    // The instrument is taken by its position in the list, so a change to the order of the
    // built-in instruments changes which processor this test runs on.
    const auto jx10 = controller->getPluginList (KorvaneInterface::instrumentPlugins).getTypes()[2];
    auto processor = createProcessor (*controller->getEngine(), jx10, error);
    ASSERT_NE (processor, nullptr) << error;
    {
        AudioProcessorEditorMode2 page (nullptr, *controller, processor, 900);

        EXPECT_EQ (page.getName(), processor->getName());
        EXPECT_EQ (requireControl<juce::Label> (page, "title").getText(), processor->getName());
        auto& viewport = requireControl<VSTEditorViewport> (page, "viewport");
        EXPECT_EQ (page.getWidth(), juce::jmax (viewport.getWidth() + 30, 340));
        // The fixed part is what stands around the knobs. Without a description they start at y 80
        // and 25 px follow them, which makes 105. The description box is 35 high and moves the
        // start to 115, and 115 + 25 = 140 = 105 + 35. The width adds 20 px on the left and 10 on
        // the right, but never falls below 340.
        EXPECT_EQ (page.getHeight(), viewport.getHeight() + 105 +
                                         (findControl<juce::TextEditor> (page, "description") != nullptr ? 35 : 0));
        EXPECT_LE (viewport.getWidth(), 900);
        page.resized();
        // The area is converted into page coordinates, because the viewport's own bounds are
        // relative to its parent, which need not be the page.
        const auto knobs = page.getLocalArea (&viewport, viewport.getLocalBounds());
        EXPECT_LE (knobs.getBottom(), page.getHeight()) << "the last row of knobs is cut";
        EXPECT_EQ (requireControl<juce::Label> (page, "title").getBounds(), juce::Rectangle<int> (10, 10, 330, 50));
        if (auto* description = findControl<juce::TextEditor> (page, "description"))
        {
            EXPECT_EQ (description->getText(), processor->getDescription());
            EXPECT_EQ (description->getBounds(), juce::Rectangle<int> (10, 60, page.getWidth() - 20, 35));
            EXPECT_EQ (knobs.getPosition(), juce::Point<int> (20, 115));
        }
        else
        {
            EXPECT_TRUE (processor->getDescription().isEmpty());
            EXPECT_EQ (knobs.getPosition(), juce::Point<int> (20, 80));
        }

        auto* programs = findControl<KVList> (page, "programs");
        ASSERT_NE (programs, nullptr);
        EXPECT_EQ (programs->comboBox->getNumItems(), processor->getNumPrograms());
        EXPECT_EQ (programs->getBounds(), juce::Rectangle<int> (page.getWidth() - 220, 15, 160, 24));

        // List ids are the program index plus one, as JUCE combo boxes keep 0 for "nothing
        // selected", so id 3 is program 2. No messages are run before the checks, so both the
        // program and the knobs have to follow within this call.
        programs->setSelectedId (3, true);
        EXPECT_EQ (processor->getCurrentProgram(), 2);
        for (auto& section : sectionsOf (viewport))
            for (auto& widget : section->getWidgets())
            {
                if (auto* knob = dynamic_cast<ParameterSlider*> (widget.get()))
                {
                    // The tolerance is a little more than half of a 0.05 step, so a knob that
                    // rounds the program's value to such a step still passes, while one left on
                    // the old program's value by more than that fails.
                    EXPECT_NEAR (knob->slider->getValue(), processor->getParameterValue (knob->getParameterIndex()),
                                 0.026)
                        << processor->getParameterName (knob->getParameterIndex());
                }
            }
    }
    // Checked after the inner block has destroyed the page, since the line looked for is about its
    // closing.
    EXPECT_TRUE (controller->getLogFile().loadFileAsString().contains ("Close AudioProcessorEditor Mode"));
}

TEST_F (GenericEditorTest, OneProgramGivesNoListAndNoGroupsTheSmallestPage)
{
    auto controller = makeController (guitarEdition, archive.get());
    auto instance = std::make_unique<korvane::test::TestInstance> (2, 2, 0.0f);
    instance->programs = {"Only"};
    auto processor = VSTHostProcessor::create (std::move (instance), VSTHostProcessor::builtInEffectKind);

    AudioProcessorEditorMode2 page (nullptr, *controller, processor, 900);

    EXPECT_EQ (findControl<KVList> (page, "programs"), nullptr);
    EXPECT_EQ (findControl<juce::TextEditor> (page, "description"), nullptr);
    // With no parameters the knob viewport is 0 x 0, so only the fixed parts are left: jmax (0 +
    // 30, 340) wide and 0 + 105 high.
    EXPECT_EQ (page.getWidth(), 340);
    EXPECT_EQ (page.getHeight(), 105);
}

TEST_F (GenericEditorTest, TwoProgramsGiveAListOfBoth)
{
    auto controller = makeController (guitarEdition, archive.get());
    auto instance = std::make_unique<korvane::test::TestInstance> (2, 2, 0.0f);
    // Taken before the move below empties instance. The test reads the plugin's own program number
    // through it, and it is valid only while processor keeps the instance.
    auto* raw = instance.get();
    auto processor = VSTHostProcessor::create (std::move (instance), VSTHostProcessor::builtInEffectKind);

    AudioProcessorEditorMode2 page (nullptr, *controller, processor, 900);

    auto* programs = findControl<KVList> (page, "programs");
    ASSERT_NE (programs, nullptr);
    EXPECT_EQ (programs->comboBox->getItemId (0), 1);
    EXPECT_EQ (programs->comboBox->getItemText (1), "Second");
    EXPECT_EQ (programs->comboBox->getItemId (1), 2);
    programs->setSelectedId (2, true);
    EXPECT_EQ (raw->program, 1);
}

//==============================================================================
struct EditorCardTest : korvane::test::MainComponentTest
{
};

TEST_F (EditorCardTest, APageTallerThanTheWindowScrollsItsKnobsAndEscapeClosesItsCard)
{
    makeMain();
    auto instance = std::make_unique<korvane::test::TestInstance> (2, 2, 0.0f);
    // A hosted plugin's parameters get a section each, eight to a row at 900. Sixty make seven
    // full rows and one of four, 8 * 104 = 832 px of knobs, which is more than even the 800 px
    // window used below.
    for (int i = 0; i < 60; ++i)
        instance->addTestParameter ("Knob " + juce::String (i), 0.5f);
    auto processor = VSTHostProcessor::create (std::move (instance), VSTHostProcessor::hostedPluginKind);
    controller->getPluginSlot (INSTRUMENT)->setProcessor (processor, 12);
    ASSERT_TRUE (showSlotEditor (main.get(), *controller, INSTRUMENT, 900));

    auto* card = main->getOverlayCard();
    ASSERT_NE (card, nullptr);
    // The page belongs to the card's content. The page, the scroller and checkFits, which uses
    // both, are therefore for use only while the card is open, before Escape closes it.
    auto& page = *dynamic_cast<AudioProcessorEditorMode2*> (card->getContent());
    auto& scroller = requireControl<juce::Viewport> (page, "scroller");
    const auto checkFits = [&]
    {
        EXPECT_TRUE (main->getLocalBounds().contains (card->getBounds())) << card->getBounds().toString();
        // Button and title are converted into the main component's coordinates, because bounds
        // inside the card say nothing about whether they are still on the window.
        const auto close = main->getLocalArea (card, requireControl<juce::Button> (*card, "cardFirst").getBounds());
        EXPECT_TRUE (main->getLocalBounds().contains (close)) << "the close button is reachable";
        EXPECT_TRUE (main->getLocalBounds().contains (
            main->getLocalArea (&page, requireControl<juce::Label> (page, "title").getBounds())));
        EXPECT_TRUE (scroller.canScrollVertically()) << "the knobs that do not fit scroll";
        EXPECT_LE (scroller.getBottom(), page.getHeight());
    };
    checkFits();

    main->setSize (960, 800); // the window enlarged, still lower than the knobs
    checkFits();
    main->setSize (960, 500);
    checkFits();

    // A component has a peer only while it is on the desktop, and getPeer would return null
    // without this. Going through the peer sends the key down the window's own route instead of
    // calling the card directly.
    main->addToDesktop (0);
    main->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (main->getOverlayCard(), nullptr) << "Escape closes the card";
}

/** A built-in effect with the description given. */
struct WordyEffect : korvane::test::RecordingBuiltIn<Effect>
{
    // The base class is handed a pointer to the string's bytes and not a juce::String. In the test
    // below the string is declared before the effect and so outlives it.
    explicit WordyEffect (const juce::String& description)
        : RecordingBuiltIn ("Wordy", description.toRawUTF8(), 2, 0.0f)
    {
    }
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int) noexcept override
    {
        record (buffer, midi, false);
    }
};

/** The page's description box holds every line of its text, with no scroll bar, painted above its lower
    edge; the knobs start 20 px below it, and the page ends 25 px below them. */
void expectTextHasItsRoom (AudioProcessorEditorMode2& page)
{
    page.resized();
    auto& text = requireControl<juce::TextEditor> (page, "description");
    EXPECT_EQ (text.getBounds().getPosition(), juce::Point<int> (10, 60));
    EXPECT_EQ (text.getWidth(), page.getWidth() - 20);
    EXPECT_LE (text.getTextHeight() + text.getBorder().getTopAndBottom(), text.getHeight())
        << "every line is in the box";
    // JUCE's text editor keeps its text in a viewport among its children, and the scroll bar can
    // only be asked for there.
    for (auto* child : text.getChildren())
        if (auto* scrolling = dynamic_cast<juce::Viewport*> (child))
        {
            EXPECT_FALSE (scrolling->isVerticalScrollBarShown());
        }
    const auto knobs = requireControl<juce::Viewport> (page, "scroller").getBounds();
    EXPECT_EQ (knobs.getY(), text.getBottom() + 20);
    // The height is that of the whole knob area and not of the part the scroller shows, so this
    // holds only for a page that is tall enough for all its knobs.
    EXPECT_EQ (page.getHeight(), knobs.getY() + requireControl<VSTEditorViewport> (page, "viewport").getHeight() + 25)
        << "no empty band under the knobs";

    // Painted: the last line is drawn above the box's lower edge, not cut through by it.
    auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    // Rows are scanned downwards, so the last dark pixel found is in the lowest row with text. If
    // nothing is painted this stays -1 and the second check below fails, so an empty box cannot
    // pass.
    int lowestText = -1;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                lowestText = y;
    EXPECT_LT (lowestText, text.getBottom() - 2);
    // The last line has to end within about one line of the lower edge. Were the font 15 px high
    // and the box to end at 95, the lowest dark row would have to lie above 74 and below 93.
    EXPECT_GT (lowestText, text.getBottom() - (int) text.getFont().getHeight() - 6) << "the box ends after its text";
}

/** The program's look and feel as JUCE's default while it lives, as the window sets it. */
struct ProgramLookAndFeel
{
    // Declared before lookAndFeel, which is built from its pointer, so it is made first and
    // destroyed last.
    std::unique_ptr<ResourceArchive> archive = openPackedArchive (guitarEdition);
    KVLookAndFeel lookAndFeel{archive.get()};

    ProgramLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // The destructor body runs before the members are destroyed, so JUCE is back on its own
    // default before the object it pointed to goes.
    ~ProgramLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (EditorCardTest, AHostedPluginsCardIsTitledAsItsListShowsItAndItsReasonHasTheLinesItNeeds)
{
    // Set up before the main component is made, so that titles and descriptions are measured and
    // laid out with the same fonts they are drawn with.
    const ProgramLookAndFeel drawing;
    makeMain();
    auto processor = VSTHostProcessor::create (std::make_unique<korvane::test::CodeNamedLadspaInstance>(),
                                               VSTHostProcessor::hostedPluginKind);
    // The copy differs only in format and identifier, so the effect list has two entries of one
    // name. That is why the title expected below ends in "(LADSPA)". Both have to be in the list
    // before the card is opened.
    auto lv2Twin = processor->getPluginDescription();
    lv2Twin.pluginFormatName = "LV2";
    lv2Twin.fileOrIdentifier = "http://example.org/allpass_c";
    auto& effects = controller->getPluginList (KorvaneInterface::effectPlugins);
    effects.add (processor->getPluginDescription());
    effects.add (lv2Twin);
    controller->getPluginSlot (EFFECT)->setProcessor (processor, 12);
    ASSERT_EQ (processor->getEditorKind(), 1);
    ASSERT_TRUE (showSlotEditor (main.get(), *controller, EFFECT, 900));

    auto* card = main->getOverlayCard();
    ASSERT_NE (card, nullptr);
    auto& page = *dynamic_cast<AudioProcessorEditorMode2*> (card->getContent());
    page.resized();
    auto& title = requireControl<juce::Label> (page, "title");
    EXPECT_EQ (title.getText(), "Allpass delay line, cubic spline interpolation (LADSPA)");
    const auto& lookAndFeel = drawing.lookAndFeel;
    EXPECT_LE (KVLookAndFeel::getLabelDrawingFont (title).getStringWidthFloat (title.getText()),
               (float) lookAndFeel.getLabelTextArea (title).getWidth())
        << "the title is shown whole";
    EXPECT_TRUE (page.getLocalBounds().contains (title.getBounds()));
    // These are the bounds of the drawn words and not of the label. The label may reach under the
    // close button as long as its text does not.
    const auto titleText =
        KVLookAndFeel::getTextBounds (lookAndFeel.getLabelTextArea (title), KVLookAndFeel::getLabelDrawingFont (title),
                                      title.getText(), title.getJustificationType());
    EXPECT_FALSE (card->getLocalArea (&title, titleText)
                      .intersects (requireControl<juce::Button> (*card, "cardFirst").getBounds()))
        << "the card's close square stays off the title";
    EXPECT_TRUE (main->getLocalBounds().contains (card->getBounds())) << card->getBounds().toString();

    // For this plugin the description box holds the reason why it is shown as a card of
    // parameters, and not the processor's getDescription.
    EXPECT_EQ (requireControl<juce::TextEditor> (page, "description").getText(), processor->getParameterCardReason());
    expectTextHasItsRoom (page);

    // A description of four lines on the narrowest page.
    const juce::String wordy = "A test effect whose description runs on: it names each of its knobs, says what "
                               "they do to the sound and in which order it is best to turn them, and ends.";
    auto effect = VSTHostProcessor::create (std::make_unique<WordyEffect> (wordy), VSTHostProcessor::builtInEffectKind);
    ASSERT_EQ (effect->getDescription(), wordy);
    AudioProcessorEditorMode2 effectPage (nullptr, *controller, effect, 900);
    EXPECT_EQ (effectPage.getWidth(), AudioProcessorEditorMode2::minimumWidth);
    EXPECT_GT (requireControl<juce::TextEditor> (effectPage, "description").getHeight(), 35);
    expectTextHasItsRoom (effectPage);
}

} // namespace

TEST_F (GenericEditorTest, AFilePickedOutsideTheUserFolderLoadsAndTheUsersOwnPatchesReloadIt)
{
    const auto documents = userHome.getHome().getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    const auto scale = documents.getChildFile ("mine.scl");
    ASSERT_TRUE (scale.replaceWithText ("! mine\nMine\n1\n2/1\n"));
    const auto secret = documents.getChildFile ("private.txt");
    ASSERT_TRUE (secret.replaceWithText ("secret\n"));
    // The machine is looked up anew at each use and not kept, because loading a patch may put
    // another processor into the slot. The result is null when the slot holds no Lua machine.
    const auto machineOf = [] (KorvaneInterface& c)
    { return dynamic_cast<LuaMidiProcessor*> (c.getSlotProcessor (MIDI_MACHINE_1).get()); };
    // Three outcomes can be told apart: -1 when there is no machine in the slot, 0 when the script
    // runs but was given no file, and the number of lines once OnFileLoaded has been called.
    const auto linesRead = [&] (KorvaneInterface& c)
    { return machineOf (c) != nullptr ? machineOf (c)->getScript().getGlobalNumber ("lines") : -1.0; };

    {
        auto controller = makeController();
        ASSERT_TRUE (controller->getUserDirectory (UserFolderChildren::midiMachine)
                         .getChildFile ("Scale.lua")
                         .replaceWithText ("scala = ''\nlines = 0\nfunction OnStart () File ('scala') end\n"
                                           "function OnFileLoaded (name, l) lines = #l end\n"));
        // The script was written after the controller was made, so the list has to be scanned
        // again before "Scale" can be found in it.
        controller->getPluginLists().rescanMidiMachines();
        ASSERT_EQ (controller->loadPluginIntoSlot (
                       *controller->getEngine(), *controller->getPluginSlot (MIDI_MACHINE_1),
                       controller->getPluginList (KorvaneInterface::midiMachinePlugins), "Scale", {}),
                   "");
        ASSERT_NE (machineOf (*controller), nullptr);

        // Typed, or picked from the folder list: the user's own choice is read wherever it lies.
        ParameterFileBrowser picker (archive.get(), machineOf (*controller), 0);
        picker.pathEditor->setText (scale.getFullPathName(), true);
        runPendingMessages(); // the editor tells of its change from the message loop
        // The file has four lines and a line break at its end, and the empty rest after that break
        // counts as the fifth.
        EXPECT_EQ (linesRead (*controller), 5.0);
        ASSERT_TRUE (controller->createPatchFile ("Microtonal", true));

        // A patch made elsewhere that names another of the user's files.
        machineOf (*controller)->setParameterText (0, secret.getFullPathName());
        // Set on the processor and not through the picker, the path is kept as text but its file
        // is not read. The count is still the one from mine.scl, where private.txt would have
        // given 2.
        EXPECT_EQ (linesRead (*controller), 5.0);
        ASSERT_TRUE (controller->createPatchFile ("Stranger", true));
    }

    // After a restart the user's patch still reads the scale; the other patch reads nothing.
    auto again = makeController();
    ASSERT_TRUE (again->loadPatch ("Microtonal"));
    EXPECT_EQ (linesRead (*again), 5.0);
    ASSERT_TRUE (again->loadPatch ("Stranger"));
    // The value is 0 and not -1: the patch did load its machine and the script set lines to 0, but
    // OnFileLoaded was not called for the file it names.
    EXPECT_EQ (linesRead (*again), 0.0);
}
