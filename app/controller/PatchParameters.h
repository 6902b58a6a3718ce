#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class CadenzorPlayer;
class PatchParameterStore;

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

/** How a parameter's value sits in the patch and is read back. */
enum class ParameterStorage
{
    decimal,   ///< a double
    integer,   ///< an int
    signedByte ///< an int, read back as a signed 8-bit number
};

/** What a setter does to the value it is given before anything else sees it. */
enum class ParameterWriteRule
{
    asGiven,
    negativeIsDefault, ///< a negative value becomes the default
    wrapToSignedByte,  ///< cut to a signed 8-bit number
    onWhenPositive     ///< 1 above 0, else 0 (a stored -1 is off)
};

/** One numeric player setting of a patch, with every fact about it: its storage, its default, its range
    and the mapping of that range to the 0..1 of controls and MIDI learn, the player call that makes it
    sound and its place when a patch is applied.

    The range's convertFrom0to1 gives the unrounded value (what a control shows for a learned value);
    fromNormalised also snaps it to a value the setter takes. No setter clamps to the range. */
struct PatchParameter
{
    int key;
    const char* name; ///< lower case, words separated by blanks
    float defaultValue;
    ParameterStorage storage;
    ParameterWriteRule writeRule;
    juce::NormalisableRange<float> range;
    /** A control shows the value times this (the gains and mixes as percent). */
    double controlScale;
    /** Where applying a patch sets it, counted from 0; -1 for pitch bends, which reach the player
        through the bend range's setter (so loading adds no pitch-bends child to the patch). */
    int applyPosition;
    /** Where the MIDI learn overlay puts its button, counted from 0; -1 for a parameter that cannot be
        learned. */
    int learnPosition;
    /** Hands the value to the player; other parameters it depends on are read from store. */
    void (*applyToPlayer) (CadenzorPlayer& player, double value, const PatchParameterStore& store);
    /** The player's tuning record carries the pitch shift and bend range, so they must be set again. */
    bool reappliesPitch;

    /** The patch child that stores the value: the name with every blank replaced by '-'. */
    juce::Identifier getStorageType() const;
    bool isFloat() const noexcept { return storage == ParameterStorage::decimal; }
    /** What a slider over the parameter shows: from the value at 0 to the value at 1 of the mapping (the
        bend range's 1..12 for its 0..12), times the control scale, in steps of one shown unit (a percent,
        a semitone). */
    juce::NormalisableRange<double> getControlRange() const;
    /** The lowest and highest value the parameter is meant to take (informative). */
    int getMinimum() const noexcept { return (int) range.start; }
    int getMaximum() const noexcept { return (int) range.end; }
    /** The default as the setter would store it. */
    double getDefault() const noexcept;
    /** value on the 0..1 scale, clamped. */
    float toNormalised (double value) const;
    /** The value a normalised value stands for, as the setter takes it. */
    double fromNormalised (float normalised) const;
    /** The value the setter stores for value. */
    double prepare (double value) const noexcept;
    /** A value read from the patch, as the parameter's getter gives it. */
    double fromStored (const juce::var& stored) const;
};

/** The fifteen parameters, in table order (which is not key order: searches take the first row with a
    key, and MIDI-learn entries are read in this order). A new parameter is one more row; the orders
    below are read from its columns. */
struct PatchParameterTable
{
    static constexpr int numRows = 15;

    /** The rows in table order. */
    static const PatchParameter (&getRows())[numRows];

    /** The first row with the key; a row named "Undefined" (default 0) for a key not in the table. */
    static const PatchParameter& find (int key) noexcept;

    /** True for the keys of the table's rows. */
    static bool isParameter (int key) noexcept;

    /** The rows a patch load sets (all but pitch bends), in the order it applies them. */
    static const std::vector<const PatchParameter*>& getApplyOrder();

    /** The rows MIDI learn offers, in the order of the overlay's buttons. */
    static const std::vector<const PatchParameter*>& getLearnOrder();

    /** The names of the sustain modes, by mode. */
    static const juce::StringArray& getSustainModeNames();
};
