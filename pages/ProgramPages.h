#pragma once

/** Hands the application the program's main screen: the window's content becomes a MainComponent whose
    modes get the program's pages and whose update check is the real one. The executable calls it once
    before the application starts; without it the window shows a plain status page (the app's own). */
void installProgramPages();
