#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The keys of the patch's player settings; noParameter stands for none in MIDI learn. */
enum PatchParameterKey
{
    noiseGateKey = 0,
    polyphonyKey = 1,
    tuningKey = 2,
    velocityGainKey = 3,
    velocityToneKey = 4,
    velocityCurveKey = 5,
    pitchBendsKey = 6,
    pitchBendRangeKey = 7,
    pitchShiftKey = 8,
    sustainKey = 9,
    instrumentGainKey = 10,
    guitarizerEnabledKey = 11,
    guitarizerAmountKey = 12,
    effectGainKey = 13,
    masterWetKey = 14,
    noParameter = 16
};

/** One of the fifteen numeric player settings a patch carries, with its default and informative range
    (no setter clamps to it). */
struct PatchParameter
{
    int key;
    const char* name; ///< lower case, words separated by blanks
    float defaultValue;
    int minimum;
    int maximum;

    /** The patch child that stores the value: the name with every blank replaced by '-'. */
    juce::Identifier getStorageType() const;
    /** True for the parameters that are stored as floats. */
    bool isFloat() const noexcept;
};

/** The fifteen parameters, in table order (which is not key order: searches take the first row with a
    key, and MIDI-learn entries are read in this order). */
struct PatchParameterTable
{
    static constexpr int numRows = 15;

    /** The rows in table order. */
    static const PatchParameter (&getRows())[numRows];

    /** The first row with the key; a row named "Undefined" (default 0) for a key not in the table. */
    static const PatchParameter& find (int key) noexcept;

    /** The order in which loading a patch applies the parameters. */
    static const int (&getApplyOrder())[14];
};
