#pragma once

#include "engine/plugins/instruments/Synth.h"
#include "engine/plugins/instruments/SynthState.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/** How EngineSynth reaches an engine's program records and its voice count. This default fits
    engines with getProgramRecord (index) whose records hold `values` and `name`, and with
    getActiveVoiceCount(); an engine of another shape specialises it beside its wrapper.
*/
template <typename Engine>
struct SynthEngineAccess
{
    using ProgramRecord = std::remove_reference_t<decltype (std::declval<Engine&>().getProgramRecord (0))>;

    static ProgramRecord& program (Engine& engine, int index) noexcept { return engine.getProgramRecord (index); }
    static float* values (ProgramRecord& record) noexcept { return record.values; }
    static char* name (ProgramRecord& record) noexcept { return record.name; }
    static int activeVoices (const Engine& engine) noexcept { return engine.getActiveVoiceCount(); }
};

/** The body that the built-in instruments share: a Synth holding one synthesis engine by value and
    forwarding blocks, parameters, programs and the saved state to it.

    The engine type provides the constants numParameters and numPrograms, and process (int, float**,
    int, juce::MidiBuffer&), setSampleRate, setProgram, setParameter, update, getCurrentProgram, and
    getParameterName, getParameterDisplay and getParameterLabel, which write into a char buffer; its
    program records (numParameters floats and a 24-byte name) are reached through SynthEngineAccess.

    Every engine access takes Synth::engineLock (see Synth). Indices outside the engine's ranges are
    ignored (or read as 0 and empty texts), and every value stored is kept within 0 to 1.
*/
template <typename Engine>
class EngineSynth : public Synth
{
public:
    using Access = SynthEngineAccess<Engine>;
    using ProgramRecord = typename Access::ProgramRecord;

    /** The parameter indices of each group, in the order the generic parameter editor shows them. */
    using GroupTable = std::vector<std::vector<int>>;

    static constexpr int numParameters = Engine::numParameters;
    static constexpr int numPrograms = Engine::numPrograms;
    /** The size of the saved state in bytes. */
    static constexpr int stateSize = SynthState::getSize (numParameters);

    static_assert (sizeof (ProgramRecord) == (size_t) (4 * numParameters + SynthState::nameSize),
                   "a program record holds the parameter values and the 24-byte name field, nothing else");
    static_assert (std::is_trivially_copyable<ProgramRecord>::value, "program records are copied as bytes");

    //==============================================================================
    void prepareToPlay (double sampleRate, int blockSize) override
    {
        setPlayConfigDetails (0, 2, sampleRate, blockSize);
        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine.setSampleRate ((float) sampleRate);
    }

    void releaseResources() override {}

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override
    {
        buffer.clear();

        // The engines write channels 0 and 1; a buffer without both stays silent.
        if (buffer.getNumChannels() < 2)
            return;

        // Asking for the write pointers marks the buffer as not clear: the engine writes into it.
        auto** channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine.process (0, channels, buffer.getNumSamples(), midi);
    }

    //==============================================================================
    int getNumPrograms() override { return numPrograms; }

    int getCurrentProgram() override
    {
        const juce::SpinLock::ScopedLockType lock (engineLock);
        return engine.getCurrentProgram();
    }

    void setCurrentProgram (int index) override
    {
        if (! isProgramIndex (index))
            return;

        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine.setProgram (index);
    }

    const juce::String getProgramName (int index) override
    {
        if (! isProgramIndex (index))
            return {};

        char name[SynthState::nameSize];
        {
            const juce::SpinLock::ScopedLockType lock (engineLock);
            std::memcpy (name, Access::name (Access::program (engine, index)), sizeof (name));
        }
        return nameFieldToString (name, (int) sizeof (name));
    }

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        int program = 0;
        ProgramRecord record{};
        {
            const juce::SpinLock::ScopedLockType lock (engineLock);
            program = engine.getCurrentProgram();
            record = currentRecord();
        }
        SynthState::append (destData, program, Access::values (record), numParameters, Access::name (record));
    }

    /** Selects the saved program, puts the saved values and name over its record and recomputes.
        A state of the wrong size or with a program index out of range changes nothing and leaves the
        reason in getStateError. */
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        int program = 0;
        ProgramRecord record{};
        if (! SynthState::read (data, sizeInBytes, numParameters, numPrograms, program, Access::values (record),
                                Access::name (record)))
        {
            setStateError ("The saved state of " + getName() + " " +
                           SynthState::describeProblem (data, sizeInBytes, numParameters, numPrograms));
            return;
        }
        setStateError ({});

        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine.setProgram (program);
        Access::program (engine, program) = record;
        engine.update();
    }

    //==============================================================================
    bool getParameterGroup (int group, std::vector<int>& indices) override
    {
        if (group < 0 || group >= (int) parameterGroups.size())
            return false;

        const auto& members = parameterGroups[(size_t) group];
        indices.insert (indices.end(), members.begin(), members.end());
        return true;
    }

    /** The number of parameter groups. */
    int getNumParameterGroups() const noexcept { return (int) parameterGroups.size(); }

    /** The engine, for inspection while no block is being rendered. */
    const Engine& getEngine() const noexcept { return engine; }

    /** The number of sounding voices after the last block, for inspection while no block is being
        rendered. */
    int getActiveVoiceCount() const noexcept { return Access::activeVoices (engine); }

protected:
    /** Builds the engine (which selects its program 0) and offers its parameters. groupTable must outlive
        the instrument (a static table). */
    EngineSynth (const juce::String& name, const juce::String& description, const GroupTable& groupTable)
        : Synth (name, description)
        , parameterGroups (groupTable)
    {
        setParameterTable (engineParameters, numParameters);
    }

private:
    /** Room for any engine's names, display texts and labels with their terminators. */
    static constexpr int textSize = 64;

    /** The engine's parameters as the instrument's parameter table: values 0 to 1 read straight from
        the current program record, names and texts from the engine, the unit label inside the text. */
    class EngineParameters : public Parameterized
    {
    public:
        explicit EngineParameters (EngineSynth& owner)
            : synth (owner)
        {
        }

        juce::String getParameterName (int index) override
        {
            if (! isParameterIndex (index))
                return {};

            char text[textSize] = {};
            {
                const juce::SpinLock::ScopedLockType lock (synth.engineLock);
                synth.engine.getParameterName (index, text);
            }
            return juce::String (text);
        }

        void getParameterNames (juce::StringArray& out) override
        {
            for (int i = 0; i < numParameters; ++i)
                out.add (getParameterName (i));
        }

        double getParameterValue (int index) override
        {
            if (! isParameterIndex (index))
                return 0.0;

            const juce::SpinLock::ScopedLockType lock (synth.engineLock);
            return Access::values (synth.currentRecord())[index];
        }

        void getParameterRange (int, double& min, double& max, double& step) override
        {
            min = 0.0;
            max = 1.0;
            step = 0.0;
        }

        /** The engine's display text, a blank and the engine's unit label. */
        juce::String getParameterText (int index) override
        {
            if (! isParameterIndex (index))
                return {};

            char display[textSize] = {}, label[textSize] = {};
            {
                const juce::SpinLock::ScopedLockType lock (synth.engineLock);
                synth.engine.getParameterDisplay (index, display);
                synth.engine.getParameterLabel (index, label);
            }
            return juce::String (display) + " " + juce::String (label);
        }

        void setParameterValue (int index, double value) override
        {
            if (! isParameterIndex (index))
                return;

            const juce::SpinLock::ScopedLockType lock (synth.engineLock);
            synth.engine.setParameter (index, limitParameterValue ((float) value));
        }

        bool getParameterGroup (int group, std::vector<int>& indices) override
        {
            return synth.getParameterGroup (group, indices);
        }

    private:
        EngineSynth& synth;
    };

    static bool isParameterIndex (int index) noexcept { return index >= 0 && index < numParameters; }
    static bool isProgramIndex (int index) noexcept { return index >= 0 && index < numPrograms; }

    ProgramRecord& currentRecord() noexcept { return Access::program (engine, engine.getCurrentProgram()); }

    Engine engine;
    const GroupTable& parameterGroups;
    EngineParameters engineParameters{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineSynth)
};
