// Pictures of the widget kit, the message cards, the agreement page and the status strip.

#include "tools/screenshots/Screenshots.h"
#include "ui/cards/EULAComponent.h"
#include "ui/cards/KVShadeComponent.h"
#include "ui/cards/MessageBoxComponent.h"
#include "ui/widgets/KVCPUUsageCompoenent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVList.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"
#include "ui/widgets/OMProgressBar.h"
#include "ui/widgets/QuotesComponent.h"
#include "ui/widgets/ResolutionMode.h"
#include "ui/widgets/ScalableSVG.h"
#include "ui/widgets/TooltipComponent.h"

namespace
{
/** A host for the pages: it keeps the archive and closes nothing. */
struct ShotHost : MainComponentInterface
{
    // Borrowed, not owned: the archive belongs to the ScreenshotContext and has to outlive the
    // host.
    ResourceArchive* resources;
    explicit ShotHost (ResourceArchive* r)
        : resources (r)
    {
    }
    void closeOverlay (juce::Component*) override {}
    void enterMainScreen() override {}
    ResourceArchive* getResources() override { return resources; }
};

// Stands in for the program's controller with fixed readings: getAudioSystemValue (true) gives the
// peak 0.8 and false the average 0.35, so the CPU display needs no running engine.
struct ShotController : UiController
{
    float peak = 0.8f, average = 0.35f;
    void log (const juce::String&) override {}
    float getAudioSystemValue (bool wantPeak) override { return wantPeak ? peak : average; }
    void setEulaAccepted() override {}
    juce::String getProductName() const override { return "Korvane"; }
};

/** A panel of the given size on the card grey, holding one widget at (10, 10). */
struct Panel : KVComponent
{
    Panel (ResourceArchive& resources, int width, int height)
        : KVComponent (&resources, true)
    {
        setSize (width, height);
    }
};

// Takes ownership of widget and deletes it on return, so callers must finish setting it up first
// and not touch the pointer afterwards. The panel adds 10 pixels on each side: a 200 by 40 label
// gives a 220 by 60 picture.
template <typename Widget>
void shootOnPanel (ScreenshotContext& context, const juce::String& name, Widget* widget, int width, int height)
{
    Panel panel (context.resources, width + 20, height + 20);
    // Declared after panel and so destroyed before it; the widget removes itself from a parent
    // that still exists.
    std::unique_ptr<Widget> owned (widget);
    panel.addAndMakeVisible (*owned);
    owned->setBounds (10, 10, width, height);
    context.write (name, panel);
}

void shootWidgets (ScreenshotContext& context)
{
    // Never pictured itself, hence the zero size. It is here for its add... helpers, whose widgets
    // shootOnPanel then moves to a panel of their own.
    Panel factory (context.resources, 0, 0);
    shootOnPanel (context, "widget_label", factory.addLabel ("Gain", "The gain"), 200, 40);
    shootOnPanel (context, "widget_textbutton", factory.addTextButton (nullptr, "Settings", ""), 140, 30);
    auto* toggle = factory.addToggleButton (nullptr, "On", 1, "");
    toggle->setToggleState (true, juce::dontSendNotification);
    shootOnPanel (context, "widget_togglebutton", toggle, 140, 30);
    shootOnPanel (context, "widget_hyperlink", factory.addHyperlink (nullptr, "Open the manual", ""), 200, 24);
    shootOnPanel (context, "widget_texteditor",
                  factory.addTextEditor ("Some editable text\nover two lines", 14, "", true, true), 240, 60);
    shootOnPanel (context, "widget_svg", factory.addSVG ("bvlogo"), 260, 64);
    shootOnPanel (context, "widget_image", factory.addImage (loadPNG (&context.resources, "Warning"), ""), 20, 20);

    // Created directly instead of through the factory, but shootOnPanel still deletes it.
    auto* bar = new OMProgressBar();
    bar->progress = 0.6f;
    shootOnPanel (context, "widget_progressbar", bar, 240, 16);

    for (int mode : {1, 4})
    {
        // The mode is a global, set before the list is built so that construction and painting
        // both see it. Mode 1 gives the combobox picture and 4 the selector picture.
        currentResolutionMode = mode;
        auto* list = factory.addList (nullptr, "");
        // Ids follow the item count, starting at 1 because a ComboBox keeps 0 for no selection:
        // Piano finds an empty list and gets 1.
        for (auto* text : {"Piano", "Strings", "Organ"})
            list->addItem (text, list->comboBox->getNumItems() + 1);
        list->setSelectedIndex (1, false);
        shootOnPanel (context, mode == 1 ? "widget_list_combobox" : "widget_list_selector", list, 240, 30);
    }
    // Without this, mode 4 would stay in force for the widgets below and for any pictures taken
    // later in the same run.
    currentResolutionMode = -1;

    shootOnPanel (context, "widget_header", factory.addHeader ("Output", nullptr), 300, 30);
    auto* slider = factory.addSlider (nullptr, 0, 12, 1, "", true);
    // Dropping the number box leaves the whole width to the slider itself.
    slider->slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider->slider->setValue (5, juce::dontSendNotification);
    shootOnPanel (context, "widget_slider", slider, 300, 30);
    auto* meter = factory.addMeterSlider (nullptr, "");
    meter->slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    meter->slider->setValue (30, juce::dontSendNotification);
    // The level is separate from the slider's value set above, so the picture shows both a setting
    // and a signal.
    meter->setLevel (0.6f);
    shootOnPanel (context, "widget_meterslider", meter, 300, 30);
}

void shootCards (ScreenshotContext& context)
{
    // Declared first because the cards, the shade and the agreement page all receive its address
    // and must be destroyed before it.
    ShotHost host (&context.resources);
    MessageBoxComponent one (&host, "Patch saved", "The patch was saved under its new name.", 1, nullptr, nullptr,
                             "OK");
    context.write ("card_one_button", one);
    MessageBoxComponent two (&host, "Delete patch", "Delete the patch \"Clean lead\"? This cannot be undone.", 2,
                             nullptr, nullptr, "OK", "Cancel");
    context.write ("card_two_buttons", two);

    // A card over the shade, as the main window shows it.
    juce::Component window;
    window.setSize (700, 400);
    KVShadeComponent shade (&host);
    shade.setBounds (window.getLocalBounds());
    // Child order is paint order: the shade has to be added before the card, or it would cover it.
    window.addAndMakeVisible (shade);
    MessageBoxComponent over (&host, "Question", "Keep the changes?", 3, nullptr, nullptr, "Yes", "No");
    // Centres the card using the size it already has after construction; a 300 by 200 card would
    // land at (200, 100).
    over.setTopLeftPosition ((700 - over.getWidth()) / 2, (400 - over.getHeight()) / 2);
    window.addAndMakeVisible (over);
    context.write ("card_over_shade", window);

    ShotController controller;
    EULAComponent eula (&host, &controller);
    eula.setSize (1000, 700);
    context.write ("eula", eula);
}

// Assembles the ticker, CPU display and tooltip by hand at fixed positions: the ticker fills the
// top 30 pixels and the other two share the space below it.
void shootStatusStrip (ScreenshotContext& context)
{
    ShotController controller;
    juce::Component strip;
    strip.setSize (960, 70);
    QuotesComponent quotes;
    quotes.setBounds (0, 0, 960, 30);
    quotes.setQuotes ({"Play a chord and hear it played back"});
    // Eleven ticks by hand bring the line to rest, the same limit settleTicker uses for the main
    // screen. The quotes must be set first, since a ticker without lines does not move.
    for (int i = 0; i < 11; ++i)
        quotes.timerCallback();
    strip.addAndMakeVisible (quotes);
    KVCPUUsageCompoenent cpu (&context.resources, &controller);
    cpu.setBounds (10, 40, 124, 20);
    // One refresh by hand, as nothing here waits for the timer to fire before the picture is
    // written.
    cpu.timerCallback();
    strip.addAndMakeVisible (cpu);
    TooltipComponent tooltip;
    tooltip.setBounds (150, 38, 800, 30);
    tooltip.showTooltip ("The fraction of utilization of one CPU core, including all synths and effects loaded.");
    strip.addAndMakeVisible (tooltip);

    // The strip sits on the window's dark ground, where the light tooltip text reads.
    struct Ground : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a3a3a)); }
    } ground;
    ground.setSize (960, 70);
    // The ground is destroyed before strip, which is safe for a stack object because a JUCE
    // Component does not delete its children.
    ground.addAndMakeVisible (strip);
    context.write ("status_strip", ground);
}
} // namespace

// Three separate registrations, so that widgets, cards and status strip each have a name of their
// own; static keeps these variables local to this source file.
static ScreenshotRegistration widgetKit ("widgets", shootWidgets);
static ScreenshotRegistration messageCards ("cards", shootCards);
static ScreenshotRegistration statusStrip ("statusstrip", shootStatusStrip);
