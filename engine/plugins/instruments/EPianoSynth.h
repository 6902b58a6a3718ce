#pragma once

#include "engine/plugins/instruments/SampleSynthAccess.h"

/** The built-in instrument "mda ePiano": the sampled electric piano engine as a plug-in instance.

    12 parameters in 6 groups, 5 programs (program 0 "Plain"), a 76-byte saved state.
    The processor factory makes one for a "Built-in" description with the identifier "mda ePiano".
*/
class EPianoSynth : public EngineSynth<mdaEPiano>
{
public:
    EPianoSynth();
    ~EPianoSynth() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EPianoSynth)
};
