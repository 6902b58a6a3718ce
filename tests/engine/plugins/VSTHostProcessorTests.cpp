/*
 * Exercises VSTHostProcessor from the outside by wrapping instances whose output is simple
 * arithmetic on a constant input. Most tests build an instance, hand it to wrap, which creates and
 * prepares the processor, then send blocks through render and compare samples, return values and
 * the calls noted in an InstanceLog. Tests of preparation, editors and saved programs call create
 * directly, because they need an unprepared processor or no audio at all. Ownership of the
 * instance moves into the processor, so a test that looks at it later keeps a log, a raw pointer
 * or the reference from getInstance. The remaining tests cover parameters, saved state texts, MIDI
 * conversion, load errors and allocation during rendering.
 */
#include "engine/plugins/VSTHostProcessor.h"

#include "engine/plugins/effects/DirectEffect.h"
#include "engine/plugins/instruments/DX10Synth.h"

#include "support/AllocationCounter.h"
#include "support/engine/TestPluginInstances.h"

#include <gtest/gtest.h>

namespace
{

using korvane::test::InstanceLog;
using korvane::test::TestEffect;
using korvane::test::TestInstance;
using korvane::test::TestSynth;

// Used both to prepare in wrap and as the default length of the buffers, so the blocks match the
// prepared size.
constexpr int blockSize = 64;

// Returns a processor ready to render. The instance must not be null: create returns null for
// that, and the result is used here without a check. The kind decides which render path and which
// of getSynth and getEffect apply.
VSTHostProcessor::Ptr wrap (std::unique_ptr<juce::AudioPluginInstance> instance,
                            int kind = VSTHostProcessor::hostedPluginKind)
{
    auto processor = VSTHostProcessor::create (std::move (instance), kind);
    processor->prepare (44100, blockSize);
    return processor;
}

// Channel c of the input holds 0.5 / (c + 1).
juce::AudioSampleBuffer makeInput (int channels, int samples = blockSize)
{
    // A new buffer's samples are undefined, so each channel is filled below. With 0 channels the
    // loop does nothing and the buffer still has its length.
    juce::AudioSampleBuffer in (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (in.getWritePointer (c), 0.5f / (float) (c + 1), samples);
    return in;
}

// Returns what processBlock returns: true when the block was rendered, false when it was refused.
// It passes 44100 even where a test prepared the processor at another rate.
bool render (VSTHostProcessor& processor, const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out,
             juce::MidiBuffer& midi, const AnalysisFrame* frame = nullptr)
{
    return processor.processBlock (in, out, 0, 44100, midi, nullptr, frame);
}

// For tests that do not care about MIDI: gives the block an empty buffer that lives just for this
// call.
bool render (VSTHostProcessor& processor, const juce::AudioSampleBuffer& in, juce::AudioSampleBuffer& out)
{
    juce::MidiBuffer midi;
    return render (processor, in, out, midi);
}

//==============================================================================
struct LayoutCase
{
    // Printed by PrintTo and so names the case in a failure.
    const char* what;
    int instanceIns, instanceOuts, inputChannels, outputChannels;
    // Needs at least outputChannels entries, since the test indexes it without a check.
    std::vector<float> expected; // per output channel, constant over the block
};

// GoogleTest finds this by argument type and prints the text instead of the bytes of the struct.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.what;
}

class ChannelAdaptation : public ::testing::TestWithParam<LayoutCase>
{
};

// The instance adds 0.1 x c to channel c, so the output shows which instance channel reached it.
TEST_P (ChannelAdaptation, FeedsAndCollectsTheInstanceChannels)
{
    // Level stays 0 and gain 1, so each output sample is the input that reached the instance
    // channel plus 0.1 times that channel's number.
    const auto& c = GetParam();
    auto instance = std::make_unique<TestInstance> (c.instanceIns, c.instanceOuts, 0.0f);
    instance->channelStep = 0.1f;
    auto processor = wrap (std::move (instance));

    const auto in = makeInput (c.inputChannels);
    juce::AudioSampleBuffer out (c.outputChannels, blockSize);
    // Starts from silence, so a channel that was never written would read 0 instead of random
    // memory.
    out.clear();
    ASSERT_TRUE (render (*processor, in, out));
    // The input is constant, so the first and last samples are enough to show that the whole block
    // was covered.
    for (int ch = 0; ch < c.outputChannels; ++ch)
        for (int i : {0, blockSize - 1})
            EXPECT_FLOAT_EQ (out.getSample (ch, i), c.expected[(size_t) ch]) << "channel " << ch;
}

// Stereo in place: 0.5 + 0 and 0.25 + 0.1 = 0.35. A mono input copied to both instance inputs
// gives 0.5 and 0.5 + 0.1 = 0.6. Where channels are dropped, nothing is mixed: the mono instance
// takes input 0 alone (a mix would give 0.375), and the mono output takes instance channel 0 alone
// (a mix would give 0.425).
INSTANTIATE_TEST_SUITE_P (
    Layouts, ChannelAdaptation,
    ::testing::Values (LayoutCase{"mono instance feeds both sides of a stereo output", 1, 1, 2, 2, {0.5f, 0.5f}},
                       LayoutCase{"stereo instance works in place", 2, 2, 2, 2, {0.5f, 0.35f}},
                       LayoutCase{"mono input feeds both inputs of a stereo instance", 2, 2, 1, 2, {0.5f, 0.6f}},
                       // scratch inputs 2 and 3 repeat input channel 0; the output takes scratch 0 and 1
                       LayoutCase{"quad instance runs in the scratch buffer", 4, 4, 2, 2, {0.5f, 0.35f}},
                       LayoutCase{"quad generator without inputs", 0, 4, 2, 2, {0.0f, 0.1f}},
                       LayoutCase{"stereo instance into a mono output", 2, 2, 2, 1, {0.5f}},
                       LayoutCase{"input without channels starts silent", 2, 2, 0, 2, {0.0f, 0.1f}},
                       LayoutCase{"no input channels into the scratch buffer", 4, 4, 0, 2, {0.0f, 0.1f}}));

//==============================================================================
TEST (VSTHostProcessor, RendersOnlyOnceItIsPreparedOnTheControlSide)
{
    // The test holds its own reference to the log, because the last checks read it after the
    // instance has been destroyed.
    auto log = std::make_shared<InstanceLog>();
    // Calls create directly, since wrap would already have prepared the processor.
    auto processor = VSTHostProcessor::create (std::make_unique<TestInstance> (2, 2, 0.25f, log),
                                               VSTHostProcessor::hostedPluginKind);
    const auto in = makeInput (2);
    juce::AudioSampleBuffer out (2, blockSize);
    out.clear();

    // A refused block leaves the output as it was, here the silence set above.
    EXPECT_FALSE (render (*processor, in, out)) << "no block prepares a plug-in";
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (log->prepareCount, 0);

    processor->prepare (48000, 128);
    EXPECT_TRUE (processor->isPrepared());
    EXPECT_EQ (log->prepareCount, 1);
    EXPECT_DOUBLE_EQ (log->preparedRate, 48000.0);
    EXPECT_EQ (log->preparedBlockSize, 128);
    // TestInstance only records the arguments of prepareToPlay, so this rate must have been set on
    // it by the processor.
    EXPECT_DOUBLE_EQ (processor->getInstance().getSampleRate(), 48000.0);

    processor->prepare (48000, 128);
    EXPECT_EQ (log->prepareCount, 1) << "the same device prepares nothing again";
    // The rate of 0 is ignored and the earlier preparation stays in force, so the next block still
    // renders.
    processor->prepare (0, 128);
    EXPECT_EQ (processor->getPreparedSampleRate(), 48000) << "an unknown device prepares nothing";

    // A 64-sample block is fine after preparing for 128. The result is 0.5 + 0.25 = 0.75.
    EXPECT_TRUE (render (*processor, in, out));
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.75f);

    // Changing the device costs one release and one further prepare, bringing the counts to 1 and
    // 2.
    processor->prepare (44100, 256);
    EXPECT_EQ (log->releaseCount, 1) << "a new device releases first";
    EXPECT_EQ (log->prepareCount, 2);

    // The second call finds nothing prepared and does not reach the instance, so the count goes
    // from 1 to 2 and not to 3.
    processor->release();
    processor->release();
    EXPECT_EQ (log->releaseCount, 2) << "only a prepared instance is released";
    EXPECT_FALSE (render (*processor, in, out));

    // Drops the last reference, which destroys the instance at once. Its resources are released
    // once more on the way, even though the processor was no longer prepared; that is the third
    // release.
    processor = nullptr;
    EXPECT_TRUE (log->destroyed);
    EXPECT_EQ (log->releaseCount, 3) << "destruction releases the instance's resources";
}

// A one-sample difference, 63 in and 64 out, is enough for refusal, and the output is left alone.
TEST (VSTHostProcessor, RejectsInputAndOutputOfDifferentLengths)
{
    auto processor = wrap (std::make_unique<TestInstance> (2, 2, 0.25f));
    juce::AudioSampleBuffer out (2, blockSize);
    out.clear();
    EXPECT_FALSE (render (*processor, makeInput (2, blockSize - 1), out));
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
}

TEST (VSTHostProcessor, MeasuresTheLoudestOutputChannel)
{
    auto instance = std::make_unique<TestInstance> (2, 2, 0.5f);
    // Removes the input from the result, leaving 0.5 on channel 0 and 0.5 + 0.1 = 0.6 on channel
    // 1.
    instance->gain = 0.0f;
    instance->channelStep = 0.1f;
    auto processor = wrap (std::move (instance));
    // Before the first block the level is 0.
    EXPECT_EQ (processor->getOutputLevel(), 0.0f);
    juce::AudioSampleBuffer out (2, blockSize);
    ASSERT_TRUE (render (*processor, makeInput (2), out));
    // The louder channel, not channel 0 or an average of 0.55. The tolerance allows for float
    // rounding in the sum.
    EXPECT_NEAR (processor->getOutputLevel(), 0.6f, 1e-6f);
}

//==============================================================================
TEST (VSTHostProcessor, PluginsGetACopyOfTheMidiAndBuiltInSynthesizersTheCallersBuffer)
{
    auto pluginLog = std::make_shared<InstanceLog>();
    auto plugin = wrap (std::make_unique<TestInstance> (2, 2, 0.0f, pluginLog));
    auto synth = wrap (std::make_unique<TestSynth> (0.25f), VSTHostProcessor::builtInInstrumentKind);
    // A cast to a reference throws if the type is wrong, so no null check is needed. The reference
    // is valid as long as synth holds the instance.
    auto& synthInstance = dynamic_cast<TestSynth&> (synth->getInstance());

    const auto in = makeInput (2);
    juce::AudioSampleBuffer out (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);

    ASSERT_TRUE (render (*plugin, in, out, midi));
    // TestInstance adds a controller event to the MIDI it receives. The different address and the
    // caller's count staying at 1 together show that it worked on a copy.
    EXPECT_NE (pluginLog->lastMidi, &midi);
    EXPECT_EQ (pluginLog->lastMidiEvents, 1);
    EXPECT_EQ (midi.getNumEvents(), 1) << "what a plug-in does to its MIDI stays inside it";

    ASSERT_TRUE (render (*synth, in, out, midi));
    // The same address: a built-in synthesizer works directly on the caller's MIDI, so whatever it
    // changes there is visible to the caller.
    EXPECT_EQ (synthInstance.lastMidi, &midi);
    EXPECT_EQ (synthInstance.rendered, 1) << "rendered through its own operation";
    EXPECT_EQ (synth->getSynth(), &synthInstance);
    EXPECT_EQ (synth->getEffect(), nullptr);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.25f) << "a synthesizer ignores its input";
    EXPECT_FLOAT_EQ (out.getSample (1, 0), 0.25f);
}

TEST (VSTHostProcessor, BuiltInEffectsRenderInPlaceWithACopyOfTheMidi)
{
    auto processor = wrap (std::make_unique<TestEffect> (0.25f), VSTHostProcessor::builtInEffectKind);
    auto& effect = dynamic_cast<TestEffect&> (processor->getInstance());
    juce::AudioSampleBuffer out (2, blockSize);
    juce::MidiBuffer midi;

    ASSERT_TRUE (render (*processor, makeInput (2), out, midi));
    EXPECT_EQ (effect.rendered, 1) << "rendered through its own operation";
    EXPECT_NE (effect.lastMidi, &midi);
    EXPECT_FLOAT_EQ (out.getSample (0, 5), 0.75f);
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 0.5f);

    // The kind given at creation decides which of the two accessors answers; the other one returns
    // null.
    EXPECT_EQ (processor->getEffect(), &effect);
    EXPECT_EQ (processor->getSynth(), nullptr);
    EXPECT_EQ (processor->getDescription(), "A test effect");
    std::vector<int> indices;
    EXPECT_FALSE (processor->getParameterGroup (0, indices)) << "a built-in effect has no parameters";
}

// Output equals input on both channels up to the last sample, 0.5 and 0.25, and the reported
// output gain is 0.
TEST (VSTHostProcessor, TheDirectEffectPassesTheGuitarThrough)
{
    auto processor = wrap (std::make_unique<DirectEffect>(), VSTHostProcessor::builtInEffectKind);
    EXPECT_EQ (processor->getName(), "Direct");
    EXPECT_EQ (processor->getDescription(), "Direct throughput");
    EXPECT_EQ (processor->getOutputGain(), 0.0f);
    juce::AudioSampleBuffer out (2, blockSize);
    ASSERT_TRUE (render (*processor, makeInput (2), out));
    EXPECT_FLOAT_EQ (out.getSample (0, blockSize - 1), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, blockSize - 1), 0.25f);
}

//==============================================================================
TEST (VSTHostProcessor, HostedParametersAreSingleGroupsWithAFixedRange)
{
    auto instance = std::make_unique<TestInstance> (2, 2, 0.0f);
    instance->addTestParameter ("Gain", 0.5f);
    // The empty name is deliberate: the list shows a placeholder so that there is something to
    // display, while getParameterName returns the name as it is.
    instance->addTestParameter ("", 0.1f);
    instance->addTestParameter ("Tone", 0.9f);
    auto processor = wrap (std::move (instance));

    juce::StringArray names;
    processor->getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({"Gain", "Unnamed parameter", "Tone"}));
    EXPECT_EQ (processor->getParameterName (1), "");

    // Each hosted parameter is a group of its own, so group n holds just index n.
    for (int group = 0; group < 3; ++group)
    {
        std::vector<int> indices;
        EXPECT_TRUE (processor->getParameterGroup (group, indices));
        EXPECT_EQ (indices, std::vector<int> ({group}));
    }
    // Filled beforehand to show that a refused group leaves the caller's list untouched. Group 3
    // is just past the end, -1 just before the start.
    std::vector<int> none{42};
    EXPECT_FALSE (processor->getParameterGroup (3, none));
    EXPECT_FALSE (processor->getParameterGroup (-1, none));
    EXPECT_EQ (none, std::vector<int> ({42}));

    // Starts at values outside the expected range, so a result that was never written would show.
    double min = -1, max = -1, step = -1;
    processor->getParameterRange (2, min, max, step);
    EXPECT_EQ (min, 0.0);
    EXPECT_EQ (max, 1.0);
    EXPECT_EQ (step, 0.05);

    // 0.25 is exact in float, so it comes back unchanged through the parameter's float storage and
    // can be compared as a double.
    processor->setParameterValue (0, 0.25);
    EXPECT_DOUBLE_EQ (processor->getParameterValue (0), 0.25);
    EXPECT_EQ (processor->getParameterText (0), "0.25");
    EXPECT_EQ (processor->getParameterLabel (0), "dB");
    // Index 7 does not exist; reading it gives 0 and an empty text instead of failing.
    EXPECT_EQ (processor->getParameterValue (7), 0.0);
    EXPECT_EQ (processor->getParameterText (7), "");
    EXPECT_EQ (processor->getParameterType (0), Parameterized::numericParameter);
}

// Unlike a hosted plug-in's single-parameter groups, the groups here come from the synthesizer and
// can hold several indices that need not be consecutive, such as 5 to 9 with 14.
TEST (VSTHostProcessor, BuiltInSynthesizersAnswerParametersAndGroupsThemselves)
{
    auto processor = wrap (std::make_unique<DX10Synth>(), VSTHostProcessor::builtInInstrumentKind);
    EXPECT_EQ (processor->getInstanceKind(), VSTHostProcessor::builtInInstrumentKind);
    ASSERT_NE (processor->getSynth(), nullptr);
    EXPECT_EQ (processor->getDescription(), processor->getSynth()->getDescription());
    EXPECT_TRUE (processor->getDescription().isNotEmpty());
    EXPECT_EQ (processor->getDisplayName(), "mda DX10");
    EXPECT_EQ (processor->getOutputGain(), 0.0f);

    std::vector<int> indices;
    EXPECT_TRUE (processor->getParameterGroup (2, indices));
    EXPECT_EQ (indices, std::vector<int> ({5, 6, 7, 8, 9, 14}));
    // Group 5 is refused and the list keeps the six indices from the call before.
    EXPECT_FALSE (processor->getParameterGroup (5, indices));
    EXPECT_EQ (indices.size(), 6u);

    juce::StringArray names;
    processor->getParameterNames (names);
    EXPECT_EQ (names.size(), 16);
    processor->setParameterValue (11, 0.5);
    // Compared as float because the parameter passes through float on its way.
    EXPECT_FLOAT_EQ ((float) processor->getParameterValue (11), 0.5f);
    // The trailing space belongs to the text the synthesizer returns; the wrapper does not trim
    // it.
    EXPECT_EQ (processor->getParameterText (11), "0 ");
    EXPECT_EQ (processor->getParameterLabel (11), "");

    juce::StringArray programs;
    processor->getProgramNames (programs);
    EXPECT_EQ (programs.size(), 22);
    EXPECT_EQ (programs[0], "E.Piano Pad");

    // A note through the wrapper sounds on both channels.
    juce::AudioSampleBuffer out (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Keeps the loudest block seen, since the first blocks of a note can still be quiet. Eight
    // blocks of 64 are 512 samples, about 11.6 ms at 44100.
    float level = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        ASSERT_TRUE (render (*processor, makeInput (2), out, midi));
        // Without this the same note would start again in every block.
        midi.clear();
        level = juce::jmax (level, processor->getOutputLevel());
    }
    EXPECT_GT (level, 0.001f);
}

TEST (VSTHostProcessor, ForwardsNamesAndPrograms)
{
    auto instance = std::make_unique<TestInstance> (2, 2, 0.0f);
    // Taken before the move. It stays valid because the processor owns the instance until the end
    // of the test.
    auto* raw = instance.get();
    auto processor = wrap (std::move (instance));

    EXPECT_EQ (processor->getName(), "Test Instance");
    EXPECT_EQ (processor->getDisplayName(), "Test Instance (VST3)");
    // Changed after wrapping, which shows that the display name is built from the current
    // description at each call and that LV2 gets no format suffix.
    raw->formatName = "LV2";
    EXPECT_EQ (processor->getDisplayName(), "Test Instance");
    EXPECT_EQ (processor->getDescription(), "") << "only built-ins have a description";
    EXPECT_EQ (processor->getInfoText(), "");

    juce::StringArray programs;
    processor->getProgramNames (programs);
    EXPECT_EQ (programs, juce::StringArray ({"First", "Second"}));
    // There are two programs, so 2 is the first index past the end; it and -1 both give an empty
    // name.
    EXPECT_EQ (processor->getProgramName (2), "");
    EXPECT_EQ (processor->getProgramName (-1), "");
    processor->setCurrentProgram (1);
    EXPECT_EQ (raw->program, 1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);

    // 12 is the range before anything is set.
    EXPECT_EQ (processor->getPitchBendRange(), 12);
    processor->setPitchBendRange (2);
    EXPECT_EQ (processor->getPitchBendRange(), 2);
}

//==============================================================================
TEST (VSTHostProcessor, StateTextRoundTrips)
{
    auto source = std::make_unique<TestInstance> (2, 2, 0.0f);
    // sizeof counts the closing zero, so the state is 27 bytes and its text starts with "27.", the
    // size and dot of JUCE's base-64 form.
    const char bytes[] = "seven bytes and a few more";
    source->state.append (bytes, sizeof (bytes));
    auto first = wrap (std::move (source));
    const auto text = first->getStateText();
    EXPECT_TRUE (text.startsWith (juce::String ((int) sizeof (bytes)) + "."));

    auto log = std::make_shared<InstanceLog>();
    auto second = wrap (std::make_unique<TestInstance> (2, 2, 0.0f, log));
    // An empty text counts as success but never reaches the instance, so a plug-in without a saved
    // state keeps its own start values.
    EXPECT_EQ (second->restoreState (""), "");
    EXPECT_EQ (log->setStateCalls, 0) << "an empty text keeps the defaults";

    EXPECT_EQ (second->restoreState (text), "");
    const auto& restored = dynamic_cast<TestInstance&> (second->getInstance()).state;
    EXPECT_EQ (restored, juce::MemoryBlock (bytes, sizeof (bytes)));

    // An empty block still encodes to a text, "0.", so unlike the empty text above it is passed
    // on. That makes the second call.
    EXPECT_EQ (second->restoreState (juce::MemoryBlock().toBase64Encoding()), "") << "an empty state is valid";
    EXPECT_EQ (log->setStateCalls, 2);
}

// Two kinds of refusal are told apart: text that cannot be base-64 at all, and well-formed text
// whose length does not fit its declared size. Both leave the instance untouched.
TEST (VSTHostProcessor, RejectsMalformedStateTexts)
{
    auto log = std::make_shared<InstanceLog>();
    auto processor = wrap (std::make_unique<TestInstance> (2, 2, 0.0f, log));
    // Four bytes are 32 bits and need six characters of 6 bits each; with "4." in front that makes
    // 8.
    const juce::String valid = juce::MemoryBlock ("four", 4).toBase64Encoding();
    ASSERT_EQ (valid.length(), 8);

    // Size errors: after "4." exactly six characters are right, so four or eight are refused. A
    // declared size may have ten digits, even one too large for an int, and is then reported as a
    // wrong number of bytes; eleven digits are not read as a size at all. In the last case the
    // accented letter is one character, so the length is right and the character alone is at
    // fault.
    const struct
    {
        const char* text;
        const char* problem;
    } cases[] = {
        {"no dot at all", "not valid base-64"},
        {".AAAAAA", "not valid base-64"},
        {"-4.AAAAAA", "not valid base-64"},
        {"4x.AAAAAA", "not valid base-64"},
        {"4.AA AAAA", "not valid base-64"},
        {"4.AA=AAAA", "not valid base-64"},
        {"4.AAAA", "number of bytes"},
        {"4.AAAAAAAA", "number of bytes"},
        {"99999999.AAAA", "number of bytes"},
        {"9999999999.AAAA", "number of bytes"},
        {"12345678901.AAAA", "not valid base-64"},
        {"4.AAA\xd1\x96\xd1", "not valid base-64"}, // not UTF-8: once read past the end of the text
        {"4.AAA\xc3\xa9"
         "AA",
         "not valid base-64"},
    };
    for (const auto& c : cases)
    {
        const auto error = processor->restoreState (juce::String::fromUTF8 (c.text));
        // The message must name the plug-in, because the user may have several loaded, and must
        // also say what is wrong with the text.
        EXPECT_TRUE (error.startsWith ("The saved state of Test Instance")) << c.text << ": " << error;
        EXPECT_TRUE (error.contains (c.problem)) << c.text << ": " << error;
    }
    EXPECT_EQ (log->setStateCalls, 0) << "nothing malformed reaches the instance";
    // A good text is still accepted after all the refusals, and is the first to reach the
    // instance.
    EXPECT_EQ (processor->restoreState (valid), "");
    EXPECT_EQ (log->setStateCalls, 1);
}

// A saved text is the plain base-64 form, a bar and 16 checksum characters. A text without a bar
// is accepted without a checksum; once there is a bar, what follows it must match.
TEST (VSTHostProcessor, SavedStatesCarryAChecksumAndDamagedOnesAreRefused)
{
    auto source = std::make_unique<TestInstance> (2, 2, 0.0f);
    // 30 bytes, this time without the closing zero. They encode to "30." plus 40 characters, 43 in
    // all, so the full text is 60 characters long.
    source->state.append ("a plug-in state of some length", 30);
    // Taken before source is moved into the processor on the next line.
    const auto bare = source->state.toBase64Encoding();
    const auto text = wrap (std::move (source))->getStateText();
    ASSERT_TRUE (text.startsWith (bare + "|")) << text;
    ASSERT_EQ (text.length(), bare.length() + 17);

    auto log = std::make_shared<InstanceLog>();
    auto processor = wrap (std::make_unique<TestInstance> (2, 2, 0.0f, log));
    EXPECT_EQ (processor->restoreState (text), "");
    EXPECT_EQ (processor->restoreState (bare), "") << "a state saved before checksums were kept still loads";
    EXPECT_EQ (log->setStateCalls, 2);

    // Replaces one character with a different one, B for an A and an A for anything else, so the
    // text is certain to change while its length stays the same.
    const auto changedAt = [&text] (int index)
    {
        auto damaged = text;
        const auto c = text[index];
        return damaged.replaceSection (index, 1, juce::String::charToString (c == 'A' ? 'B' : 'A'));
    };
    // Dropping 16 characters leaves the bar with nothing behind it, which must not pass for a text
    // without a checksum. Dropping 17 would give the plain form, which does load. The string "not
    // a checksum!!" has the right length of 16 and fails on its content.
    const juce::String damaged[] = {
        changedAt (0),                 // the declared size
        changedAt (bare.length() / 2), // one byte of the data
        changedAt (bare.length() - 1),
        changedAt (text.length() - 1), // the checksum itself
        text.dropLastCharacters (1),
        text.dropLastCharacters (16),
        text + "0",
        bare + "|not a checksum!!",
        "|" + text,
    };
    for (const auto& d : damaged)
    {
        const auto error = processor->restoreState (d);
        EXPECT_TRUE (error.startsWith ("The saved state of Test Instance")) << d << ": " << error;
        // Damage may be caught while the text is decoded or when the checksums are compared, so
        // either message is accepted.
        EXPECT_TRUE (error.contains ("checksum") || error.contains ("base-64")) << d << ": " << error;
    }
    EXPECT_EQ (log->setStateCalls, 2) << "nothing damaged reaches the instance";
}

//==============================================================================
TEST (VSTHostProcessor, DefaultMidiWalkWritesEverythingAtPositionZero)
{
    auto processor = wrap (std::make_unique<TestInstance> (2, 2, 0.0f));
    // A wheel at 0 comes out as 1, which puts both ends 8191 steps from the centre at 8192. A
    // note-on with velocity 0 becomes a real note-off. The other messages keep their bytes.
    const struct
    {
        juce::MidiMessage in;
        juce::MidiMessage expected;
    } cases[] = {
        {juce::MidiMessage::pitchWheel (1, 8192), juce::MidiMessage::pitchWheel (1, 8192)},
        {juce::MidiMessage::pitchWheel (2, 0), juce::MidiMessage::pitchWheel (2, 1)},
        {juce::MidiMessage::pitchWheel (3, 16383), juce::MidiMessage::pitchWheel (3, 16383)},
        {juce::MidiMessage::noteOn (4, 64, (juce::uint8) 0), juce::MidiMessage::noteOff (4, 64, (juce::uint8) 0)},
        {juce::MidiMessage::noteOn (5, 65, (juce::uint8) 90), juce::MidiMessage::noteOn (5, 65, (juce::uint8) 90)},
        {juce::MidiMessage::controllerEvent (6, 7, 100), juce::MidiMessage::controllerEvent (6, 7, 100)},
        {juce::MidiMessage::programChange (7, 12), juce::MidiMessage::programChange (7, 12)},
    };
    for (const auto& c : cases)
    {
        // New buffers for each case, so exactly one event is expected in the output.
        juce::MidiBuffer in, out;
        // Placed at 17 so that position 0 in the result shows the original position was dropped,
        // not kept.
        in.addEvent (c.in, 17);
        processor->processMidi (in, out, 1.5f);
        ASSERT_EQ (out.getNumEvents(), 1) << c.in.getDescription();
        const auto result = *out.begin();
        EXPECT_EQ (result.samplePosition, 0) << c.in.getDescription();
        const auto message = result.getMessage();
        // Compares raw bytes because MidiMessage has no equality operator. The sizes are checked
        // first so that memcmp cannot read past the shorter message.
        EXPECT_TRUE (
            message.getRawDataSize() == c.expected.getRawDataSize() &&
            std::memcmp (message.getRawData(), c.expected.getRawData(), (size_t) c.expected.getRawDataSize()) == 0)
            << c.in.getDescription() << " gave " << message.getDescription();
    }
}

//==============================================================================
TEST (VSTHostProcessor, FormatsMissingFromThisSystemFailWithAClearText)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    for (const char* format : {"AudioUnit", "VST"})
    {
        juce::PluginDescription description;
        description.name = "Elsewhere";
        description.pluginFormatName = format;
        description.fileOrIdentifier = "/nowhere/Elsewhere";
        // The text has to name both the plug-in and its format, so that a user can tell what is
        // missing.
        const auto text = VSTHostProcessor::getUnavailableFormatText (description);
        EXPECT_TRUE (text.endsWith ("is not available on this system")) << text;
        EXPECT_TRUE (text.contains ("Elsewhere") && text.contains (format)) << text;

        // Set to something else first, to show that a failed load replaces the caller's text with
        // exactly the one above.
        juce::String error = "kept";
        EXPECT_EQ (VSTHostProcessor::createHostedPlugin (formats, description, 44100.0, 256, error), nullptr);
        EXPECT_EQ (error, text);
    }
    // An empty text means the format is not ruled out. Only the format name is filled in here, so
    // the answer does not depend on a file being present.
    for (const char* format : {"VST3", "LV2", "LADSPA", "Built-in"})
    {
        juce::PluginDescription description;
        description.pluginFormatName = format;
        EXPECT_EQ (VSTHostProcessor::getUnavailableFormatText (description), "") << format;
    }
}

// VST3 itself is available here, so this failure comes from the missing file. The wording is not
// checked, just that there is some.
TEST (VSTHostProcessor, AMissingPluginReportsWhyItDidNotLoad)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::PluginDescription description;
    description.name = "Gone";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/nonexistent/Gone.vst3";
    juce::String error;
    EXPECT_EQ (VSTHostProcessor::createHostedPlugin (formats, description, 44100.0, 256, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
    // A null instance gives a null processor, so callers have to check what create returns.
    EXPECT_EQ (VSTHostProcessor::create (nullptr, VSTHostProcessor::hostedPluginKind), nullptr);
}

//==============================================================================
TEST (VSTHostProcessor, BlocksAllocateNothingOnceMade)
{
    // One processor for each render path: in place with two channels, through the scratch buffer
    // with four, then a built-in synthesizer and a built-in effect.
    auto inPlace = wrap (std::make_unique<TestInstance> (2, 2, 0.1f));
    auto inScratch = wrap (std::make_unique<TestInstance> (4, 4, 0.1f));
    auto synth = wrap (std::make_unique<DX10Synth>(), VSTHostProcessor::builtInInstrumentKind);
    auto effect = wrap (std::make_unique<TestEffect> (0.1f), VSTHostProcessor::builtInEffectKind);
    const auto in = makeInput (2);
    juce::AudioSampleBuffer out (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves room up front, so adding the notes does not have to grow the buffer step by step.
    midi.ensureSize (1024);
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i);

    VSTHostProcessor* processors[] = {inPlace.get(), inScratch.get(), synth.get(), effect.get()};
    // The first block may still grow buffers, such as the copy of the MIDI, to the size these
    // eight notes need. Later blocks with the same content can reuse that space.
    for (auto* p : processors)
        render (*p, in, out, midi); // warm-up

    // Created after the warm-up and after all other setup, so it sees nothing but the repeated
    // blocks.
    korvane::test::AllocationCounter counter;
    for (auto* p : processors)
    {
        for (int block = 0; block < 3; ++block)
            EXPECT_TRUE (render (*p, in, out, midi));
    }
    EXPECT_EQ (counter.getCount(), 0u);
}

// A '#' in the identifier matters for LV2 alone: the same character in a VST3 path does not stop
// the plug-in's own editor from being used.
TEST (VSTHostProcessor, OwnEditorIsShownOnlyWhereTheLv2HostCanPassItsUri)
{
    struct Case
    {
        const char* format;
        const char* identifier;
        bool ownEditor;
    };
    const Case cases[] = {
        {"LV2", "http://gareus.org/oss/lv2/fil4#mono", false}, // juce::URL drops the fragment
        {"LV2", "https://korvane.invalid/plugins/gainfixture", true},
        {"LV2", "http://calf.sourceforge.net/plugins/Monosynth", true},
        {"VST3", "/usr/lib/vst3/Odd#Name.vst3", true}, // only the LV2 host reads it as an address
    };
    for (const auto& c : cases)
    {
        auto instance = std::make_unique<TestInstance> (2, 2, 0.0f);
        instance->editor = true;
        instance->formatName = c.format;
        instance->identifier = c.identifier;
        instance->addTestParameter ("Gain", 0.5f);
        // The processor is never prepared here: which editor to show can be asked before any audio
        // setup.
        const auto processor = VSTHostProcessor::create (std::move (instance), VSTHostProcessor::hostedPluginKind);

        // 2 stands for the plug-in's own editor and 1 for the parameters shown in its place. There
        // is a problem text exactly when the own editor is not used.
        EXPECT_EQ (processor->getEditorKind(), c.ownEditor ? 2 : 1) << c.identifier;
        const auto problem = processor->getOwnEditorProblem();
        EXPECT_EQ (problem.isEmpty(), c.ownEditor) << c.identifier;
        if (! c.ownEditor)
        {
            EXPECT_TRUE (problem.contains ("its parameters are shown instead")) << problem;
        }
    }
}

// The reason shown to the user and the technical problem text are checked side by side. A missing
// window is explained for hosted plug-ins, while a built-in effect without an editor gives no
// reason at all.
TEST (VSTHostProcessor, EveryParameterCardThatStandsInForAWindowSaysWhyInAMusiciansWords)
{
    struct Case
    {
        const char* name;
        const char* format;
        const char* identifier;
        bool editor;
        int kind;
        const char* reason; // what follows the quoted name; empty: no card stands in for a window
    };
    // Shared by three cases and searched for again in the last check, so the wording is kept in
    // one place.
    const auto cannot = "cannot show its own window here; its parameters are shown instead";
    const Case cases[] = {
        {"a URI the LV2 host cannot pass", "LV2", "http://gareus.org/oss/lv2/fil4#mono", true,
         VSTHostProcessor::hostedPluginKind, cannot},
        {"an LV2 window the host cannot embed", "LV2", "http://calf.sourceforge.net/plugins/Monosynth", false,
         VSTHostProcessor::hostedPluginKind, cannot},
        {"a VST3 without an editor", "VST3", "/usr/lib/vst3/Plain.vst3", false, VSTHostProcessor::hostedPluginKind,
         cannot},
        {"LADSPA", "LADSPA", "/usr/lib/ladspa/amp.so", false, VSTHostProcessor::hostedPluginKind,
         "has no window of its own; its parameters are shown instead"},
        {"an own window that shows", "LV2", "https://korvane.invalid/plugins/gainfixture", true,
         VSTHostProcessor::hostedPluginKind, ""},
        {"a built-in effect", "VST3", "", false, VSTHostProcessor::builtInEffectKind, ""},
    };
    for (const auto& c : cases)
    {
        auto instance = std::make_unique<TestInstance> (2, 2, 0.0f);
        instance->editor = c.editor;
        instance->formatName = c.format;
        instance->identifier = c.identifier;
        instance->addTestParameter ("Gain", 0.5f);
        const auto processor = VSTHostProcessor::create (std::move (instance), c.kind);
        // The reason starts with the plug-in's name in quotes. It is taken from the description,
        // the same source the processor has.
        const auto name = "\"" + processor->getPluginDescription().name + "\" ";
        const auto reason = processor->getParameterCardReason();
        // Where no reason is expected the whole text must be empty, without even the quoted name.
        EXPECT_EQ (reason, juce::String (c.reason).isEmpty() ? juce::String() : name + c.reason) << c.name;
        // The technical cause is for the log, and there is one wherever a format with windows shows none.
        EXPECT_FALSE (reason.contains ("JUCE") || reason.contains ("URI")) << c.name;
        // LADSPA has a reason but no problem text: a format that has no windows is no fault to
        // log, so its wording differs from cannot.
        EXPECT_EQ (processor->getOwnEditorProblem().isNotEmpty(), reason.contains (cannot)) << c.name;
    }
}

// The program travels inside the saved text together with the plug-in's own state. On restoring it
// is looked up by name first and by its old index if the name is gone.
TEST (VSTHostProcessor, AnLv2PluginComesBackOnTheProgramItWasSavedWith)
{
    // A null log is allowed, since TestInstance then makes its own. Nothing is prepared, because
    // saving and restoring need no audio setup.
    const auto make = [] (std::shared_ptr<InstanceLog> log, juce::StringArray programs)
    {
        auto instance = std::make_unique<TestInstance> (2, 2, 0.0f, std::move (log));
        instance->formatName = "LV2";
        instance->programs = std::move (programs);
        return VSTHostProcessor::create (std::move (instance), VSTHostProcessor::hostedPluginKind);
    };
    // The reference is valid while the caller's pointer keeps the processor alive.
    const auto instanceOf = [] (const VSTHostProcessor::Ptr& p) -> TestInstance&
    { return dynamic_cast<TestInstance&> (p->getInstance()); };

    auto saved = make (nullptr, {"CLARIBONE", "BARKLINE", "SYNTH BASS"});
    const char bytes[] = "the plug-in's own state";
    instanceOf (saved).state.append (bytes, sizeof (bytes));
    // Index 1 is BARKLINE; the cases below depend on both the name and the index.
    saved->setCurrentProgram (1);
    const auto text = saved->getStateText();

    struct Case
    {
        const char* name;
        juce::StringArray programs;
        int expected;
    };
    // In the second case BARKLINE has moved from 1 to 2 and is found by name; going by index alone
    // would select CLARIBONE. In the third the name no longer exists, so index 1 is used and
    // selects ORGAN.
    const Case cases[] = {
        {"the same programs", {"CLARIBONE", "BARKLINE", "SYNTH BASS"}, 1},
        {"a program added before it", {"ACID", "CLARIBONE", "BARKLINE", "SYNTH BASS"}, 2},
        {"its name gone: its place", {"CLARIBONE", "ORGAN", "SYNTH BASS"}, 1},
    };
    for (const auto& c : cases)
    {
        // A fresh instance starts on program 0, and no case expects 0, so the result must come
        // from the restored text.
        auto log = std::make_shared<InstanceLog>();
        auto restored = make (log, c.programs);
        EXPECT_EQ (restored->restoreState (text), "") << c.name;
        EXPECT_EQ (restored->getCurrentProgram(), c.expected) << c.name;
        EXPECT_EQ (instanceOf (restored).state, juce::MemoryBlock (bytes, sizeof (bytes)))
            << c.name << ": the plug-in gets its own state, nothing of ours";
    }

    // An unnamed program still has a name to show and to find again.
    auto unnamed = make (nullptr, {"", "BARKLINE"});
    juce::StringArray names;
    unnamed->getProgramNames (names);
    // Numbers in made-up names count from 1, so index 0 becomes "Program 1".
    EXPECT_EQ (names, juce::StringArray ({"Program 1", "BARKLINE"}));

    // A state saved before programs were kept, and a state that only looks like ours, reach it unchanged.
    juce::MemoryBlock odd ("KVPROG1", 8);
    odd.append ("\0\0\0\0\x7f\0\0\0", 8);
    for (const auto& raw : {juce::MemoryBlock (bytes, sizeof (bytes)), odd})
    {
        auto restored = make (nullptr, {"CLARIBONE", "BARKLINE"});
        // Uses setState with raw bytes, not restoreState, so the text form and its checksum play
        // no part here.
        restored->setState (raw.getData(), (int) raw.getSize());
        EXPECT_EQ (instanceOf (restored).state, raw);
        // No program was recognised in these bytes, so the instance stays on the one it started
        // with.
        EXPECT_EQ (restored->getCurrentProgram(), 0);
    }
}

} // namespace
