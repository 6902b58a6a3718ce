#pragma once

#include "recognition/records/FrameSummary.h"
#include "recognition/tracking/NoteTracker.h"

#include <type_traits>

class CadenzorPlayer;

/** The record of one analysed frame: the final and raw note trackers, their summaries and the player
    whose recogniser made it.

    Written on the audio thread and copied through a lock-free queue to the message thread; every
    member is held inline, so a copy is a deep snapshot that never allocates.
*/
struct AnalysisFrame
{
    NoteTracker notes;                      ///< the final tracker: the notes after all frame decisions
    NoteTracker rawNotes;                   ///< the decoder's best set before restriction, holds and onset gate
    FrameSummary summary;                   ///< of the final decision
    FrameSummary rawSummary;                ///< of the raw decision (level 0)
    const CadenzorPlayer* source = nullptr; ///< not owned
};
