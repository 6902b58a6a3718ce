#pragma once

#include "app/controller/PatchParameterStore.h"

namespace korvane::test
{

/** A control observer that keeps the key and normalised value of every change it is told of, in order,
    and counts the reloads. */
struct RecordingControl : PatchParameterStore::ControlObserver
{
    void controlValueApplied (int, float) override {}
    void controlValueChanged (int key, float normalised) override
    {
        keys.add (key);
        values.add (normalised);
    }
    void parametersReloaded() override { reloadsAfterKeys.add (keys.size()); }

    juce::Array<int> keys;
    juce::Array<float> values;
    /** For each reload, how many changes had been told before it. */
    juce::Array<int> reloadsAfterKeys;
};

} // namespace korvane::test
