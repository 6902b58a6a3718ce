#pragma once

#include "pages/sections/ParameterAttachment.h"
#include "pages/sections/PluginListManager.h"
#include "pages/sections/SectionComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"
#include "ui/widgets/UiTick.h"

#include <memory>
#include <vector>

class MainComponent;

/** What sets one output section apart from the others: its rows, its slots, its patch parameter, its
    meter and its help. */
struct OutputSectionLayout
{
    /** A plug-in drop-down, with a "Show" button when showTooltip is set and a program drop-down on the
        next row when programTitle is set. */
    struct PluginRow
    {
        const char* title;
        const char* tooltip;
        const char* showTooltip;
        const char* programTitle;
        const char* programTooltip;
        int slot;
        int kind;
    };

    /** A help page: the title label of row target and the control of row anchor, rows counted from 0
        in the order they are laid out. */
    struct HelpRow
    {
        HelpPageId page;
        int targetRow;
        int anchorRow;
    };

    const char* header;
    std::vector<PluginRow> pluginRows;
    const char* levelTitle;
    const char* levelTooltip;
    /** A meter slider over the gain; otherwise a plain slider over the mix. */
    bool hasMeter;
    /** The patch parameter of the level slider. */
    int parameterKey;
    /** The slot whose output the meter shows, and how often. */
    int meterSlot;
    int meterIntervalMs;
    const char* helpTitle;
    /** The header's own tour. */
    std::vector<HelpPageId> helpPages;
    /** The section's help pages in layout order (the Settings page's tour reads them). */
    std::vector<HelpRow> helpAnchors;
};

/** The frame shared by the three output sections of the Advanced page: plug-in drop-downs bound to
    player slots, a slider bound to a patch parameter and, for the gains, a level meter fed by a timer.
    Showing a value never writes it back: patch loads and learned values set the slider without
    notification (the controller has the learned value already; handing back the slider's rounded value
    would change it), so only the user's own moves reach the controller. */
class OutputSectionComponent : public SectionComponent,
                               public juce::Button::Listener,
                               public juce::ComponentListener,
                               public UiTick::Client,
                               public KVHeaderListener
{
public:
    OutputSectionComponent (MainComponent* mainComponent, const SectionContext& context, OutputSectionLayout layout);
    ~OutputSectionComponent() override;

    /** After a patch load: the lists from the slots (the slider follows the patch by itself). */
    void refresh();

    void resized() override;
    ParameterAttachments* getAttachments() override { return &attachments; }
    void headerButtonClicked() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    //==============================================================================
    const OutputSectionLayout& getLayout() const noexcept { return layout; }

private:
    /** A plug-in row's controls. Every row title has the component id "rowTitle" (in the order of the
        rows); the lists and the Show button of plug-in row n have "plugin<n>", "program<n>" and "show<n>". */
    struct PluginControls
    {
        std::unique_ptr<juce::Label> title, programTitle;
        std::unique_ptr<KVList> list, programList;
        std::unique_ptr<juce::TextButton> showButton;
        std::unique_ptr<PluginListManager> manager;
    };

    /** Every row's title and control, in layout order. */
    std::vector<std::pair<juce::Label*, juce::Component*>> getRows() const;

    MainComponent* mainComponent;
    const OutputSectionLayout layout;
    std::unique_ptr<KVHeaderComponent> header;
    std::vector<PluginControls> plugins;
    std::unique_ptr<juce::Label> levelTitle;
    std::unique_ptr<KVMeterSlider> meter;
    std::unique_ptr<KVSlider> mixSlider;
    juce::Slider* levelSlider = nullptr;
    ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputSectionComponent)
};

//==============================================================================
/** "Instrument Output": the instrument of slot 0, its program and the instrument gain with its meter. */
class InstrumentOutputComponent : public OutputSectionComponent
{
public:
    InstrumentOutputComponent (MainComponent* mainComponent, const SectionContext& context);
    static OutputSectionLayout makeLayout();
};

/** "Guitar Output": the amp or effect of slot 1 with its program, the cabinet of slot 5 and the effect
    gain with its meter. */
class EffectOutputComponent : public OutputSectionComponent
{
public:
    EffectOutputComponent (MainComponent* mainComponent, const SectionContext& context);
    static OutputSectionLayout makeLayout();
};

/** "Reverb": the reverb impulse of slot 6 and the dry/wet mix. */
class MasterOutputComponent : public OutputSectionComponent
{
public:
    MasterOutputComponent (MainComponent* mainComponent, const SectionContext& context);
    static OutputSectionLayout makeLayout();
};
