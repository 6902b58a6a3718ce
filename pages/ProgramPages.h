#pragma once

#include "app/shell/ProgramServices.h"

/** The program's factories: the window's content is a MainComponent whose modes get the program's pages,
    whose "Create Midi Machines" opens the script editor and whose update check is the real one (or, with
    checkForUpdates off, none, for tests and pictures that must not reach the server); hosted plug-in
    states from files are checked in a child copy of the program before they are restored. The executable
    hands them to the application once, before it starts; without them the window shows a plain status
    page (the app's own). */
ProgramServices makeProgramServices (bool checkForUpdates = true);
