#pragma once

#include "recognition/records/NoteSet.h"

/** A short description of one frame decision. */
struct FrameSummary
{
    NoteSet notes;              ///< the decided set
    float rmsLevel = 0.0f;      ///< RMS of the main window's samples as pushed (times twice the input gain)
    double framePeriodMs = 0.0; ///< time covered since the previous analysed frame
    bool changed = false;       ///< notes differ from the same decision's set in the previous frame
};
