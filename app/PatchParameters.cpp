/*
 * Holds the fixed table of a patch's numeric settings and answers look-ups in it by key. Nothing
 * here changes at run time: the functions return references to static data, which stay valid after
 * the call. Each row also decides the child name and number type its value is stored with. A new
 * setting therefore needs a row, an entry in floatKeys if it is fractional, and a place in the
 * apply order if loading is to apply it.
 */
#include "app/PatchParameters.h"

namespace
{
// Integer parameters are stored as integers, the others as doubles.
constexpr int floatKeys[] = {noiseGateKey,        velocityGainKey, velocityToneKey, instrumentGainKey,
                             guitarizerAmountKey, effectGainKey,   masterWetKey};

const PatchParameter undefinedParameter{-1, "Undefined", 0.0f, 0, 0};
} // namespace

juce::Identifier PatchParameter::getStorageType() const
{
    // "noise gate" is stored as "noise-gate", so changing a row's name cuts it off from the values
    // in existing patches.
    return juce::String (name).replaceCharacter (' ', '-');
}

bool PatchParameter::isFloat() const noexcept
{
    for (auto k : floatKeys)
        if (k == key)
            return true;
    return false;
}

const PatchParameter (&PatchParameterTable::getRows())[numRows]
{
    static const PatchParameter rows[numRows] = {
        {noiseGateKey, "noise gate", 0.15f, 0, 1},
        {polyphonyKey, "polyphony", 6.0f, 1, 6},
        {tuningKey, "tuning", 40.0f, 38, 40},
        {velocityGainKey, "velocity gain", 0.5f, 0, 1},
        {velocityToneKey, "velocity tone", 0.66f, 0, 1},
        {velocityCurveKey, "velocity curve", 0.0f, -2, 2},
        {pitchBendsKey, "pitch bends", 0.0f, 0, 1},
        {pitchBendRangeKey, "pitch bend range", 2.0f, 0, 12},
        {pitchShiftKey, "pitch shift", 0.0f, -24, 24},
        {sustainKey, "sustain", 0.0f, 0, 3},
        {instrumentGainKey, "instrument gain", 0.5f, 0, 1},
        {effectGainKey, "effect gain", 0.5f, 0, 1},
        {guitarizerEnabledKey, "guitarizer enabled", 0.0f, 0, 1},
        {guitarizerAmountKey, "guitarizer amount", 0.5f, 0, 1},
        {masterWetKey, "master wet", 0.5f, 0, 1},
    };
    return rows;
}

const PatchParameter& PatchParameterTable::find (int key) noexcept
{
    for (const auto& row : getRows())
        if (row.key == key)
            return row;
    return undefinedParameter;
}

const int (&PatchParameterTable::getApplyOrder())[14]
{
    // Has one entry fewer than the table: pitchBendsKey is the row left out.
    static const int order[14] = {polyphonyKey,    tuningKey,         noiseGateKey,         velocityGainKey,
                                  velocityToneKey, velocityCurveKey,  pitchBendRangeKey,    pitchShiftKey,
                                  sustainKey,      instrumentGainKey, guitarizerEnabledKey, guitarizerAmountKey,
                                  effectGainKey,   masterWetKey};
    return order;
}
