#pragma once

#include "engine/plugins/instruments/sample/SampleKeygroup.h"

#include <cstdint>
#include <vector>

/** The electric piano engine's 33 looped 16-bit recordings: eleven key ranges of three velocity layers.

    Keygroup 3r + layer belongs to key range r and velocity layer 0, 1 or 2; root and high are held
    only in a range's layer-0 entry, and ranges 9 and 10 share one recording between layers 0 and 1.
    The recordings are synthesised by our own tone generator (a tine with its bell partials, brighter
    for the higher layers), each sounding at its range's root when replayed at 32000 Hz with its loop on
    whole cycles. The engine plays a loop up to end - 1, so sample end is the loop's repeat of end - loop.

    The table is built once per process on the first call of getSamples, which also blends the loop ends
    once, so no engine ever writes the table while another renders from it.
*/
struct EPianoSampleTable
{
    static constexpr int numSamples = 422418;
    static constexpr int numKeygroups = 33;
    static constexpr int numRanges = 11;
    static constexpr double sampleRate = 32000.0;

    /** Root, high, pos, end and loop of each keygroup, in the order range 0 layers 0-2, range 1 ... */
    static constexpr SampleKeygroup keygroups[numKeygroups] = {
        {36, 39, 0, 8476, 4400},         {0, 0, 8477, 16248, 4903},    {0, 0, 16249, 34565, 6398},
        {43, 45, 34566, 41384, 3938},    {0, 0, 41385, 45760, 1633},   {0, 0, 45761, 65211, 5245},
        {48, 51, 65212, 72897, 2937},    {0, 0, 72898, 78626, 2203},   {0, 0, 78627, 100387, 6368},
        {55, 57, 100388, 116297, 10452}, {0, 0, 116298, 127661, 5217}, {0, 0, 127662, 144113, 3099},
        {60, 63, 144114, 152863, 4284},  {0, 0, 152864, 173107, 3916}, {0, 0, 173108, 192734, 2937},
        {67, 69, 192735, 204598, 4732},  {0, 0, 204599, 218995, 4733}, {0, 0, 218996, 233801, 2285},
        {72, 75, 233802, 248011, 4098},  {0, 0, 248012, 265287, 4099}, {0, 0, 265288, 282255, 3609},
        {79, 81, 282256, 293776, 2446},  {0, 0, 293777, 312566, 6278}, {0, 0, 312567, 330200, 2283},
        {84, 87, 330201, 348889, 2689},  {0, 0, 348890, 365675, 4370}, {0, 0, 365676, 383661, 5225},
        {91, 93, 383662, 393372, 2811},  {0, 0, 383662, 393372, 2811}, {0, 0, 393373, 406045, 4522},
        {96, 999, 406046, 414486, 2306}, {0, 0, 406046, 414486, 2306}, {0, 0, 414487, 422408, 2169}};

    /** The shared table of numSamples values, generated and loop-blended on the first call. */
    static const std::int16_t* getSamples();

    /** Generates a fresh copy of the table, loop ends not yet blended. */
    static std::vector<std::int16_t> generate();

    /** Cross-fades the last 51 samples of the loops of keygroups 0 to 27 into the samples one loop
        earlier. Applied once to the shared table; every further pass would wear the samples down. */
    static void blendLoopEnds (std::int16_t* table) noexcept;
};
