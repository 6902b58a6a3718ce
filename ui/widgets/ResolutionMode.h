#pragma once

/** The main window's current resolution mode id (-1 before the window sets it). Lists read it to pick
    their face: ids 3, 4 and 5 are the small-screen modes. Message thread only. */
extern int currentResolutionMode;

/** True for the resolution modes whose lists show the arrow selector. */
inline bool isSmallScreenMode (int mode) noexcept
{
    return mode >= 3 && mode <= 5;
}
