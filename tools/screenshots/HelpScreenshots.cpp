// A help tour running over the main window: the introduction as a centred card, then pages whose bubble
// points at a control of the page from below, from the side and from above. Then the program's own tours
// over the Settings page, the MIDI Machine script editor and the plug-in browser, a few named pages of
// each, and then every page of each in its order, with every page of each Settings section's own tour.

#include "app/shell/MainAppWindow.h"
#include "pages/MainComponent.h"
#include "pages/ProgramPages.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/sections/MIDIMachineComponent.h"
#include "support/ui/HelpWindowControls.h"
#include "tools/screenshots/ShotController.h"
#include "ui/help/HelpComponent.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVSlider.h"

namespace
{
/** A page with a few rows of controls that registers them for its tour, as the program's pages do. */
struct TourPage : KVComponent
{
    explicit TourPage (ResourceArchive* archive)
        : KVComponent (archive, true)
    {
        patchTitle.reset (addLabel ("Patch", {}, "bebas"));
        patch.reset (addComboBox (nullptr, {}));
        patch->addItem ("004 my cello patch", 1);
        patch->setSelectedId (1, juce::dontSendNotification);
        gateTitle.reset (addLabel ("Noise gate", {}, "bebas"));
        gate.reset (addSlider (nullptr, -90, 0, 1, {}, true));
        gate->slider->setValue (-60, juce::dontSendNotification);
        effectsTitle.reset (addLabel ("Effects", {}, "bebas"));
        effects.reset (addComboBox (nullptr, {}));
        effects->addItem ("Direct", 1);
        effects->setSelectedId (1, juce::dontSendNotification);
        plugins.reset (
            addTextEditor ("Sampler\nOrgan\nString Machine\nAmp Simulator\nPlate Reverb", 16, {}, false, true));
        panic.reset (addTextButton (nullptr, "Panic", {}));

        // As the sections do: the row's title label as the target, its control as the anchor.
        registerHelp (patchHelp, patchTitle.get(), patch.get());
        registerHelp (noiseGateHelp, gateTitle.get(), gate.get());
        registerHelp (effectsHelp, effectsTitle.get(), effects.get());
        registerHelp (pluginListHelp, plugins.get());
        registerHelp (panicHelp, panic.get());
    }

    void resized() override
    {
        patchTitle->setBounds (20, 16, 120, 24);
        patch->setBounds (150, 16, 300, 24);
        gateTitle->setBounds (20, 200, 120, 24);
        gate->setBounds (150, 200, 300, 24);
        effectsTitle->setBounds (20, 300, 120, 24);
        effects->setBounds (150, 300, 300, 24);
        plugins->setBounds (700, 40, 240, 540);
        panic->setBounds (20, getHeight() - 40, 120, 28);
    }

    void showHelp() override
    {
        showHelpPages (getResources(), this, "Tour",
                       {introductionHelp, patchHelp, noiseGateHelp, effectsHelp, pluginListHelp, panicHelp});
    }

    std::unique_ptr<juce::Label> patchTitle, gateTitle, effectsTitle;
    std::unique_ptr<juce::ComboBox> patch, effects;
    std::unique_ptr<KVSlider> gate;
    std::unique_ptr<juce::TextEditor> plugins;
    std::unique_ptr<juce::TextButton> panic;
};

/** Opens the help of the page shown, as the top strip's "Help" button does. */
void pressHelp (MainComponent& mainScreen)
{
    mainScreen.buttonClicked (&requireControl<juce::TextButton> (mainScreen, "help"));
}

void shootHelpTour (ScreenshotContext& context)
{
    withMainScreen (
        context,
        [&context] (KorvaneInterface&, MainComponent& mainScreen)
        {
            pressHelp (mainScreen);
            auto* help = getCurrentHelpWindow();
            if (help == nullptr)
            {
                ++context.numFailed;
                return;
            }
            const char* names[] = {"help-introduction", "help-patch-below",     "help-noisegate",
                                   "help-effects",      "help-pluginlist-side", "help-panic-above"};
            for (auto* name : names)
            {
                context.write (name, mainScreen);
                help->buttonClicked (helpNextButton (*help));
            }
            closeHelpWindow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        },
        [] (MainComponent& owner, KorvaneInterface&, int)
        { return std::unique_ptr<KVComponent> (std::make_unique<TourPage> (owner.getResources())); });
}

/** Pages of a tour to shoot, each with the name its picture is written under. */
using TourShots = std::initializer_list<std::pair<HelpPageId, const char*>>;

/** Steps the open tour to each page of shots and writes the main screen there as help-<prefix>-<name>;
    with no shots, writes every page of the tour in its order, as tour-<prefix>-<position>-<page id>. */
void shootOpenTour (ScreenshotContext& context, MainComponent& mainScreen, const juce::String& prefix, TourShots shots)
{
    auto* help = getCurrentHelpWindow();
    if (help == nullptr)
    {
        std::fprintf (stderr, "korvane_screenshots: no %s tour opened\n", prefix.toRawUTF8());
        ++context.numFailed;
        return;
    }
    const auto& ids = help->getPageIds();
    if (shots.size() == 0)
    {
        // Paged through as a user does, so each card is placed after the page before it.
        for (int position = 0; position < (int) ids.size(); ++position)
        {
            if (ids[(size_t) position] == helpPageListEnd)
                continue;
            while (help->getCurrentIndex() < position)
                help->buttonClicked (helpNextButton (*help));
            context.write ("tour-" + prefix + "-" + juce::String (position + 1).paddedLeft ('0', 2) + "-" +
                               juce::String (ids[(size_t) position]),
                           mainScreen);
        }
    }
    for (const auto& [pageId, name] : shots)
    {
        const auto at = std::find (ids.begin(), ids.end(), pageId);
        if (at == ids.end())
        {
            std::fprintf (stderr, "korvane_screenshots: the %s tour has no page %d\n", prefix.toRawUTF8(),
                          (int) pageId);
            ++context.numFailed;
            continue;
        }
        while (help->getCurrentIndex() < (int) (at - ids.begin()))
            help->buttonClicked (helpNextButton (*help));
        while (help->getCurrentIndex() > (int) (at - ids.begin()))
            help->buttonClicked (helpPreviousButton (*help));
        context.write ("help-" + prefix + "-" + name, mainScreen);
    }
    closeHelpWindow();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** Opens the tour of every section on page through its header's help button, as a user does, and
    writes every page of each. */
void shootEverySectionTour (ScreenshotContext& context, MainComponent& mainScreen, juce::Component& page)
{
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (auto* section = dynamic_cast<KVHeaderListener*> (&component))
        {
            closeHelpWindow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            section->headerButtonClicked();
            if (auto* help = getCurrentHelpWindow())
                shootOpenTour (
                    context, mainScreen,
                    "section-" + help->getTitle().toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz"), {});
        }
        for (auto* child : component.getChildren())
            visit (*child);
    };
    visit (page);
}

/** Opens the program's tours in turn (the Settings page's, the MIDI Machine script editor's, the plug-in
    browser's) and shoots each with its shots, or every page where its shots are empty. */
void shootProgramTours (ScreenshotContext& context, TourShots settingsShots, TourShots editorShots,
                        TourShots pluginShots)
{
    withMainScreen (context,
                    [&] (KorvaneInterface&, MainComponent& mainScreen)
                    {
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

                        pressHelp (mainScreen);
                        shootOpenTour (context, mainScreen, "settings", settingsShots);

                        auto* page = dynamic_cast<AdvancedControlComponent*> (mainScreen.getPage());
                        if (page == nullptr)
                        {
                            std::fprintf (stderr, "korvane_screenshots: the Settings page is not shown\n");
                            ++context.numFailed;
                            return;
                        }
                        if (settingsShots.size() == 0)
                            shootEverySectionTour (context, mainScreen, *page);
                        requireControl<juce::TextButton> (requireControl<MIDIMachineComponent> (*page, "machines"),
                                                          "create")
                            .triggerClick();
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                        pressHelp (mainScreen);
                        shootOpenTour (context, mainScreen, "scripteditor", editorShots);

                        mainScreen.setMode (MainComponent::pluginsMode);
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                        pressHelp (mainScreen);
                        shootOpenTour (context, mainScreen, "plugins", pluginShots);
                    });
}

void shootNamedTourPages (ScreenshotContext& context)
{
    shootProgramTours (context,
                       {{introductionHelp, "introduction"},
                        {midiStackHelp, "midistack"},
                        {patchHelp, "patch"},
                        {pitchVelocityHelp, "velocitygraph"},
                        {instrumentsHelp, "instrument"},
                        {panicHelp, "panic"}},
                       {{scriptHelp, "script"},
                        {machineSelectorHelp, "selector"},
                        {scriptEditorHelp, "editor"},
                        {keyboardHelp, "keyboard"}},
                       {{pluginCategoriesHelp, "categories"}, {pluginListHelp, "list"}});
}

void shootEveryTourPage (ScreenshotContext& context)
{
    shootProgramTours (context, {}, {}, {});
}

const ScreenshotRegistration helpTour ("helptour", shootHelpTour);
const ScreenshotRegistration programTours ("helptours", shootNamedTourPages);
const ScreenshotRegistration everyTourPage ("tourpages", shootEveryTourPage);
} // namespace
