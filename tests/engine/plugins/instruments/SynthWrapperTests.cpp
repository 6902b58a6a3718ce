/*
 * Runs one set of tests on four built-in instruments through the shared Synth interface and
 * compares the results with a table of expected values written out by hand. Each row of the table
 * carries a factory and a voice counter, so the tests never name a concrete class. The fixture
 * creates and prepares a new instrument for each test; a test then queues MIDI events, renders
 * blocks into a stereo buffer and inspects the samples, the voice count or the saved state. The
 * tests at the end work without the table and cover parameter text, the defaults of the base class
 * and the byte layout of a saved state.
 */
#include "engine/plugins/VSTHostProcessor.h"
#include "engine/plugins/instruments/DX10Synth.h"
#include "engine/plugins/instruments/EPianoSynth.h"
#include "engine/plugins/instruments/JX10Synth.h"
#include "engine/plugins/instruments/PianoSynth.h"

#include "support/AllocationCounter.h"
#include "support/PitchMeasurement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// One block lasts about 5.8 ms at this rate. The block counts in the tests stand for durations, so
// changing either constant changes how long notes sound or have to fade: 40 blocks are 10240
// samples, or about 0.23 s.
constexpr int blockSize = 256;
constexpr double sampleRate = 44100.0;

/** What each built-in instrument must look like from outside, written out independently of the
    classes' own constants. */
struct InstrumentCase
{
    // Also becomes the suffix of the test names once everything but letters and digits is
    // stripped, so two rows must still differ after that: "mda DX10" gives "mdaDX10".
    const char* name;
    std::function<std::unique_ptr<Synth>()> create;
    // Takes the base class because the fixture holds a Synth, while the voice count is asked of
    // the concrete instrument.
    std::function<int (Synth&)> activeVoices;
    // stateSize must agree with numParameters: 4 bytes of program index, 4 per parameter and 24 of
    // name. With 16 parameters that is 4 + 64 + 24 = 92.
    int numParameters, numPrograms, stateSize;
    const char* firstProgramName;
    // Parameter indices of each group in the order the instrument reports them. The comparison is
    // sensitive to order, so {13, 10, 15} is not the same as {10, 13, 15}.
    std::vector<std::vector<int>> groups;
    int voiceLimit; // with program 0

    // A clean tone for the pitch test: program, parameter changes, blocks to render before measuring.
    int pitchProgram;
    std::vector<std::pair<int, float>> pitchSettings;
    // Needs at least 12 blocks: the pitch test measures 2048 samples and keeps 884 more behind
    // them, 2932 in all, and 11 blocks hold only 2816.
    int pitchBlocks;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InstrumentCase. Without it a failing test would print the parameter as raw bytes.
void PrintTo (const InstrumentCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fills in the two callables that depend on the concrete type and passes the rest of the row
// through. Both come from the same template argument, which is what makes the static_cast valid:
// the voice counter may only be given a synth made by the create of the same row.
template <typename Instrument>
InstrumentCase makeCase (InstrumentCase c)
{
    c.create = [] { return std::make_unique<Instrument>(); };
    c.activeVoices = [] (Synth& s) { return static_cast<Instrument&> (s).getActiveVoiceCount(); };
    return c;
}

std::vector<InstrumentCase> instrumentCases()
{
    // The rows are positional aggregates, so their order must match the fields of InstrumentCase.
    // The two empty braces after each name hold the places of create and activeVoices until
    // makeCase sets them.
    return {
        makeCase<DX10Synth> ({"mda DX10",
                              {},
                              {},
                              16,
                              22,
                              92,
                              "E.Piano Pad",
                              {{0, 1, 2}, {3, 4}, {5, 6, 7, 8, 9, 14}, {13, 10, 15}, {11, 12}},
                              8,
                              0,
                              {},
                              16}),
        // Program 39 "Soft E.Piano": oscillator 2 on oscillator 1's pitch and no noise; measured after
        // a second, once the filter has opened.
        makeCase<JX10Synth> (
            {"mda JX10",
             {},
             {},
             24,
             45,
             124,
             "Solid Backing",
             {{0, 1, 2}, {6, 7, 8, 9, 10}, {15, 16, 17, 18}, {11, 12, 13, 14}, {3, 4, 5}, {19, 20, 21, 22, 23}},
             8,
             39,
             {},
             180}),
        // Random detuning off, so note 69 sits on 440 Hz.
        makeCase<PianoSynth> ({"mda Piano",
                               {},
                               {},
                               12,
                               8,
                               76,
                               "Bright",
                               {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8}, {9, 10, 11}},
                               16,
                               0,
                               {{10, 0.0f}},
                               16}),
        makeCase<EPianoSynth> ({"mda ePiano",
                                {},
                                {},
                                12,
                                5,
                                76,
                                "Plain",
                                {{0, 1}, {2, 3}, {4, 5}, {6, 7, 11}, {8}, {9, 10}},
                                16,
                                0,
                                {{10, 0.0f}},
                                16}),
    };
}

/** A prepared instrument with a stereo block and MIDI helpers. */
class SynthWrapper : public ::testing::TestWithParam<InstrumentCase>
{
protected:
    // Built by the member initialiser, so it already exists when SetUp prepares it. GoogleTest
    // makes a new fixture for every test and row, so no edits or sounding notes carry over between
    // tests.
    std::unique_ptr<Synth> synth = GetParam().create();
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;

    void SetUp() override { synth->prepareToPlay (sampleRate, blockSize); }

    // Clears the queue after rendering so that an event sounds once. Otherwise a queued note would
    // start again in every following block.
    void render()
    {
        synth->renderBlock (buffer, midi);
        midi.clear();
    }

    // Events queued beforehand reach the first block only; the remaining blocks get an empty
    // queue. Afterwards the buffer holds just the last block.
    void renderBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            render();
    }

    // Only queues the event, at sample 0 of the next block. Nothing sounds, and no voice is
    // counted, until a render call.
    void noteOn (int note, int velocity = 100)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
    }

    int activeVoices() { return GetParam().activeVoices (*synth); }

    juce::MemoryBlock state (Synth& s)
    {
        juce::MemoryBlock block;
        s.getStateInformation (block);
        return block;
    }

    /** A state of the right size with the given program index, values and name bytes. */
    juce::MemoryBlock craftedState (juce::int32 program, float value, char nameByte)
    {
        const auto& c = GetParam();
        // Zero-filled and exactly as long as a valid state, so that only the program index, the
        // values or the name can be what makes an instrument react.
        juce::MemoryBlock block ((size_t) c.stateSize, true);
        auto* bytes = static_cast<char*> (block.getData());
        std::memcpy (bytes, &program, 4);
        for (int i = 0; i < c.numParameters; ++i)
            std::memcpy (bytes + 4 + 4 * i, &value, 4);
        // Fills the whole 24-byte name field and leaves no terminating zero, so a reader that
        // trusted the name to be terminated would run past the end of the block.
        std::memset (bytes + 4 + 4 * c.numParameters, nameByte, 24);
        return block;
    }

    // Looks at the most recently rendered block only, taking the louder of the two channels.
    float peak() const
    {
        return juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }
};

//==============================================================================
TEST_P (SynthWrapper, DescribesItselfAsABuiltInInstrument)
{
    const auto& c = GetParam();
    juce::PluginDescription d;
    synth->fillInPluginDescription (d);

    EXPECT_EQ (d.name, c.name);
    EXPECT_EQ (d.fileOrIdentifier, c.name);
    EXPECT_EQ (d.descriptiveName, synth->getDescription());
    EXPECT_TRUE (d.descriptiveName.isNotEmpty());
    EXPECT_FALSE (d.descriptiveName.containsChar ('\n'));
    EXPECT_EQ (d.pluginFormatName, "Built-in");
    EXPECT_EQ (d.category, "Synths");
    EXPECT_EQ (d.manufacturerName, "Brevanta");
    EXPECT_EQ (d.version, "1.0");
    EXPECT_EQ (d.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (d.lastFileModTime.getMonth(), 1); // February
    EXPECT_EQ (d.uniqueId, 0);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (d.hasSharedContainer);
    EXPECT_EQ (synth->getName(), c.name);
}

TEST_P (SynthWrapper, FreshInstanceOffersItsParametersProgramsAndFixedAnswers)
{
    const auto& c = GetParam();
    EXPECT_EQ (synth->getNumParameters(), c.numParameters);
    EXPECT_EQ ((int) synth->getParameters().size(), c.numParameters);
    EXPECT_EQ (synth->getNumPrograms(), c.numPrograms);
    EXPECT_EQ (synth->getCurrentProgram(), 0);
    EXPECT_EQ (synth->getProgramName (0), c.firstProgramName);
    // The program count itself is the first index out of range. Both ends must answer with an
    // empty name instead of reading outside the program table.
    EXPECT_EQ (synth->getProgramName (c.numPrograms), "");
    EXPECT_EQ (synth->getProgramName (-1), "");
    for (int i = 0; i < c.numParameters; ++i)
    {
        EXPECT_TRUE (synth->getParameterName (i).isNotEmpty()) << i;
        EXPECT_TRUE (synth->getParameterText (i).containsChar (' ')) << i; // display, blank, label
        // The label stays empty because the parameter text already contains it; a host that joined
        // the two would otherwise show the unit twice.
        EXPECT_EQ (synth->getParameterLabel (i), "") << i;
    }
    EXPECT_EQ (synth->getParameterName (c.numParameters), "");
    EXPECT_EQ (synth->getParameter (c.numParameters), 0.0f);

    EXPECT_EQ (synth->getInputChannelName (0), "InChannel0");
    EXPECT_EQ (synth->getOutputChannelName (1), "OutChannel1");
    EXPECT_FALSE (synth->isInputChannelStereoPair (0));
    EXPECT_FALSE (synth->isOutputChannelStereoPair (0));
    EXPECT_EQ (synth->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (synth->acceptsMidi());
    EXPECT_FALSE (synth->producesMidi());
    EXPECT_FALSE (synth->hasEditor());
    EXPECT_EQ (synth->createEditor(), nullptr);
    EXPECT_FALSE (synth->silenceInProducesSilenceOut());
    EXPECT_EQ (synth->getPlatformSpecificData(), synth.get());
    EXPECT_EQ (synth->getTotalNumInputChannels(), 0);
    EXPECT_EQ (synth->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (synth->getReferenceCount(), 0);

    // Renaming is accepted but has no effect: the program keeps its built-in name.
    synth->changeProgramName (0, "Renamed");
    EXPECT_EQ (synth->getProgramName (0), c.firstProgramName);
}

TEST_P (SynthWrapper, ParameterGroupsFollowTheTable)
{
    const auto& c = GetParam();
    std::vector<std::vector<int>> groups;
    for (int g = 0; g < (int) c.groups.size(); ++g)
    {
        // The -7 is a marker showing that the call appends to the vector and does not replace its
        // contents. It is skipped again when the group is copied out.
        std::vector<int> members{-7};
        ASSERT_TRUE (synth->getParameterGroup (g, members)) << g;
        groups.emplace_back (members.begin() + 1, members.end()); // appended after what was there
    }
    EXPECT_EQ (groups, c.groups);

    // A refused group must leave the caller's vector untouched, both just past the end and for a
    // negative index.
    for (int past : {(int) c.groups.size(), (int) c.groups.size() + 1, -1})
    {
        std::vector<int> members{3, 4};
        EXPECT_FALSE (synth->getParameterGroup (past, members)) << past;
        EXPECT_EQ (members, (std::vector<int>{3, 4}));
    }
}

TEST_P (SynthWrapper, ParameterAndProgramChangesReadBackAtOnce)
{
    const auto& c = GetParam();
    synth->setCurrentProgram (c.numPrograms - 1);
    EXPECT_EQ (synth->getCurrentProgram(), c.numPrograms - 1);
    synth->setCurrentProgram (c.numPrograms); // out of range: ignored
    synth->setCurrentProgram (-1);
    EXPECT_EQ (synth->getCurrentProgram(), c.numPrograms - 1);

    synth->setParameter (0, 0.25f);
    EXPECT_EQ (synth->getParameter (0), 0.25f);
    synth->setParameter (0, 7.0f); // kept in the engines' range
    EXPECT_EQ (synth->getParameter (0), 1.0f);
    // NaN has to be handled on its own account, since every ordered comparison with it is false
    // and a plain range check can let it through. It must read back as 0.
    synth->setParameter (0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (synth->getParameter (0), 0.0f);

    // The parameter objects are views of the same values.
    auto* parameter = synth->getParameters()[1];
    parameter->setValue (0.75f);
    EXPECT_EQ (synth->getParameter (1), 0.75f);
    EXPECT_EQ (parameter->getValue(), 0.75f);
    EXPECT_EQ (parameter->getCurrentValueAsText(), synth->getParameterText (1));
    EXPECT_EQ (parameter->getName (100), synth->getParameterName (1));
}

//==============================================================================
TEST_P (SynthWrapper, StateRoundTripsOntoAnotherInstanceAndSoundsTheSame)
{
    const auto& c = GetParam();
    synth->setCurrentProgram (2);
    // Gives neighbouring parameters different values, so that a swapped or shifted one shows up:
    // indices 0 to 3 get 0, 0.37, 0.74 and 0.11. Since 37 and 100 share no factor, values would
    // repeat only after 100 parameters.
    for (int i = 0; i < c.numParameters; ++i)
        synth->setParameter (i, (float) ((i * 37) % 100) / 100.0f);
    const auto saved = state (*synth);
    ASSERT_EQ ((int) saved.getSize(), c.stateSize);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (saved.getData()), 2u);

    auto other = c.create();
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (other->getCurrentProgram(), 2);
    EXPECT_EQ (other->getProgramName (2), synth->getProgramName (2));
    for (int i = 0; i < c.numParameters; ++i)
        EXPECT_EQ (other->getParameter (i), synth->getParameter (i)) << i;
    EXPECT_EQ (state (*other), saved);

    // This instance is prepared only after it took the state, while the first one was prepared
    // before its edits. Both orders have to lead to the same sound.
    other->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> otherBuffer (2, blockSize);
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer notes;
        if (b == 0)
            for (int note : {57, 64})
                notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
        synth->renderBlock (buffer, notes);
        other->renderBlock (otherBuffer, notes);
        // Compares samples for exact equality, with no tolerance. Anything random in an engine
        // must therefore run the same way in two instances given the same state and notes.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), otherBuffer.getSample (ch, i)) << "block " << b;
    }
    // Two silent instruments would also match sample for sample, so the last block must contain
    // some sound.
    EXPECT_GT (peak(), 0.0f);
}

TEST_P (SynthWrapper, StatesOfTheWrongSizeOrWithAProgramOutOfRangeChangeNothing)
{
    const auto& c = GetParam();
    // Moves away from the initial program and value, so that a refused state which still reset the
    // instrument would be noticed.
    synth->setCurrentProgram (1);
    synth->setParameter (0, 0.125f);
    const auto before = state (*synth);

    // Program 3 exists in every row, as the smallest instrument has 5 programs. The block is
    // enlarged by one byte so that the oversized case below still points at readable memory.
    auto good = craftedState (3, 0.5f, 'x');
    good.ensureSize ((size_t) c.stateSize + 1, true);
    // Compares the complete saved state with the one taken before the first attempt, so a partly
    // applied state fails too. The error must name the instrument and give the specific reason.
    const auto expectRefused = [&] (const juce::String& problem, const juce::String& what)
    {
        EXPECT_EQ (state (*synth), before) << what;
        const auto& error = synth->getStateError();
        EXPECT_TRUE (error.startsWith ("The saved state of " + synth->getName() + " ")) << what << ": " << error;
        EXPECT_TRUE (error.contains (problem)) << what << ": " << error;
    };
    // One byte short, one byte long, empty, and just the program index with nothing after it.
    for (int size : {c.stateSize - 1, c.stateSize + 1, 0, 4})
    {
        synth->setStateInformation (good.getData(), size);
        expectRefused ("its states have " + juce::String (c.stateSize), "size " + juce::String (size));
    }
    // A null pointer counts as no data whatever size is claimed, hence the 0 bytes in the message.
    synth->setStateInformation (nullptr, c.stateSize);
    expectRefused ("has 0 bytes", "no data");

    // Both neighbours of the valid range and both ends of the 32-bit range. The rest of each state
    // is valid, so only the program index can be the reason for refusal.
    for (juce::int32 program :
         {-1, c.numPrograms, std::numeric_limits<juce::int32>::max(), std::numeric_limits<juce::int32>::min()})
    {
        const auto crafted = craftedState (program, 0.5f, 'x');
        synth->setStateInformation (crafted.getData(), (int) crafted.getSize());
        expectRefused ("names program " + juce::String (program), "program " + juce::String (program));
    }
    EXPECT_EQ (synth->getCurrentProgram(), 1);

    synth->setStateInformation (good.getData(), c.stateSize);
    EXPECT_EQ (synth->getStateError(), "") << "a state that is applied clears the error";

    // The slot's processor hands the reason on as the error text of its restore.
    auto processor = VSTHostProcessor::create (c.create(), VSTHostProcessor::builtInInstrumentKind);
    const auto wrongSize = juce::MemoryBlock (good.getData(), 8).toBase64Encoding();
    EXPECT_TRUE (processor->restoreState (wrongSize).contains ("its states have"))
        << processor->restoreState (wrongSize);
    EXPECT_EQ (processor->restoreState (processor->getStateText()), "");
}

TEST_P (SynthWrapper, CraftedValuesAndNamesAreMadeSafe)
{
    const auto& c = GetParam();
    // Paired by position with the expected values below: NaN becomes 0, values that are too large
    // or infinite become 1, and negative ones become 0.
    const float wild[] = {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -5.0f,
                          std::numeric_limits<float>::infinity()};
    const float expected[] = {0.0f, 1.0f, 0.0f, 1.0f};

    for (size_t k = 0; k < std::size (wild); ++k)
    {
        const auto program = c.numPrograms - 1;
        const auto crafted = craftedState (program, wild[k], 'A'); // a name without a terminator
        synth->setStateInformation (crafted.getData(), (int) crafted.getSize());

        ASSERT_EQ (synth->getCurrentProgram(), program);
        for (int i = 0; i < c.numParameters; ++i)
            ASSERT_EQ (synth->getParameter (i), expected[k]) << "value " << k << " parameter " << i;
        // Of the 24 bytes 23 survive, because the last one is given up for the terminator. The
        // saved state must carry that zero as well, which the check on its final byte confirms.
        EXPECT_EQ (synth->getProgramName (program), juce::String::repeatedString ("A", 23));
        const auto saved = state (*synth);
        EXPECT_EQ (static_cast<const char*> (saved.getData())[c.stateSize - 1], 0);

        // Extreme values must still give bounded voice counts and finite sound.
        for (int note = 30; note < 70; ++note)
            noteOn (note);
        for (int b = 0; b < 4; ++b)
        {
            render();
            EXPECT_LE (activeVoices(), 32);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "value " << k;
        }
        // Releases the notes and renders about a third of a second, giving them time to fade
        // before the next value is tried.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        renderBlocks (60);
    }
}

//==============================================================================
TEST_P (SynthWrapper, IdleBlockIsSilentInBothChannels)
{
    // The buffer is filled with 0.5 before each block, so silence can only come from the
    // instrument overwriting every sample. Leaving the buffer alone or adding to it would fail.
    for (int b = 0; b < 3; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, blockSize);
        synth->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "block " << b << " channel " << ch;
    }
}

TEST_P (SynthWrapper, AMonoBufferIsLeftSilentAndNothingIsWrittenPastIt)
{
    // Cleared first, so any level found afterwards was written by the instrument. A note is
    // pending, which means the silence is due to the missing second channel and not to a lack of
    // events.
    juce::AudioBuffer<float> mono (1, blockSize);
    mono.clear();
    noteOn (60);
    synth->renderBlock (mono, midi);
    EXPECT_EQ (mono.getMagnitude (0, 0, blockSize), 0.0f);
}

TEST_P (SynthWrapper, RendersANoteAtItsPitch)
{
    const auto& c = GetParam();
    synth->setCurrentProgram (c.pitchProgram);
    // Applied after the program is selected, so the settings land on that program.
    for (const auto& [index, value] : c.pitchSettings)
        synth->setParameter (index, value);

    noteOn (69);
    std::vector<float> sum;
    for (int b = 0; b < c.pitchBlocks; ++b)
    {
        render();
        // Adds the two channels so that the measurement does not depend on where the voice sits in
        // the stereo image.
        for (int i = 0; i < blockSize; ++i)
            sum.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }

    const int length = 2048;
    // Measures near the end, after the attack, and leaves 884 samples behind the window: one
    // period of 50 Hz, which is 882 samples, plus 2. With 16 blocks there are 4096 samples and the
    // window starts at 1164.
    const int start = (int) sum.size() - length - (int) (sampleRate / 50.0) - 2;
    // Within a third of a semitone: the sample engines' generated recordings and the FM and
    // oscillator engines' modulation leave a few cents; a wrong note or octave is 100 cents off or more.
    const double hz = korvane::test::measurePitch (sum, start, length, sampleRate);
    // Converts the frequency ratio to cents, where 100 are a semitone and 1200 an octave. A
    // tolerance of 30 cents accepts roughly 432.4 to 447.7 Hz.
    EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), 0.0, 30.0) << hz << " Hz";
}

TEST_P (SynthWrapper, VoiceCountStopsAtTheLimit)
{
    const auto& c = GetParam();
    // The 40 notes arrive together and exceed the highest limit of 16. The exact comparison also
    // requires that all permitted voices are in use, so dropping too many notes fails as well.
    for (int note = 40; note < 80; ++note)
        noteOn (note);
    renderBlocks (2);
    EXPECT_EQ (activeVoices(), c.voiceLimit);
}

TEST_P (SynthWrapper, AllNotesOffControllerSilencesEveryVoice)
{
    for (int note : {48, 55, 60, 64})
        noteOn (note);
    renderBlocks (4);
    // Confirms that the notes are really sounding, as otherwise the silence checked below would
    // prove nothing.
    ASSERT_GT (peak(), 0.001f);
    ASSERT_GT (activeVoices(), 0);

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    renderBlocks (40); // about a quarter of a second
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (peak(), 1.0e-6f);
}

TEST_P (SynthWrapper, RenderingAllocatesNothing)
{
    const auto& c = GetParam();
    // All MIDI buffers are filled before the counter exists, so their own allocations are not
    // counted. For the same reason the counted section calls the instrument directly and does not
    // queue notes through the fixture.
    juce::MidiBuffer busy;
    for (int note : {50, 57, 62, 69})
        busy.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    busy.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    busy.addEvent (juce::MidiMessage::programChange (1, c.numPrograms - 1), 0);
    juce::MidiBuffer offs;
    for (int note : {50, 57})
        offs.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    const juce::MidiBuffer none;
    // A non-const copy, because renderBlock takes its MIDI buffer by non-const reference.
    auto silent = none;

    synth->renderBlock (buffer, busy); // warm-up
    korvane::test::AllocationCounter counter;
    // Repeats the warm-up events, so starting notes, a controller and a program change are all
    // covered, followed by note-offs, an empty block and the processBlock entry point.
    synth->renderBlock (buffer, busy);
    synth->renderBlock (buffer, offs);
    synth->renderBlock (buffer, silent);
    synth->processBlock (buffer, silent);
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST_P (SynthWrapper, EditsFromAnotherThreadWhileRenderingStayConsistent)
{
    const auto& c = GetParam();
    // Taken before the second thread starts and only read afterwards, so it needs no locking. The
    // fixture's MIDI queue and audio buffer are likewise left to the rendering thread.
    const auto initial = state (*synth);
    std::atomic<bool> stop{false};

    std::thread editor (
        [&]
        {
            for (int k = 0; ! stop.load(); ++k)
            {
                // The periods 7 and 13 mix program changes and state restores into a steady stream
                // of parameter edits, with a state read and a text query on every pass.
                synth->setParameter (k % c.numParameters, (float) (k % 11) / 10.0f);
                if (k % 7 == 0)
                    synth->setCurrentProgram (k % c.numPrograms);
                if (k % 13 == 0)
                    synth->setStateInformation (initial.getData(), (int) initial.getSize());
                juce::MemoryBlock saved;
                synth->getStateInformation (saved);
                (void) synth->getParameterText (k % c.numParameters);
            }
        });

    // Collected in a flag instead of asserted inside the loop: a fatal assertion would return
    // while the thread is still joinable, and destroying such a thread terminates the whole
    // program.
    bool finite = true;
    for (int b = 0; b < 300 && finite; ++b)
    {
        if (b % 20 == 0)
            noteOn (48 + b % 24);
        render();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    // Must come before the join, because the editing loop ends only when it sees this flag.
    stop = true;
    editor.join();
    EXPECT_TRUE (finite);
}

INSTANTIATE_TEST_SUITE_P (BuiltInInstruments, SynthWrapper, ::testing::ValuesIn (instrumentCases()),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in
                              // parameter names, so the blank in the instrument names has to go.
                              return juce::String (info.param.name)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                  .toStdString();
                          });

//==============================================================================
TEST (SynthParameterText, JoinsTheEngineDisplayAndLabelWithABlank)
{
    DX10Synth dx10;
    dx10.setParameter (3, 0.16f); // coarse ratio floor (40.1 x 0.0256) = 1
    EXPECT_EQ (dx10.getParameterText (3), "1 ratio");
    dx10.setParameter (11, 0.5f); // octave 0, empty label
    // The joining blank is present even when the label is empty, which explains the trailing
    // space.
    EXPECT_EQ (dx10.getParameterText (11), "0 ");
    // Names come through with their padding blanks; they are not trimmed.
    EXPECT_EQ (dx10.getParameterName (0), "Attack  ");

    JX10Synth jx10;
    jx10.setParameter (1, 0.5f); // oscillator 2 at 0 semitones; the label brings its own blank
    EXPECT_EQ (jx10.getParameterText (1), "0 semi ");
}

/** A synth that keeps every default of the base but claims three parameters. */
class BareSynth : public Synth
{
public:
    BareSynth()
        : Synth ("Bare", "A synth without an engine")
    {
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // With no engine behind it, the instrument renders silence by clearing whatever buffer it is
    // given.
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept override { buffer.clear(); }
};

TEST (SynthDefaults, DescribeAnInstrumentWithoutParametersOrPrograms)
{
    BareSynth bare;
    // With no parameters even index 0 is out of range, so the following queries must return 0 or
    // empty text. There is still one program, named "-".
    EXPECT_EQ (bare.getNumParameters(), 0);
    EXPECT_EQ (bare.getParameter (0), 0.0f);
    EXPECT_EQ (bare.getParameterName (0), "");
    EXPECT_EQ (bare.getParameterText (0), "");
    EXPECT_EQ (bare.getNumPrograms(), 1);
    EXPECT_EQ (bare.getCurrentProgram(), 0);
    EXPECT_EQ (bare.getProgramName (0), "-");

    juce::MemoryBlock block;
    bare.getStateInformation (block);
    // Without an engine there is nothing to save, so the block stays empty and does not receive a
    // header.
    EXPECT_EQ (block.getSize(), 0u);

    std::vector<int> members;
    EXPECT_FALSE (bare.getParameterGroup (0, members));
    EXPECT_TRUE (members.empty());

    juce::PluginDescription d;
    bare.fillInPluginDescription (d);
    EXPECT_EQ (d.fileOrIdentifier, "Bare");
    EXPECT_EQ (d.descriptiveName, "A synth without an engine");
}

TEST (SynthDefaults, EveryParameterIsAGroupOfItsOwn)
{
    // Overrides only the parameter count, which shows that the default grouping follows the
    // virtual getNumParameters: group g holds parameter g, and index 3 is already past the end.
    struct ThreeParameters : BareSynth
    {
        int getNumParameters() override { return 3; }
    } synth;

    for (int g = 0; g < 3; ++g)
    {
        std::vector<int> members;
        EXPECT_TRUE (synth.getParameterGroup (g, members));
        EXPECT_EQ (members, std::vector<int>{g});
    }
    std::vector<int> members;
    EXPECT_FALSE (synth.getParameterGroup (3, members));
    EXPECT_TRUE (members.empty());
}

TEST (SynthState, IsLittleEndianWithTheNameFieldLast)
{
    const float values[] = {0.5f, 1.0f};
    char name[24] = "Test";
    juce::MemoryBlock block;
    SynthState::append (block, 7, values, 2, name);
    // 4 bytes of program index, two floats of 4 bytes and 24 bytes of name. The fields therefore
    // start at offsets 0, 4, 8 and 12, which the checks below rely on.
    ASSERT_EQ (block.getSize(), 36u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (bytes[0], 7);
    EXPECT_EQ (bytes[3], 0);
    EXPECT_EQ (bytes[4 + 3], 0x3f); // 0.5f = 0x3f000000
    EXPECT_EQ (bytes[8 + 3], 0x3f); // 1.0f = 0x3f800000
    EXPECT_EQ (bytes[8 + 2], 0x80);
    // Compares five bytes so that the terminating zero after "Test" is included.
    EXPECT_EQ (std::memcmp (bytes + 12, "Test", 5), 0);
    EXPECT_EQ (SynthState::getSize (16), 92);
}
} // namespace
