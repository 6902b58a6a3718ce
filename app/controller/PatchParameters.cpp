/*
 * Describes every patch parameter as one table row and gives the conversions that read it. A value
 * to be set passes through prepare and then the row's player hook; a value from the tree comes
 * back through fromStored; controls and MIDI learn use toNormalised and fromNormalised, which rely
 * on the row's range. The ranges carry their own conversion functions, so their start and end are
 * not always the values a control can reach. Apply and learn orders are lists of pointers into the
 * same static table, sorted once on first use.
 */
#include "app/controller/PatchParameters.h"

#include "app/controller/PatchParameterStore.h"
#include "engine/player/CadenzorPlayer.h"
#include "recognition/records/Tuning.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using Range = juce::NormalisableRange<float>;

/** Rounds to the nearest integer, halves to the even neighbour. */
float nearest (float, float, float x)
{
    return std::nearbyint (x);
}

// Has the three-argument shape of a range function, so it can serve as either conversion or as the
// snap.
float unchanged (float, float, float x)
{
    return x;
}

/** A straight line over start..end; snap rounds what a learned value gives. */
Range linear (float start, float end, Range::ValueRemapFunction snap = nearest)
{
    // The tuning row, 38 to 40, turns a learned 0.5 into 39 and shows 39 as 0.5.
    return {start, end, [] (float s, float e, float p) { return s + (e - s) * p; },
            [] (float s, float e, float v) { return (v - s) / (e - s); }, std::move (snap)};
}

/** The gains and mixes: stored, shown and learned as they are. */
Range share()
{
    // The snap must be unchanged too: with nearest, a learned 0.37 would become 0.
    return {0.0f, 1.0f, unchanged, unchanged, unchanged};
}

/** Off below 2 voices, on above; a learned value picks 1 or 5 voices. */
Range voices()
{
    // The bounds 1 and 6 are ignored by these functions. The default of 6 voices shows as on, but
    // a learned value above 0.5 gives 5.
    return {1.0f, 6.0f, [] (float, float, float p) { return p <= 0.5f ? 1.0f : 5.0f; },
            [] (float, float, float v) { return v > 1.0f ? 1.0f : 0.0f; }, unchanged};
}

/** 1..12 semitones over 0..1; 0 (no range) shows as 1. */
Range bendRange()
{
    // A learned 0.5 gives 6.5, which nearest turns into 6, the even neighbour.
    return {0.0f, 12.0f, [] (float, float, float p) { return 11.0f * p + 1.0f; },
            [] (float, float, float v) { return (v - 1.0f) / 11.0f; }, nearest};
}

// No shift sits in the middle of the scale: 0 shows as 0.5, and a learned 0.75 gives 12.
Range shift()
{
    return {-24.0f, 24.0f, [] (float, float, float p) { return 48.0f * p - 24.0f; },
            [] (float, float, float v) { return (v + 24.0f) * (1.0f / 48.0f); }, nearest};
}

/** Over the sustain modes there are, not over the informative range. */
Range sustainModes()
{
    // Static, so the lambdas below can use it without a capture. Three names make it 2: a learned
    // 0.5 picks mode 1, and a stored 3 is limited to 2 and shows as 1.
    static const float lastMode = (float) (PatchParameterTable::getSustainModeNames().size() - 1);
    return {0.0f, 3.0f, [] (float, float, float p) { return lastMode * p; },
            [] (float, float, float v) { return lastMode > 0.0f ? juce::jlimit (0.0f, lastMode, v) / lastMode : 0.0f; },
            nearest};
}

Range onOff()
{
    return {0.0f, 1.0f, unchanged, [] (float, float, float v) { return v > 0.0f ? 1.0f : 0.0f; }, nearest};
}

float asFloat (double v)
{
    return (float) v;
}

// Cuts towards zero, so 1.9 gives 1 and -1.9 gives -1.
int asInt (double v)
{
    return (int) v;
}

// Only the first open note follows the value: 38 gives 38, 45, 50, 55, 59, 64. The 69 lies beyond
// the string count of 6, though the copy fills all maxStrings entries. The pitch shift is not part
// of the record; the row's last flag makes the store put it back afterwards.
void setTuning (CadenzorPlayer& player, double value, const PatchParameterStore&)
{
    TuningRecord record;
    record.stringCount = 6;
    const std::uint8_t notes[Tuning::maxStrings] = {(std::uint8_t) asInt (value), 45, 50, 55, 59, 64, 69};
    std::copy (std::begin (notes), std::end (notes), record.openNote);
    record.transpose = 0;
    player.setTuning (record);
}

// The range reaches the player only while bends are on.
void setBendsEnabled (CadenzorPlayer& player, double value, const PatchParameterStore& store)
{
    player.setPitchBendRange (asInt (value) != 0 ? asInt (store.getValue (pitchBendRangeKey)) : 0);
}

// Hooks run before the tree is written, so the new range must come from value and only the switch
// from the store. With bends off, a range of 5 sends 0 but is stored as 5, and switching bends on
// later sends that 5.
void setBendRange (CadenzorPlayer& player, double value, const PatchParameterStore& store)
{
    player.setPitchBendRange (asInt (store.getValue (pitchBendsKey)) != 0 ? asInt (value) : 0);
}

using Storage = ParameterStorage;
using Rule = ParameterWriteRule;

// The player's setter is a template argument, so each instance is an ordinary function with the
// same signature as the handwritten hooks.
template <void (CadenzorPlayer::*set) (float)>
void floatHook (CadenzorPlayer& player, double value, const PatchParameterStore&)
{
    (player.*set) (asFloat (value));
}

template <void (CadenzorPlayer::*set) (int)>
void intHook (CadenzorPlayer& player, double value, const PatchParameterStore&)
{
    (player.*set) (asInt (value));
}

// What find returns for a key without a row. It has no player hook and no place in either order.
const PatchParameter undefinedParameter{-1,  "Undefined", 0.0f, Storage::integer, Rule::asGiven, share(),
                                        1.0, -1,          -1,   nullptr,          false};

/** The rows whose position (applyPosition or learnPosition) is set, in that position's order. Positions
    are only an order: two rows with one position keep their table order. */
std::vector<const PatchParameter*> rowsInOrderOf (int PatchParameter::*position)
{
    // The pointers stay valid because the rows are a static array that is never copied or resized.
    std::vector<const PatchParameter*> rows;
    for (const auto& row : PatchParameterTable::getRows())
        if (row.*position >= 0)
            rows.push_back (&row);
    std::stable_sort (rows.begin(), rows.end(),
                      [position] (const PatchParameter* a, const PatchParameter* b)
                      { return a->*position < b->*position; });
    return rows;
}
} // namespace

juce::Identifier PatchParameter::getStorageType() const
{
    // The row's name is also its key in patch files: "pitch bend range" is stored as
    // "pitch-bend-range". Renaming a row makes existing patches fall back to its default.
    return juce::String (name).replaceCharacter (' ', '-');
}

juce::NormalisableRange<double> PatchParameter::getControlRange() const
{
    // The ends come from the conversion, not from the range's bounds, so a control offers only
    // what can be learned: 1 to 5 for polyphony, 1 to 12 for the bend range, 0 to 100 for a gain
    // scaled by 100.
    return {range.convertFrom0to1 (0.0f) * controlScale, range.convertFrom0to1 (1.0f) * controlScale, 1.0};
}

double PatchParameter::getDefault() const noexcept
{
    if (storage == Storage::decimal)
        return defaultValue;
    // Narrowed in the same way as fromStored, so a default and a stored copy of it read alike.
    const auto rounded = (int) std::floor (defaultValue + 0.5f);
    return storage == Storage::signedByte ? (double) (juce::int8) rounded : (double) rounded;
}

float PatchParameter::toNormalised (double value) const
{
    return key < 0 ? 0.0f : range.convertTo0to1 ((float) value);
}

double PatchParameter::fromNormalised (float normalised) const
{
    // Converts first and snaps second. The row's write rule is not applied here;
    // PatchParameterStore::set does that through prepare.
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

// Applies the write rule before the cast to the storage's number type. The order matters for
// on/off rows: 0.4 becomes 1, whereas casting first would make it 0.
double PatchParameter::prepare (double value) const noexcept
{
    switch (writeRule)
    {
    case Rule::negativeIsDefault:
        // A noise gate of -1 becomes 0.15, while 0 is kept as a real setting.
        value = value < 0.0 ? defaultValue : value;
        break;
    case Rule::wrapToSignedByte:
        // Goes through int because converting an out-of-range double straight to a signed byte is
        // undefined. 200 becomes -56.
        value = (juce::int8) (int) value;
        break;
    case Rule::onWhenPositive:
        value = value > 0.0 ? 1.0 : 0.0;
        break;
    case Rule::asGiven:
        break;
    }
    // Decimals are handed around as floats, integers as ints.
    return storage == Storage::decimal ? (double) (float) value : (double) (int) value;
}

// Follows the storage only, not the write rule: a negative noise gate in a patch is returned as it
// is and becomes the default when set prepares it.
double PatchParameter::fromStored (const juce::var& stored) const
{
    switch (storage)
    {
    case Storage::decimal:
        return (float) (double) stored;
    case Storage::signedByte:
        return (juce::int8) (int) stored;
    case Storage::integer:
        break;
    }
    return (int) stored;
}

// Apply positions put polyphony and tuning first, the two rows that make the store send the pitch
// again. A position of -1 leaves a row out of that order, as with pitch bends in the apply order
// and tuning in the learn order.
const PatchParameter (&PatchParameterTable::getRows())[numRows]
{
    // key, name, default, storage, write rule, range, control scale, apply position, learn position, player,
    // re-applies pitch
    static const PatchParameter rows[] = {
        {noiseGateKey, "noise gate", 0.15f, Storage::decimal, Rule::negativeIsDefault, share(), 100.0, 2, 0,
         floatHook<&CadenzorPlayer::setNoiseGate>, false},
        {polyphonyKey, "polyphony", 6.0f, Storage::integer, Rule::asGiven, voices(), 1.0, 0, 1,
         intHook<&CadenzorPlayer::setPolyphony>, true},
        {tuningKey, "tuning", 40.0f, Storage::integer, Rule::asGiven, linear (38.0f, 40.0f), 1.0, 1, -1, setTuning,
         true},
        {velocityGainKey, "velocity gain", 0.5f, Storage::decimal, Rule::asGiven, share(), 100.0, 3, 3,
         floatHook<&CadenzorPlayer::setVelocityGain>, false},
        {velocityToneKey, "velocity tone", 0.66f, Storage::decimal, Rule::asGiven, share(), 100.0, 4, 2,
         floatHook<&CadenzorPlayer::setVelocityTone>, false},
        {velocityCurveKey, "velocity curve", 0.0f, Storage::signedByte, Rule::wrapToSignedByte,
         linear (-2.0f, 2.0f, [] (float, float, float v) { return std::floor (v + 0.5f); }), 1.0, 5, 4,
         intHook<&CadenzorPlayer::setVelocityCurve>, false},
        {pitchBendsKey, "pitch bends", 0.0f, Storage::signedByte, Rule::asGiven, linear (0.0f, 1.0f), 1.0, -1, 5,
         setBendsEnabled, false},
        {pitchBendRangeKey, "pitch bend range", 2.0f, Storage::signedByte, Rule::asGiven, bendRange(), 1.0, 6, 6,
         setBendRange, false},
        {pitchShiftKey, "pitch shift", 0.0f, Storage::signedByte, Rule::wrapToSignedByte, shift(), 1.0, 7, 7,
         [] (CadenzorPlayer& p, double v, const PatchParameterStore&) { p.setPitchShift ((juce::int8) asInt (v)); },
         false},
        {sustainKey, "sustain", 0.0f, Storage::integer, Rule::asGiven, sustainModes(), 1.0, 8, -1,
         intHook<&CadenzorPlayer::setSustainMode>, false},
        {instrumentGainKey, "instrument gain", 0.5f, Storage::decimal, Rule::asGiven, share(), 100.0, 9, 8,
         floatHook<&CadenzorPlayer::setInstrumentGain>, false},
        {effectGainKey, "effect gain", 0.5f, Storage::decimal, Rule::asGiven, share(), 100.0, 12, 9,
         floatHook<&CadenzorPlayer::setEffectGain>, false},
        {guitarizerEnabledKey, "guitarizer enabled", 0.0f, Storage::integer, Rule::onWhenPositive, onOff(), 1.0, 10, -1,
         [] (CadenzorPlayer& p, double v, const PatchParameterStore&) { p.setGuitarizerEnabled (v != 0.0); }, false},
        {guitarizerAmountKey, "guitarizer amount", 0.5f, Storage::decimal, Rule::asGiven, share(), 100.0, 11, -1,
         floatHook<&CadenzorPlayer::setGuitarizerAmount>, false},
        {masterWetKey, "master wet", 0.5f, Storage::decimal, Rule::asGiven, share(), 100.0, 13, 10,
         floatHook<&CadenzorPlayer::setMasterWet>, false},
    };
    // The array takes its size from its rows, so a forgotten row stops the build; with a size of
    // numRows it would be filled with zeros unnoticed.
    static_assert (std::size (rows) == numRows, "numRows counts the rows");
    return rows;
}

const PatchParameter& PatchParameterTable::find (int key) noexcept
{
    for (const auto& row : getRows())
        if (row.key == key)
            return row;
    // The reference is valid even for an unknown key, so callers compare the row's key with theirs
    // before trusting its default.
    return undefinedParameter;
}

bool PatchParameterTable::isParameter (int key) noexcept
{
    return find (key).key == key;
}

const std::vector<const PatchParameter*>& PatchParameterTable::getApplyOrder()
{
    static const auto order = rowsInOrderOf (&PatchParameter::applyPosition);
    return order;
}

const std::vector<const PatchParameter*>& PatchParameterTable::getLearnOrder()
{
    // This order differs from the apply order: velocity tone comes before velocity gain here, and
    // sustain and both guitarizer rows are left out.
    static const auto order = rowsInOrderOf (&PatchParameter::learnPosition);
    return order;
}

const juce::StringArray& PatchParameterTable::getSustainModeNames()
{
    // The position of a name is the stored sustain value, so reordering changes existing patches.
    // The count also scales learned values: with a fourth name, 0.5 would give 1.5 and pick mode 2
    // instead of 1.
    static const juce::StringArray names{"Defined by instrument", "Stack (with CC64)",
                                         "Hold and Switch to Guitar Amp (with CC64)"};
    return names;
}
