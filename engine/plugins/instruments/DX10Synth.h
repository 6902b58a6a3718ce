#pragma once

#include "engine/plugins/instruments/DX10.h"
#include "engine/plugins/instruments/EngineSynth.h"

/** The built-in instrument "mda DX10": the DX10 FM engine as a plug-in instance.

    16 parameters in 5 groups, 22 programs (program 0 "E.Piano Pad"), a 92-byte saved state.
    The processor factory makes one for a "Built-in" description with the identifier "mda DX10".
*/
class DX10Synth : public EngineSynth<DX10>
{
public:
    DX10Synth();
    ~DX10Synth() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DX10Synth)
};
