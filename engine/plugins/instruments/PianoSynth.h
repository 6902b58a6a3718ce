#pragma once

#include "engine/plugins/instruments/SampleSynthAccess.h"

/** The built-in instrument "mda Piano": the sampled piano engine as a plug-in instance.

    12 parameters in 6 groups, 8 programs (program 0 "Bright"), a 76-byte saved state.
    The processor factory makes one for a "Built-in" description with the identifier "mda Piano".
*/
class PianoSynth : public EngineSynth<mdaPiano>
{
public:
    PianoSynth();
    ~PianoSynth() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoSynth)
};
