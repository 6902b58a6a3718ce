#pragma once

#include "engine/plugins/instruments/EngineSynth.h"
#include "engine/plugins/instruments/sample/mdaEPiano.h"
#include "engine/plugins/instruments/sample/mdaPiano.h"

/** How the wrappers of the two sample engines (piano and electric piano) reach their program records,
    which hold `param` and `name`, and their voice counts; the two engines' SynthEngineAccess below.
*/
template <typename Engine>
struct SampleSynthAccess
{
    using ProgramRecord = typename Engine::Program;

    static ProgramRecord& program (Engine& engine, int index) noexcept { return engine.getProgram (index); }
    static float* values (ProgramRecord& record) noexcept { return record.param; }
    static char* name (ProgramRecord& record) noexcept { return record.name; }
    static int activeVoices (const Engine& engine) noexcept { return engine.getNumActiveVoices(); }
};

template <>
struct SynthEngineAccess<mdaPiano> : SampleSynthAccess<mdaPiano>
{
};

template <>
struct SynthEngineAccess<mdaEPiano> : SampleSynthAccess<mdaEPiano>
{
};
