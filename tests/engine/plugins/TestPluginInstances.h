// Plug-in instances with known behaviour for the slot and wrapper tests: each channel c of the output is
// input x gain + level + c x channelStep, so a test can tell processors and channels apart.
#pragma once

#include "engine/plugins/EffectRenderer.h"
#include "engine/plugins/instruments/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

namespace korvane::test
{

/** What a test instance saw; shared so a test can read it after the instance is gone. */
struct InstanceLog
{
    int prepareCount = 0;
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    int releaseCount = 0;
    int blocks = 0;
    // Kept for its address, which a test compares with that of the buffer it passed in. The buffer
    // may be gone once the block ends, so nothing should be read through this pointer.
    const juce::MidiBuffer* lastMidi = nullptr;
    // Counted on entry to render, before the instance adds its own controller event: a block given
    // one note logs 1, not 2.
    int lastMidiEvents = 0;
    int setStateCalls = 0;
    // Set last in the destructor. A thread that sees true here can therefore read destroyedOn
    // without a race.
    std::atomic<bool> destroyed{false};
    std::thread::id destroyedOn;
};

/** A parameter object of the kind JUCE's hosted formats give their instances. */
class TestParameter : public juce::HostedAudioProcessorParameter
{
public:
    TestParameter (const juce::String& parameterName, float initial)
        : name (parameterName)
        , value (initial)
    {
    }

    float getValue() const override { return value; }
    // Stores the value as given, without limiting it to 0..1.
    void setValue (float v) override { value = v; }
    // Stays 0 whatever value the parameter started with, so the default and the initial value can
    // differ.
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return "dB"; }
    // Text that does not start with a number reads as 0.
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    // The name doubles as the ID, so two parameters with the same name in one instance also share
    // their ID.
    juce::String getParameterID() const override { return name; }

private:
    juce::String name;
    float value;
};

// A plug-in whose settings are plain public members: a test sets them before it hands the instance
// over, or later through a pointer or reference it kept. Calls are recorded in the shared log,
// while programs and state stay in the instance and die with it.
class TestInstance : public juce::AudioPluginInstance
{
public:
    // A count of 0 leaves that bus out. A null log is replaced by a fresh one, so the methods
    // below write to log without checking it.
    TestInstance (int ins, int outs, float levelToAdd, std::shared_ptr<InstanceLog> logToKeep = nullptr)
        : juce::AudioPluginInstance (layout (ins, outs))
        , level (levelToAdd)
        , log (logToKeep != nullptr ? std::move (logToKeep) : std::make_shared<InstanceLog>())
    {
    }

    ~TestInstance() override
    {
        // The thread is noted before the flag is raised, because a reader waits for the flag and
        // then looks at the thread.
        log->destroyedOn = std::this_thread::get_id();
        log->destroyed = true;
    }

    // Static because it supplies the base class's constructor argument, when no member of this
    // class exists yet.
    static BusesProperties layout (int ins, int outs)
    {
        // withInput and withOutput return a changed copy, so each result has to be assigned back.
        BusesProperties buses;
        if (ins > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (ins), true);
        if (outs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outs), true);
        return buses;
    }

    //==============================================================================
    float gain = 1.0f;
    float level = 0.0f;
    float channelStep = 0.0f;
    bool editor = false;
    juce::String formatName = "VST3";
    juce::StringArray programs{"First", "Second"};
    int program = 0;
    juce::MemoryBlock state;
    std::shared_ptr<InstanceLog> log;

    /** Adds a parameter object, as plug-ins hosted through JUCE's formats have them. */
    void addTestParameter (const juce::String& name, float value)
    {
        // The instance takes ownership of the parameter, and its index is the order of the calls.
        addHostedParameter (std::make_unique<TestParameter> (name, value));
    }

    // Shared by processBlock and TestEffect::renderBlock, so the log counts blocks from either way
    // in. With gain 1, level 0.25 and channelStep 0.1, a 0.5 on channel 1 becomes 0.5 + 0.25 + 0.1
    // = 0.85. It walks the channels of the buffer, not those of the bus layout.
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        ++log->blocks;
        log->lastMidi = &midi;
        log->lastMidiEvents = midi.getNumEvents();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* d = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                d[i] = d[i] * gain + level + (float) c * channelStep;
        }
        // Writes into the MIDI it was given, so a test sees whether that was the caller's buffer.
        midi.addEvent (juce::MidiMessage::controllerEvent (16, 99, 1), 0);
    }

    //==============================================================================
    const juce::String getName() const override { return "Test Instance"; }
    // Records the arguments and nothing else. The rate that getSampleRate returns is set by
    // whoever hosts the instance.
    void prepareToPlay (double rate, int blockSize) override
    {
        ++log->prepareCount;
        log->preparedRate = rate;
        log->preparedBlockSize = blockSize;
    }
    void releaseResources() override { ++log->releaseCount; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { render (buffer, midi); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        // The caller owns the editor it gets. The result is null exactly when hasEditor says
        // false.
        return editor ? new juce::GenericAudioProcessorEditor (*this) : nullptr;
    }
    bool hasEditor() const override { return editor; }
    int getNumPrograms() override { return programs.size(); }
    int getCurrentProgram() override { return program; }
    // Takes any index, so a test reads back exactly what it was given.
    void setCurrentProgram (int index) override { program = index; }
    // StringArray returns an empty string for an index out of range.
    const juce::String getProgramName (int index) override { return programs[index]; }
    void changeProgramName (int, const juce::String&) override {}
    // Appends, so the caller's block must be empty for an exact copy of the state.
    void getStateInformation (juce::MemoryBlock& out) override { out.append (state.getData(), state.getSize()); }
    void setStateInformation (const void* data, int size) override
    {
        ++log->setStateCalls;
        state.replaceAll (data, (size_t) size);
    }
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = getName();
        d.pluginFormatName = formatName;
        d.numInputChannels = getTotalNumInputChannels();
        d.numOutputChannels = getTotalNumOutputChannels();
    }
};

/** A built-in synthesizer that plays level on both channels and shows which MIDI buffer it rendered. */
class TestSynth : public Synth
{
public:
    explicit TestSynth (float levelToPlay)
        : Synth ("Test Synth", "A test synthesizer")
        , level (levelToPlay)
    {
    }

    float level;
    int rendered = 0;
    const juce::MidiBuffer* lastMidi = nullptr;

    // Sets the channel counts along with rate and block size: no inputs, two outputs.
    void prepareToPlay (double rate, int blockSize) override { setPlayConfigDetails (0, 2, rate, blockSize); }
    void releaseResources() override {}

    // Overwrites the buffer instead of adding to it, so none of the input is left in the output.
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override
    {
        ++rendered;
        lastMidi = &midi;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());
    }
};

/** A stand-in for a built-in effect: processes in place through EffectRenderer and keeps the frame. */
class TestEffect : public TestInstance, public EffectRenderer
{
public:
    // With level 0 and the default gain of 1 the signal passes unchanged until a test alters the
    // settings.
    TestEffect()
        : TestInstance (2, 2, 0.0f)
    {
    }

    // Not owned; it stays null until a block is rendered with a frame.
    const AnalysisFrame* lastFrame = nullptr;
    // Counts renderBlock calls alone, whereas log->blocks also counts blocks that came through
    // processBlock.
    int rendered = 0;

    void renderBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, const AnalysisFrame* frame) override
    {
        ++rendered;
        lastFrame = frame;
        render (buffer, midi);
    }
    bool getParameterGroup (int, std::vector<int>&) override { return false; }
    juce::String getDescription() const override { return "A test effect"; }
    int getOutputGain() override { return 3; }
};

} // namespace korvane::test
