#pragma once

#include "app/shell/ModeList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HostedStateCheck;
class KorvaneInterface;
class KVComponent;
class MainComponent;
class UpdateCheckFront;

/** The factories through which the application reaches the pages it may not include: the window's
    content, the pages of the modes, the update check and the script editor page; and the check of hosted
    plug-in states, which the application installs for its run.

    The executable makes one set at start-up (app/shell/Main.cpp) and hands it to the application, which
    hands it to the window; the window gives it to its content, which keeps a copy for its pages. Tests and
    pictures build their own set. An empty factory means none: the window shows a status page, a mode
    shows an empty page, there is no update check and no script editor; without a state check, saved
    states are restored as they are.
    @code
    ProgramServices services;
    services.makePage = [] (MainComponent& main, KorvaneInterface& controller, int kind) { ... };
    MainAppWindow window (controller, modes, services);
    @endcode
*/
struct ProgramServices
{
    /** Makes the window's content (the main screen); services is the set it belongs to. */
    using ContentFactory = std::function<std::unique_ptr<juce::Component> (KorvaneInterface&, const ModeList&,
                                                                           const ProgramServices& services)>;
    /** Builds the page of a mode kind (null for a kind without a page). */
    using PageFactory = std::function<std::unique_ptr<KVComponent> (MainComponent&, KorvaneInterface&, int kind)>;
    /** Builds the update check of the main screen. */
    using UpdateCheckFactory = std::function<std::unique_ptr<UpdateCheckFront> (MainComponent&, KorvaneInterface&)>;
    /** Builds the MIDI Machine script editor page. */
    using ScriptEditorFactory = std::function<std::unique_ptr<KVComponent> (MainComponent&, KorvaneInterface&)>;
    /** Allocates an image of a size in physical pixels, as the window's back buffer will be. */
    using WindowImageFactory = std::function<juce::Image (int width, int height)>;
    /** Told what a start-up stage does as it begins (a stage may throw std::bad_alloc from here). */
    using StartStageHook = std::function<void (const char* stage)>;

    ContentFactory makeContent;
    PageFactory makePage;
    UpdateCheckFactory makeUpdateCheck;
    ScriptEditorFactory makeScriptEditor;
    /** Checks a hosted plug-in's saved state before it is restored (shared: every copy of the set names
        the same check). */
    std::shared_ptr<HostedStateCheck> stateCheck;
    /** The image the application allocates before the window shows, to learn whether its back buffer
        will get its pixels (empty: a software image, as the window's renderer makes). */
    WindowImageFactory makeWindowImage;
    /** Called as each start-up stage begins (empty: nothing); tests make a stage run out of memory. */
    StartStageHook onStartStage;
};
