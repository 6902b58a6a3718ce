#pragma once

#include "app/controller/PatchParameterStore.h"

namespace korvane::test
{

/** A control observer that keeps the key and normalised value of every change it is told of, in order. */
struct RecordingControl : PatchParameterStore::ControlObserver
{
    void controlValueApplied (int, float) override {}
    void controlValueChanged (int key, float normalised) override
    {
        keys.add (key);
        values.add (normalised);
    }

    juce::Array<int> keys;
    juce::Array<float> values;
};

} // namespace korvane::test
