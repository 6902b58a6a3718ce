/*
 * Turns a layout record into a working output section and keeps it running. The constructor
 * creates the drop-downs, the level slider and its parameter attachment, then hands the finished
 * controls to one PluginListManager per plug-in row. From then on resized places the rows,
 * buttonClicked opens the editor of a row's slot, and a timer, started when the layout names a
 * meter slot, feeds the meter. Rows are addressed by number in the order getRows gives, which ties
 * the help anchors to the layout. The three subclasses supply nothing but their layout.
 */
#include "pages/sections/OutputSections.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/player/CadenzorPlayer.h"
#include "pages/MainComponent.h"
#include "pages/editor/AudioProcessorEditorMode2.h"
#include "pages/sections/RowLayout.h"
#include "ui/help/HelpRegistry.h"
#include "ui/widgets/UiTick.h"

namespace
{
/** Hosted plug-ins open their own window; the generic editor of the output slots is this wide at most. */
constexpr int editorWidth = 900;
} // namespace

OutputSectionComponent::OutputSectionComponent (MainComponent* mainComponentToUse, const SectionContext& context,
                                                OutputSectionLayout layoutToUse)
    : SectionComponent (context, true)
    , mainComponent (mainComponentToUse)
    , layout (std::move (layoutToUse))
{
    header.reset (addHeader (layout.header, this));

    // Sized once, before the loops: a later resize could move the elements and leave references
    // such as controls dangling. Element i belongs to layout.pluginRows[i] throughout.
    plugins.resize (layout.pluginRows.size());
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        const auto& row = layout.pluginRows[i];
        auto& controls = plugins[i];
        controls.title.reset (addTitleLabel (row.title, "rowTitle"));
        // The number counts plug-in rows from 0, not layout rows: in the guitar section the
        // cabinet list is "plugin1" although it stands in layout row 2.
        const juce::String number (i);
        controls.list.reset (addList (nullptr, row.tooltip, "plugin" + number));
        controls.list->setName (row.title);
        if (row.showTooltip != nullptr)
            controls.showButton.reset (addTextButton (this, "Show", row.showTooltip, "show" + number));
        if (row.programTitle != nullptr)
        {
            controls.programTitle.reset (addTitleLabel (row.programTitle, "rowTitle"));
            controls.programList.reset (addList (nullptr, row.programTooltip, "program" + number));
            controls.programList->setName (row.programTitle);
        }
    }

    levelTitle.reset (addTitleLabel (layout.levelTitle, "rowTitle"));
    if (layout.hasMeter)
    {
        meter.reset (addMeterSlider (nullptr, layout.levelTooltip, "meter"));
        // A non-owning pointer, usable as long as the control it was taken from lives.
        levelSlider = meter->slider;
    }
    else
    {
        mixSlider.reset (addSlider (layout.levelTooltip, true));
        levelSlider = mixSlider->slider.get();
    }
    // The level row is the last one in getRows, which picks meter or mixSlider for it, so this has
    // to follow the branch above.
    getRows().back().second->setName (layout.levelTitle);
    levelSlider->setComponentID ("level"); // the slider itself, inside the meter or the arrows
    // The learn badge covers the whole row control, arrows or meter included, as on the other sections.
    juce::Component* levelControl = meter != nullptr ? static_cast<juce::Component*> (meter.get()) : mixSlider.get();
    // Adding the attachment gives the slider its range; the refresh then shows the stored value
    // without notification, so building the section writes no level to the patch.
    attachments
        .add<SliderParameterAttachment> (parameters, layout.parameterKey, *levelSlider, LearnedValuePolicy::show,
                                         levelControl)
        .refresh();

    for (size_t i = 0; i < plugins.size(); ++i)
    {
        const auto& row = layout.pluginRows[i];
        auto& controls = plugins[i];
        // The manager is given raw pointers, so the controls must exist by now. The button and
        // program list are null for rows without them, such as the cabinet.
        controls.manager = std::make_unique<PluginListManager> (mainComponent, *controller, row.slot, row.kind,
                                                                controls.showButton.get(), controls.list.get(),
                                                                controls.programList.get());
    }

    std::vector<HelpAnchor> anchors;
    const auto rows = getRows();
    // Both row numbers index getRows unchecked: {instrumentsHelp, 0, 1} takes the title of row 0
    // and the control of row 1. Adding or removing a row shifts the numbers of those after it.
    for (const auto& anchor : layout.helpAnchors)
        anchors.push_back (
            {anchor.page, rows[(size_t) anchor.targetRow].first, rows[(size_t) anchor.anchorRow].second});
    setHelpAnchors (std::move (anchors));

    // A negative slot, as in the reverb section, means no timer at all.
    if (layout.meterSlot >= 0)
        startTicking (layout.meterIntervalMs);
}

OutputSectionComponent::~OutputSectionComponent()
{
    // Ticks stop before anything is torn down. The managers go next, while the controls they point
    // to still exist. The attachments are declared last, so they are destroyed before the sliders
    // they listen to.
    stopTicking();
    for (auto& controls : plugins)
        controls.manager.reset();
}

std::vector<std::pair<juce::Label*, juce::Component*>> OutputSectionComponent::getRows() const
{
    // A program list takes a row number of its own. The guitar section gives 0 amp/effect, 1 its
    // program, 2 cabinet, 3 gain.
    std::vector<std::pair<juce::Label*, juce::Component*>> rows;
    for (auto& controls : plugins)
    {
        rows.emplace_back (controls.title.get(), controls.list.get());
        if (controls.programList != nullptr)
            rows.emplace_back (controls.programTitle.get(), controls.programList.get());
    }
    rows.emplace_back (levelTitle.get(),
                       meter != nullptr ? static_cast<juce::Component*> (meter.get()) : mixSlider.get());
    return rows;
}

void OutputSectionComponent::refresh()
{
    // The constructor gave each element a manager, so there is no null test. The level slider is
    // left out because its attachment hears parametersReloaded from the store.
    for (auto& controls : plugins)
    {
        controls.manager->fillPluginList();
        controls.manager->fillProgramList();
    }
}

//==============================================================================
void OutputSectionComponent::resized()
{
    RowLayout grid;
    grid.width = getWidth();
    // "Instrument Program" and "Amp/Effect Program" need half the width, more than the usual title column.
    grid.labelShare = 0.5f;
    layoutRows (grid, 0);
    grid.placeHeader (header.get());

    // Must place the rows in the order getRows lists them, or the row numbers in the layouts no
    // longer match the screen.
    for (auto& controls : plugins)
    {
        grid.placeRow (controls.title.get(), controls.list.get());
        grid.placeShowButton (controls.showButton.get(), controls.title.get());
        if (controls.programList != nullptr)
            grid.placeRow (controls.programTitle.get(), controls.programList.get());
    }
    grid.placeRow (levelTitle.get(), getRows().back().second);
    registerHelpAnchors();
}

void OutputSectionComponent::headerButtonClicked()
{
    ::showHelpPages (resources, this, layout.helpTitle, layout.helpPages);
}

void OutputSectionComponent::buttonClicked (juce::Button* button)
{
    // The button's index also finds the slot in the layout. Rows without a Show button hold null,
    // which no clicked button equals.
    for (size_t i = 0; i < plugins.size(); ++i)
        if (button == plugins[i].showButton.get())
            ::showSlotEditor (mainComponent != nullptr ? mainComponent : findMainComponent (this), *controller,
                              layout.pluginRows[i].slot, editorWidth);
}

void OutputSectionComponent::timerCallback()
{
    if (meter == nullptr || layout.meterSlot < 0)
        return;
    // An empty slot leaves the meter where it was.
    if (const auto processor = controller->getSlotProcessor (layout.meterSlot))
        meter->setLevel (processor->getOutputLevel() * parameters.getFloat (layout.parameterKey));
}

//==============================================================================
InstrumentOutputComponent::InstrumentOutputComponent (MainComponent* main, const SectionContext& context)
    : OutputSectionComponent (main, context, makeLayout())
{
}

// Static, so it can run in the initialiser list before the base class exists. The rows are 0
// instrument, 1 program, 2 gain.
OutputSectionLayout InstrumentOutputComponent::makeLayout()
{
    return {"Instrument Output",
            {{"Instrument", "Select an instrument to use. Use the plugin manager to add additional instruments.",
              "Show the configuration window for this plugin.", "Instrument Program",
              "Select an instrument program to use", INSTRUMENT, KorvaneInterface::instrumentPlugins}},
            "Gain",
            "Set output volume for the instrument mixer channel.",
            true,
            instrumentGainKey,
            INSTRUMENT,
            UiTick::ticks (3),
            "Instrument Output Help",
            {instrumentGainHelp, instrumentsHelp},
            {{instrumentsHelp, 0, 1}, {instrumentGainHelp, 2, 2}}};
}

EffectOutputComponent::EffectOutputComponent (MainComponent* main, const SectionContext& context)
    : OutputSectionComponent (main, context, makeLayout())
{
}

// The amp/effect program takes row 1, so the cabinet's help sits at row 2 and the gain's at row 3.
OutputSectionLayout EffectOutputComponent::makeLayout()
{
    return {"Guitar Output",
            {{"Amp/Effect", "Select an amp simulation or effect to use. ",
              "Show configuration window. Use the plugin manager to add additional effects.", "Amp/Effect Program",
              "Select an effect program to use", EFFECT, KorvaneInterface::effectPlugins},
             {"Cabinet / IR", "Select an impulse responses to simulate a amp cabinet and its reverberation", nullptr,
              nullptr, nullptr, CABINET, KorvaneInterface::cabinetPlugins}},
            "Gain",
            "Set output volume for the amp/effect mixer channel.",
            true,
            effectGainKey,
            EFFECT,
            UiTick::ticks (1),
            "Effect Output Help",
            {effectGainHelp, effectsHelp},
            {{effectsHelp, 0, 1}, {cabinetHelp, 2, 2}, {effectGainHelp, 3, 3}}};
}

MasterOutputComponent::MasterOutputComponent (MainComponent* main, const SectionContext& context)
    : OutputSectionComponent (main, context, makeLayout())
{
}

// With hasMeter false the constructor builds the plain slider, and meterSlot -1 means the interval
// of 0 never reaches startTicking. Without a program list the level is row 1.
OutputSectionLayout MasterOutputComponent::makeLayout()
{
    return {
        "Reverb",
        {{"Reverb / IR",
          "Select an impulse responses to to simulate reverberation of a room. This is applied to both guitar and "
          "instrument.",
          "Show the configuration window for this plugin.", nullptr, nullptr, REVERB, KorvaneInterface::reverbPlugins}},
        "Reverb Dry/Wet",
        "The amount of reverberation.",
        false,
        masterWetKey,
        -1,
        0,
        "Effect Output Help",
        {effectGainHelp, effectsHelp},
        {{masterReverbHelp, 0, 1}}};
}
