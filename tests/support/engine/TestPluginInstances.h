// Plug-in instances with known behaviour for the slot and wrapper tests: each channel c of the output is
// input x gain + level + c x channelStep, so a test can tell processors and channels apart.
#pragma once

#include "engine/plugins/effects/Effect.h"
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
    const juce::MidiBuffer* lastMidi = nullptr;
    int lastMidiEvents = 0;
    int setStateCalls = 0;
    std::atomic<bool> destroyed{false};
    std::thread::id destroyedOn;
};

/** A parameter object of the kind JUCE's hosted formats give their instances. */
class TestParameter : public juce::HostedAudioProcessorParameter
{
public:
    TestParameter (const juce::String& parameterName, float initial, const juce::String& unit = "dB",
                   bool twoStates = false)
        : name (parameterName)
        , value (initial)
        , label (unit)
        , boolean (twoStates)
    {
    }

    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return label; }
    bool isBoolean() const override { return boolean; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return name; }

private:
    juce::String name;
    float value;
    juce::String label;
    bool boolean;
};

class TestInstance : public juce::AudioPluginInstance
{
public:
    struct EmptyEditor : juce::AudioProcessorEditor
    {
        explicit EmptyEditor (juce::AudioProcessor& owner)
            : juce::AudioProcessorEditor (owner)
        {
        }
    };

    TestInstance (int ins, int outs, float levelToAdd, std::shared_ptr<InstanceLog> logToKeep = nullptr)
        : juce::AudioPluginInstance (layout (ins, outs))
        , level (levelToAdd)
        , log (logToKeep != nullptr ? std::move (logToKeep) : std::make_shared<InstanceLog>())
    {
    }

    ~TestInstance() override
    {
        log->destroyedOn = std::this_thread::get_id();
        log->destroyed = true;
    }

    static BusesProperties layout (int ins, int outs)
    {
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
    bool emptyEditor = false; ///< the editor has no size, as JUCE's LV2 host gives one whose view did not open
    juce::String formatName = "VST3";
    juce::String identifier;
    juce::StringArray programs{"First", "Second"};
    int program = 0;
    juce::MemoryBlock state;
    std::shared_ptr<InstanceLog> log;

    /** Adds a parameter object, as plug-ins hosted through JUCE's formats have them. */
    void addTestParameter (const juce::String& name, float value, const juce::String& unit = "dB",
                           bool twoStates = false)
    {
        addHostedParameter (std::make_unique<TestParameter> (name, value, unit, twoStates));
    }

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
        if (editor && emptyEditor)
            return new EmptyEditor (*this);
        return editor ? new juce::GenericAudioProcessorEditor (*this) : nullptr;
    }
    bool hasEditor() const override { return editor; }
    int getNumPrograms() override { return programs.size(); }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override { program = index; }
    const juce::String getProgramName (int index) override { return programs[index]; }
    void changeProgramName (int, const juce::String&) override {}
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
        d.fileOrIdentifier = identifier;
        d.numInputChannels = getTotalNumInputChannels();
        d.numOutputChannels = getTotalNumOutputChannels();
    }
};

/** A built-in instrument or effect (Base is Synth or Effect) that records which MIDI buffer it
    rendered; an instrument plays level on every channel, an effect adds level to its input. */
template <typename Base>
class RecordingBuiltIn : public Base
{
public:
    RecordingBuiltIn (const char* name, const char* description, int inputChannels, float levelToUse)
        : Base (name, description)
        , level (levelToUse)
        , ins (inputChannels)
    {
    }

    float level;
    int rendered = 0;
    const juce::MidiBuffer* lastMidi = nullptr;

    void prepareToPlay (double rate, int blockSize) override { this->setPlayConfigDetails (ins, 2, rate, blockSize); }
    void releaseResources() override {}

protected:
    void record (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool replaceInput) noexcept
    {
        ++rendered;
        lastMidi = &midi;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            if (replaceInput)
                buffer.clear (c, 0, buffer.getNumSamples());
            juce::FloatVectorOperations::add (buffer.getWritePointer (c), level, buffer.getNumSamples());
        }
    }

private:
    int ins;
};

/** A LADSPA plug-in as JUCE's host gives it: a code for its own name, words for its listed name. */
struct CodeNamedLadspaInstance : TestInstance
{
    CodeNamedLadspaInstance()
        : TestInstance (1, 1, 0.0f)
    {
        formatName = "LADSPA";
        identifier = "/usr/lib/ladspa/allpass_1895.so:1897";
        programs = {};
        for (const auto* knob : {"Max Delay (s)", "Delay Time (s)", "Decay Time (s)"})
            addTestParameter (knob, 0.5f, "s");
    }

    const juce::String getName() const override { return "allpass_c"; }
    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        TestInstance::fillInPluginDescription (d);
        d.name = "Allpass delay line, cubic spline interpolation";
    }
};

class TestSynth : public RecordingBuiltIn<Synth>
{
public:
    explicit TestSynth (float level)
        : RecordingBuiltIn ("Test Synth", "A test synthesizer", 0, level)
    {
    }

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override
    {
        record (buffer, midi, true);
    }
};

class TestEffect : public RecordingBuiltIn<Effect>
{
public:
    explicit TestEffect (float level)
        : RecordingBuiltIn ("Test Effect", "A test effect", 2, level)
    {
    }

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int) noexcept override
    {
        record (buffer, midi, false);
    }
};

} // namespace korvane::test
