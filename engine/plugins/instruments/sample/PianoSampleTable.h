#pragma once

#include "engine/plugins/instruments/sample/SampleKeygroup.h"

#include <cstdint>
#include <vector>

/** The piano engine's fifteen looped 16-bit recordings, one per keygroup, laid end to end.

    The recordings are synthesised by our own tone generator (inharmonic string partials with a hammer
    strike and per-partial decay), each sounding at its keygroup's root when replayed at 22050 Hz, with
    its loop on whole cycles and followed by its extra sample. The table is built once per process, on
    the first call of getSamples (an engine's constructor makes that call on the message thread), and is
    read-only afterwards.
*/
struct PianoSampleTable
{
    static constexpr int numSamples = 586350;
    static constexpr int numKeygroups = 15;
    static constexpr double sampleRate = 22050.0;

    /** Root, high, pos, end and loop of each keygroup, lowest first; the last serves every note above. */
    static constexpr SampleKeygroup keygroups[numKeygroups] = {
        {36, 37, 0, 36275, 14774},       {40, 41, 36278, 83135, 16268},   {43, 45, 83137, 146756, 33541},
        {48, 49, 146758, 204997, 21156}, {52, 53, 204999, 244908, 17191}, {55, 57, 244910, 290978, 23286},
        {60, 61, 290980, 342948, 18002}, {64, 65, 342950, 391750, 19746}, {67, 69, 391752, 436915, 22253},
        {72, 73, 436917, 468807, 8852},  {76, 77, 468809, 492772, 9693},  {79, 81, 492774, 532293, 10596},
        {84, 85, 532295, 560192, 6011},  {88, 89, 560194, 574121, 3414},  {93, 999, 574123, 586343, 2399}};

    /** The shared table of numSamples values, generated on the first call. */
    static const std::int16_t* getSamples();

    /** Generates a fresh copy of the table. */
    static std::vector<std::int16_t> generate();
};
