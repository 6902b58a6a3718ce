#pragma once

#include "engine/queues/LockFreeFifo.h"
#include "recognition/records/AnalysisFrame.h"

/** Analysed frames from the players (audio thread) to the engine's update (message thread): 100 slots,
    99 frames. The frame is held inline, so copying one in or out never allocates. */
using AnalysisFrameFifo = LockFreeFifo<AnalysisFrame, 100>;
