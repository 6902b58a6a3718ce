#pragma once

#include "engine/plugins/instruments/EngineSynth.h"
#include "engine/plugins/instruments/mdaJX10.h"

/** The built-in instrument "mda JX10": the JX10 analogue-style engine as a plug-in instance.

    24 parameters in 6 groups, 45 programs (program 0 "Solid Backing"), a 124-byte saved state.
    The processor factory makes one for a "Built-in" description with the identifier "mda JX10".
*/
class JX10Synth : public EngineSynth<mdaJX10>
{
public:
    JX10Synth();
    ~JX10Synth() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JX10Synth)
};
