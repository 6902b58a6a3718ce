#pragma once

/** Hands the application the program's main screen: the window's content becomes a MainComponent whose
    modes get the program's pages and whose update check is the real one (or, with checkForUpdates off,
    one that only records what it is asked, for tests and pictures that must not reach the server). The
    executable calls it once before the application starts; without it the window shows a plain status
    page (the app's own). */
void installProgramPages (bool checkForUpdates = true);

/** Takes back everything installProgramPages set, so the next window gets the app's own content. */
void uninstallProgramPages();
