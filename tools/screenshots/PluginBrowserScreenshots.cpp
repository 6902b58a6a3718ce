// The plug-in browser with a few categories filled, its folder editor, the failure list of a scan and a
// scan's progress card, each over the main screen as the user sees it.

#include "app/controller/SettingsKeys.h"
#include "pages/MainComponent.h"
#include "pages/plugins/PluginBrowser.h"
#include "pages/plugins/PluginCategoryItem.h"
#include "pages/plugins/PluginScanDialog.h"
#include "support/pages/PluginCategoryTree.h"
#include "tools/screenshots/ShotController.h"

namespace
{
// Stores a made-up set of plug-ins in the controller's settings, then takes one plug-in browser
// through its states and writes the whole main component at each. The settings are stored before
// the browser is created. After that the page's own handlers are called directly in place of mouse
// clicks, and the message loop runs between a change and its picture. Each card is closed before
// the next one opens, so the pictures don't build on each other's cards.
juce::PluginDescription describe (const juce::String& name, const juce::String& format, bool instrument, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.category = instrument ? "Synth" : "Effect";
    // For example, "Analog Pad" as VST3 gives /usr/lib/vst3/AnalogPad.so.
    d.fileOrIdentifier = "/usr/lib/" + format.toLowerCase() + "/" + name.removeCharacters (" ") + ".so";
    // KnownPluginList takes entries with the same file and ids for one plug-in and replaces the
    // earlier, so each description needs its own uid.
    d.uniqueId = d.deprecatedUid = uid;
    d.isInstrument = instrument;
    return d;
}

// Saves two lists: all seven plug-ins as known, and the six without Tube Drive as selected, so the
// two settings differ by one entry. The scan folders are written alongside them.
void storeShownPlugins (KorvaneInterface& controller)
{
    juce::KnownPluginList known, shown;
    const juce::PluginDescription types[] = {
        describe ("Analog Pad", "VST3", true, 1),    describe ("Bell Piano", "LV2", true, 2),
        describe ("Glass Organ", "VST3", true, 3),   describe ("Plate Echo", "LV2", false, 4),
        describe ("Tape Delay", "LADSPA", false, 5), describe ("Tube Drive", "VST3", false, 6),
        describe ("Wide Chorus", "LV2", false, 7)};
    for (const auto& d : types)
    {
        known.addType (d);
        if (d.name != "Tube Drive")
            shown.addType (d);
    }
    controller.getSettings()->setValue (SettingsKeys::knownPlugins, known.createXml().get());
    controller.getSettings()->setValue (SettingsKeys::selectedPlugins, shown.createXml().get());
    KnownPluginLists::writePluginFolders (*controller.getSettings(), {"/home/player/plugins", "/opt/audio/vst3"});
}

// Component changes may be posted as messages rather than made at once, so the loop gets 60 ms to
// deliver them before a picture is taken.
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
}

struct NoObserver : PluginScanDialogObserver
{
    void scanFinished (const juce::String&) override {}
};

void shootPluginBrowser (ScreenshotContext& context)
{
    withShotController (context,
                        [&context] (KorvaneInterface& controller)
                        {
                            // Comes before the main component is made, because the agreement page
                            // is what a first start shows until this is set.
                            controller.setEulaAccepted();
                            storeShownPlugins (controller);
                            ProgramServices services;
                            services.makePage = [] (MainComponent& main, KorvaneInterface& c,
                                                    int kind) -> std::unique_ptr<KVComponent>
                            {
                                // Only the plug-ins mode gets a page here; any other kind, such as
                                // 3 for Settings, gets null.
                                if (kind == MainComponent::pluginsMode)
                                    return std::make_unique<PluginBrowser> (main, c, 3);
                                return nullptr;
                            };
                            {
                                MainComponent main (controller, {{3, "Settings"}, {9, "Plugins"}}, services);
                                main.setSize (960, 657);
                                main.setMode (MainComponent::pluginsMode);
                                settle();
                                settleTicker (main);
                                if (auto* page = dynamic_cast<PluginBrowser*> (main.getPage()))
                                {
                                    context.write ("plugin_browser", main);

                                    // The tree wraps each item's own component in one of its own.
                                    if (auto* face = requireControl<juce::TreeView> (*page, "categories")
                                                         .getItemComponent (&requireCategoryItem (*page, "Effects")))
                                        for (auto* child : face->getChildren())
                                            if (auto* label = dynamic_cast<ItemLabel*> (child))
                                                label->choose();
                                    settle();
                                    context.write ("plugin_browser_effects", main);

                                    // Passes the page's real button, since a JUCE button listener
                                    // tells its buttons apart by pointer.
                                    page->buttonClicked (&requireControl<juce::TextButton> (*page, "folders"));
                                    settle();
                                    context.write ("plugin_folders", main);
                                    main.closeOverlay();
                                    settle();

                                    // The lists are filled in place before scanFinished is called
                                    // by hand, so the page reports two failed files and one
                                    // crashed one without any scan having run.
                                    page->getFailedPlugins() = {"/usr/lib/ladspa/broken_filter.so",
                                                                "/home/player/plugins/Old Synth.vst3"};
                                    page->getCrashedPlugins() = {"/home/player/plugins/Crashy Reverb.vst3"};
                                    page->scanFinished ({});
                                    settle();
                                    context.write ("plugin_failures", main);
                                    main.closeOverlay();
                                    settle();

                                    // The observer and both lists are declared outside the
                                    // dialog's block, so they outlive the dialog that is handed
                                    // them.
                                    NoObserver observer;
                                    juce::StringArray failed, crashed;
                                    {
                                        // Never started: only its card is wanted.
                                        PluginScanDialog dialog (main, observer, nullptr, juce::File(),
                                                                 controller.getPluginLists(), failed, crashed, {});
                                        settle();
                                        context.write ("plugin_scan_progress", main);
                                    }
                                    // The dialog is already destroyed here, and messages left over
                                    // from its closing are delivered while the main component
                                    // still exists.
                                    settle();
                                }
                            }
                        });
}

// Constructed at start-up, which puts the shooter in the registry under the name that picks it on
// the command line.
const ScreenshotRegistration pluginBrowser ("pluginbrowser", shootPluginBrowser);
} // namespace
