#pragma once

#include "engine/queues/LatestEntriesFifo.h"
#include "recognition/records/AnalysisFrame.h"

/** Analysed frames from the players (audio thread) to the engine's update (message thread). It holds
    the newest 99 frames: while the update is not being called, a new frame replaces the oldest one, so
    observers always get the latest frames. The frame is held inline, so copying one in or out never
    allocates. */
using AnalysisFrameFifo = LatestEntriesFifo<AnalysisFrame, 99>;
