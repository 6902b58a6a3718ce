/*
 * Maps a mode kind to its fixed facts and to the function that builds its page. A lookup hands out
 * a reference into a constant table, and the caller runs the row's page function when it wants a
 * page. Kinds with a null function build nothing here.
 */
#include "pages/PageKinds.h"

#include "app/shell/ModeList.h"
#include "pages/advanced/AdvancedControlComponent.h"
#include "pages/plugins/PluginBrowser.h"

#include <iterator>

namespace
{
// The essential and advanced kinds both point here, so they show the same page.
std::unique_ptr<KVComponent> makeSettingsPage (MainComponent& main, KorvaneInterface& controller)
{
    return std::make_unique<AdvancedControlComponent> (&main, controller);
}

std::unique_ptr<KVComponent> makePluginsPage (MainComponent& main, KorvaneInterface& controller)
{
    return std::make_unique<PluginBrowser> (main, controller, 3);
}

using K = ModeKinds;

// kind, name, tooltip, has a tab, page
const PageKind rows[] = {
    {K::noMode, "None", "", false, nullptr},
    {K::startupMode, "Startup", "", false, nullptr},
    {K::essentialMode, "Essential",
     "It's easy to get started. This page gives you all necessary setup options in one screen.", true,
     makeSettingsPage},
    {K::advancedMode, "Advanced", "Advanced setup. All setup options in one screen.", true, makeSettingsPage},
    {K::recordMode, "Record", "Record Audio and MIDI or YouTube videos", true, nullptr},
    {K::recordSimpleMode, "Record Simple", "Record Audio and MIDI and export it for your DAW.", true, nullptr},
    {K::composerMode, "Composer", "Compose and Record.", true, nullptr},
    {K::rehearsalMode, "Rehersal", "", false, nullptr},
    {K::externalMode, "Other", "", false, nullptr},
    {K::pluginsMode, "Plugins",
     "Use 3rd party instrument and effect plugins. Here you can add, remove and scan for plugins.", true,
     makePluginsPage},
};
// This checks the number of rows but not their order; a row out of place is caught by the
// comparison in find.
static_assert (std::size (rows) == ModeKinds::numModeKinds, "one row per mode kind");

const PageKind outsideTheTable{-1, "", "", false, nullptr};
} // namespace

// The range test runs before the row is read, so -1 or numModeKinds never indexes the array.
const PageKind& PageKinds::find (int kind) noexcept
{
    // Rows stand in kind order, so the kind is the index.
    return juce::isPositiveAndBelow (kind, (int) std::size (rows)) && rows[kind].kind == kind ? rows[kind]
                                                                                              : outsideTheTable;
}
