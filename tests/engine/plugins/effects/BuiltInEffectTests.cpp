/*
 * Checks two audio effects through their JUCE plugin interface: one passes sound through
 * unchanged, the other convolves it with an impulse file. Effects are constructed directly or
 * rebuilt from a plugin description, with a folder lookup that points into a temporary folder and
 * records the names asked for. Sound runs through render in blocks, and readWav reads an impulse
 * file back so that the expected output can be computed apart from the effect. Several tests rely
 * on the convolver's order of calls: construction finds or writes a built-in impulse,
 * prepareForDevice makes it audible, and releaseResources makes it silent again.
 */
#include "engine/plugins/effects/BuiltInEffects.h"
#include "engine/plugins/effects/BuiltInImpulse.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"
#include "support/engine/ImpulseFileWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using korvane::test::AllocationCounter;
using korvane::test::TestSignals;
using korvane::test::writeImpulseWav;

namespace
{

using Channels = std::vector<std::vector<float>>;

// Equal to the rate of the built-in impulse files. At another rate the convolver would have to
// resample, and the sample-by-sample comparison with the file would no longer hold.
constexpr double deviceRate = 44100.0;
// Both the size render cuts its input into and the size most tests pass to prepareForDevice, so a
// change here moves both together.
constexpr int blockSize = 256;

/** A user folder for one test (its "Cabinets" and "Reverbs" are where built-in impulses go). */
class BuiltInEffectTest : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test writes files into a
    // folder that does not exist.
    void SetUp() override
    {
        folder = scratch.getFile();
        ASSERT_TRUE (folder.isDirectory());
    }

    // The returned function captures this and must not outlive the fixture. It logs the name
    // before answering, so tests can check which folders were asked for, in what order, and that a
    // rejected description asked for none.
    BuiltInEffects::SubFolderLookup subFolders()
    {
        return [this] (const juce::String& name)
        {
            requestedFolders.add (name);
            return folder.getChildFile (name);
        };
    }

    korvane::test::TemporaryFolder scratch{"korvane-effects-test"};
    juce::File folder;
    juce::StringArray requestedFolders;
};

/** Runs the channels through the effect's JUCE entry point in blocks of blockSize. */
Channels render (Effect& effect, Channels input)
{
    // Channel 0 sets the length, so input needs two channels and the second must be at least as
    // long as the first. The input is taken by value and overwritten block by block with the
    // output, leaving the caller's copy available for comparison.
    const int length = (int) input[0].size();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        // The last block may be shorter: 1000 samples give three blocks of 256 and one of 232. The
        // final true lets JUCE keep the existing memory when shrinking; old content needs no
        // clearing because both channels are fully overwritten next.
        block.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        effect.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            std::copy (block.getReadPointer (c), block.getReadPointer (c) + n, input[(size_t) c].begin() + start);
    }

    return input;
}

// Needs a length of at least 1, since the first sample is written without a check.
Channels unitImpulse (int length)
{
    Channels channels (2, std::vector<float> ((size_t) length, 0.0f));
    channels[0][0] = channels[1][0] = 1.0f;
    return channels;
}

Channels stereoNoise (int length)
{
    return {TestSignals::noise (deviceRate, length, 0.3f, 1), TestSignals::noise (deviceRate, length, 0.3f, 2)};
}

// Compares exactly, with no tolerance, so the faintest residue counts as sound. NaN also counts as
// sound because it differs from 0, while channels without samples count as silent.
bool isSilent (const Channels& channels)
{
    for (auto& c : channels)
        for (auto s : c)
            if (s != 0.0f)
                return false;

    return true;
}

// An unreadable file gives a buffer with no channels and no samples instead of a failure, so
// callers must check the size. The reader owns the stream, and the true passed to createReaderFor
// has the stream deleted even if no reader can be made.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> samples;

    if (reader != nullptr)
    {
        samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    }

    return samples;
}

//==============================================================================
TEST_F (BuiltInEffectTest, DescriptionsNameFormatCategoryIdentifierAndUidAndRebuildTheSameEffect)
{
    struct Case
    {
        std::unique_ptr<Effect> effect;
        juce::String name, descriptiveName, format, category, identifier;
        int uid;
        bool rebuiltFromDescription;
    };

    // None of the WAV files named through these helpers is created, so the file-based descriptions
    // must come from kind and path alone, without reading audio.
    const auto file = [this] (const char* name) { return folder.getChildFile (name); };
    const auto path = [&] (const char* name) { return file (name).getFullPathName(); };

    // The kind number selects the category and uid: 1 gives Cabinet and 2, 100 gives Reverb and 1.
    // Kind 7 is unknown, still gets uid 1, and cannot be rebuilt. File effects take their name
    // from the file without its extension and use the full path as identifier; built-in ones join
    // kind and seed, so 1 and 842 become "1_842".
    const Case cases[] = {
        {std::make_unique<DirectEffect>(), "Direct", "Direct throughput", "Built-in", "Effects", "Direct", 4, true},
        {std::make_unique<ConvolverEffect> (1, file ("My Cab.wav")), "My Cab", "My Cab", "Cabinet", "Cabinet",
         path ("My Cab.wav"), 2, true},
        {std::make_unique<ConvolverEffect> (100, file ("Hall.wav")), "Hall", "Hall", "Reverb", "Reverb",
         path ("Hall.wav"), 1, true},
        {std::make_unique<ConvolverEffect> (7, file ("x.wav")), "x", "x", "Unknown", "Unknown", path ("x.wav"), 1,
         false},
        {std::make_unique<ConvolverEffect> ("Cabinet 4", 1, 842, file ("Cabinets")), "Cabinet 4", "Cabinet 4",
         "Built-in", "Cabinet", "1_842", 2, true},
        {std::make_unique<ConvolverEffect> ("Room 1", 100, 128390575181LL, file ("Reverbs")), "Room 1", "Room 1",
         "Built-in", "Reverb", "100_128390575181", 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        auto& effect = c.effect;
        juce::PluginDescription d;
        effect->fillInPluginDescription (d);

        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (effect->getName(), c.name);
        EXPECT_EQ (d.descriptiveName, c.descriptiveName);
        EXPECT_EQ (d.pluginFormatName, c.format);
        EXPECT_EQ (d.category, c.category);
        EXPECT_EQ (d.fileOrIdentifier, c.identifier);
        EXPECT_EQ (d.uniqueId, c.uid);
        EXPECT_EQ (d.manufacturerName, "Brevanta");
        EXPECT_EQ (d.version, "1.0");
        // The last argument makes this local time, so the expected value follows the time zone of
        // the machine running the test.
        EXPECT_EQ (d.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
        EXPECT_EQ (d.lastFileModTime.getMonth(), 1); // February: JUCE counts months from 0
        EXPECT_FALSE (d.isInstrument);
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);
        EXPECT_FALSE (d.hasSharedContainer);

        auto rebuilt = BuiltInEffects::createFromDescription (d, subFolders());
        // Covers both outcomes: a description marked as not rebuildable has to give null, not an
        // effect of some other kind.
        ASSERT_EQ (rebuilt != nullptr, c.rebuiltFromDescription);

        if (rebuilt != nullptr)
        {
            juce::PluginDescription again;
            rebuilt->fillInPluginDescription (again);
            // JUCE's isDuplicateOf compares the identifier and the unique ids only, so name,
            // format and category need their own checks below.
            EXPECT_TRUE (again.isDuplicateOf (d));
            EXPECT_EQ (again.name, d.name);
            EXPECT_EQ (again.pluginFormatName, d.pluginFormatName);
            EXPECT_EQ (again.category, d.category);
        }
    }
}

TEST_F (BuiltInEffectTest, ABuiltInImpulseIsGeneratedOnceAndFoundAgain)
{
    const auto cabinets = folder.getChildFile ("Cabinets");
    // Construction alone has to produce the file; nothing here calls prepareForDevice.
    ConvolverEffect first ("Cabinet 4", 1, 842, cabinets);
    const auto file = cabinets.getChildFile ("1_842.wav");

    EXPECT_EQ (first.getImpulseFile(), file);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (first.getLoadError(), juce::String());
    const auto samples = readWav (file);
    EXPECT_EQ (samples.getNumChannels(), 1);
    // 485 samples at 44100 Hz last about 11 ms.
    EXPECT_EQ (samples.getNumSamples(), 485);

    // An old time stamp shows whether the second construction wrote the file again.
    const juce::Time old (2001, 0, 1, 0, 0);
    // A time on a whole minute survives file systems that store time stamps coarsely, so the exact
    // comparison below remains valid.
    ASSERT_TRUE (file.setLastModificationTime (old));
    ConvolverEffect second ("Cabinet 4", 1, 842, cabinets);
    EXPECT_EQ (second.getImpulseFile(), file);
    EXPECT_EQ (file.getLastModificationTime(), old);

    // The effect's own generation operation, given the cabinet's parameters, writes the same file.
    const auto written = folder.getChildFile ("written.wav");
    EXPECT_EQ (
        ConvolverEffect::createImpulseFile (1, 842, 1, 44100.0, 0.0, 0.0, 0.002, 0.009, 0.949999988079071, written),
        juce::String());
    // Comparing raw bytes covers the WAV header as well as the samples. It passes only if
    // generation is deterministic: the same kind, seed and parameters must give an identical file
    // on every run.
    juce::MemoryBlock cached, direct;
    ASSERT_TRUE (file.loadFileAsData (cached));
    ASSERT_TRUE (written.loadFileAsData (direct));
    EXPECT_EQ (direct, cached);
}

TEST_F (BuiltInEffectTest, DescriptionsOfOtherThingsAreNotBuiltInEffects)
{
    // Uid and category are left at their defaults, so format and identifier alone decide whether
    // an effect is recognised.
    const auto describe = [] (const juce::String& format, const juce::String& identifier)
    {
        juce::PluginDescription d;
        d.name = "Some name";
        d.pluginFormatName = format;
        d.fileOrIdentifier = identifier;
        return d;
    };

    // Each entry breaks one rule: a kind other than 1 or 100, a seed of zero, no separator, no
    // kind, a negative seed, an empty seed between two separators, a seed of about 1e20 that
    // exceeds the 64-bit limit of about 9.2e18, a foreign name, an empty identifier, and "Direct"
    // in the wrong case.
    for (const char* identifier :
         {"2_42", "0_42", "1_0", "1", "_842", "1_-5", "1__842", "1_99999999999999999999", "mda Piano", "", "direct"})
    {
        SCOPED_TRACE (identifier);
        EXPECT_EQ (BuiltInEffects::createFromDescription (describe ("Built-in", identifier), subFolders()), nullptr);
    }

    // Both identifiers are valid under "Built-in", so only the format can cause the rejection
    // here.
    EXPECT_EQ (BuiltInEffects::createFromDescription (describe ("VST3", "Direct"), subFolders()), nullptr);
    EXPECT_EQ (BuiltInEffects::createFromDescription (describe ("MidiMachine", "1_842"), subFolders()), nullptr);
    // Rejection must come before the folder lookup, so a foreign description never leads to a
    // request for a cache folder.
    EXPECT_TRUE (requestedFolders.isEmpty());

    // Neither seed belongs to the offered choices. A description may carry any positive seed, and
    // its name is taken over as it stands.
    auto cabinet = BuiltInEffects::createFromDescription (describe ("Built-in", "1_123456789"), subFolders());
    auto room = BuiltInEffects::createFromDescription (describe ("Built-in", "100_42"), subFolders());
    ASSERT_NE (cabinet, nullptr);
    ASSERT_NE (room, nullptr);
    // Must stay ahead of the third effect below, whose own lookup would add another "Cabinets" to
    // the list.
    EXPECT_EQ (requestedFolders, juce::StringArray ({"Cabinets", "Reverbs"}));
    EXPECT_EQ (cabinet->getName(), "Some name");
    // Casting to a reference throws if the effect is of another type, which fails the test instead
    // of dereferencing null.
    EXPECT_EQ (dynamic_cast<ConvolverEffect&> (*cabinet).getSeed(), 123456789);
    EXPECT_EQ (dynamic_cast<ConvolverEffect&> (*room).getImpulseFile(), folder.getChildFile ("Reverbs/100_42.wav"));
    // The seed's digits end at a second "_", as a decimal reading of them does.
    auto third = BuiltInEffects::createFromDescription (describe ("Built-in", "1_842_3"), subFolders());
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (dynamic_cast<ConvolverEffect&> (*third).getSeed(), 842);

    // A stored path that is not a full path must not be read relative to wherever the program runs.
    auto relative = BuiltInEffects::createFromDescription (describe ("Cabinet", "My Cab.wav"), subFolders());
    // The effect is still created, only with an empty file, so a stored entry is not lost because
    // of a bad path.
    ASSERT_NE (relative, nullptr);
    EXPECT_EQ (dynamic_cast<ConvolverEffect&> (*relative).getImpulseFile(), juce::File());
}

TEST_F (BuiltInEffectTest, TheAnswersOfAPluginWithoutParametersOrState)
{
    DirectEffect direct;
    ConvolverEffect convolver (1, folder.getChildFile ("My Cab.wav"));

    struct Expected
    {
        Effect& effect;
        const char *programName, *inputName, *outputName, *parameterName, *parameterText;
        bool silenceInSilenceOut;
    };

    // The convolver answers channel and parameter names with the index itself, hence "0", "1" and
    // "3", while the direct effect uses fixed prefixes for channels and nothing for parameters.
    // Index 3 is out of range for both, as neither has parameters.
    for (const Expected& e : {Expected{direct, "-", "InChannel0", "OutChannel1", "", "", false},
                              Expected{convolver, "defaultprogram", "0", "1", "3", "0", true}})
    {
        auto& effect = e.effect;
        SCOPED_TRACE (effect.getName());

        EXPECT_EQ (effect.getNumPrograms(), 1);
        EXPECT_EQ (effect.getCurrentProgram(), 0);
        EXPECT_EQ (effect.getProgramName (0), e.programName);
        EXPECT_EQ (effect.getInputChannelName (0), e.inputName);
        EXPECT_EQ (effect.getOutputChannelName (1), e.outputName);
        EXPECT_FALSE (effect.isInputChannelStereoPair (0));
        EXPECT_EQ (effect.getNumParameters(), 0);
        EXPECT_EQ (effect.getParameterName (3), e.parameterName);
        EXPECT_EQ (effect.getParameterText (3), e.parameterText);
        EXPECT_EQ (effect.getParameter (0), 0.0f);
        EXPECT_EQ (effect.silenceInProducesSilenceOut(), e.silenceInSilenceOut);
        EXPECT_EQ (effect.getPlatformSpecificData(), &effect);
        EXPECT_EQ (effect.getOutputGain(), 0);
        EXPECT_EQ (effect.getTailLengthSeconds(), 0.0);
        EXPECT_FALSE (effect.acceptsMidi());
        EXPECT_FALSE (effect.producesMidi());
        EXPECT_FALSE (effect.hasEditor());
        EXPECT_EQ (effect.createEditor(), nullptr);
        EXPECT_EQ (effect.getTotalNumInputChannels(), 2);
        EXPECT_EQ (effect.getTotalNumOutputChannels(), 2);

        // One vector serves all the calls, including negative and too large groups, so a single
        // check at the end shows that no call added an index.
        std::vector<int> indices;

        for (int group : {-1, 0, 1, 5})
            EXPECT_FALSE (effect.getParameterGroup (group, indices)) << group;

        EXPECT_TRUE (indices.empty());

        juce::MemoryBlock state;
        effect.getStateInformation (state);
        effect.getCurrentProgramStateInformation (state);
        EXPECT_EQ (state.getSize(), 0u);
    }

    EXPECT_EQ (direct.getDescription(), "Direct throughput");
    EXPECT_EQ (convolver.getDescription(), "convolver");
}

//==============================================================================
TEST_F (BuiltInEffectTest, DirectPassesEveryBlockUnchangedAndAllocatesNothing)
{
    DirectEffect direct;
    // 1000 is not a multiple of blockSize, so the final short block is covered too.
    const auto input = stereoNoise (1000);

    EXPECT_EQ (render (direct, input), input); // before preparation too: there is nothing to load

    // The prepared size is 128 but render sends blocks of 256, so the effect must also accept
    // blocks larger than announced.
    direct.prepareForDevice (48000.0, 128);
    EXPECT_EQ (direct.getSampleRate(), 48000.0);
    EXPECT_EQ (direct.getBlockSize(), 128);
    EXPECT_EQ (render (direct, input), input);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // The note is there to show that processing leaves the MIDI buffer alone: one event goes in
    // and one must remain after three calls.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    direct.processBlock (block, midi);

    // Created after the buffers are set up and one block has run, so their allocations are not
    // counted.
    AllocationCounter counter;
    direct.processBlock (block, midi);
    direct.renderBlock (block, midi, 0);
    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST_F (BuiltInEffectTest, BuiltInCabinetsAndTheRoomConvolveAnImpulseIntoTheirResponse)
{
    for (const auto& choice : BuiltInEffects::getImpulseChoices())
    {
        SCOPED_TRACE (choice.name);
        auto effect = BuiltInEffects::createImpulseChoice (choice, subFolders());
        effect->prepareForDevice (deviceRate, blockSize);
        EXPECT_TRUE (effect->isPrepared());
        EXPECT_EQ (effect->getLoadError(), juce::String());

        // Reading the cached file gives a reference that does not depend on how the effect loads
        // it.
        const auto response = readWav (effect->getImpulseFile());
        const int length = response.getNumSamples();
        ASSERT_GT (length, 0);
        EXPECT_EQ (response.getNumChannels(), choice.kind == BuiltInImpulse::reverbKind ? 2 : 1);

        // The output is the file's response at the loudness-normalising gain (the device runs at the
        // file's rate, so nothing is resampled).
        double gain = 1.0;

        // The channel with the most energy sets one gain for both, which keeps the stereo balance,
        // and the start value of 1 means quiet responses are never boosted. Energies of 4 and 16
        // give 0.5 and 0.25, so 0.25 is used; an energy of 0.25 would give 2, and the gain stays
        // 1.
        for (int c = 0; c < response.getNumChannels(); ++c)
        {
            double energy = 0.0;

            for (int i = 0; i < length; ++i)
                energy += (double) response.getSample (c, i) * response.getSample (c, i);

            gain = std::min (gain, 1.0 / std::sqrt (energy));
        }

        // The two extra blocks show that the output returns to zero once the response has ended.
        const auto output = render (*effect, unitImpulse (length + 2 * blockSize));

        for (int c = 0; c < 2; ++c)
        {
            // A mono file feeds both outputs: with one channel the index is limited to 0 for left
            // and right alike.
            const int fileChannel = std::min (c, response.getNumChannels() - 1);
            float peak = 0.0f, largestError = 0.0f;

            for (int i = 0; i < (int) output[(size_t) c].size(); ++i)
            {
                // Output sample i is compared with file sample i, so any added latency would fail
                // the test as well.
                const float expected = i < length ? (float) gain * response.getSample (fileChannel, i) : 0.0f;
                const float sample = output[(size_t) c][(size_t) i];
                // Checked before the maxima because std::max would drop a NaN passed as its second
                // argument, and the error would go unnoticed.
                ASSERT_TRUE (std::isfinite (sample)) << "channel " << c << " sample " << i;
                peak = std::max (peak, std::abs (sample));
                largestError = std::max (largestError, std::abs (sample - expected));
            }

            // Guards against an all-zero impulse file, which would match a silent output perfectly
            // and pass the error check.
            EXPECT_GT (peak, 0.01f) << "channel " << c;
            EXPECT_LT (largestError, 1e-5f * (float) gain) << "channel " << c;
        }
    }

    // One lookup per choice, in list order. Preparing and rendering must not ask for a folder
    // again.
    EXPECT_EQ (requestedFolders, juce::StringArray ({"Cabinets", "Cabinets", "Cabinets", "Cabinets", "Reverbs"}));

    // Names and seeds travel in patches (identifier kind_seed) and name the cache files: they never change.
    juce::StringArray identifiers, names;
    for (const auto& choice : BuiltInEffects::getImpulseChoices())
    {
        identifiers.add (BuiltInImpulse::getIdentifier (choice.kind, choice.seed));
        names.add (choice.name);
    }
    EXPECT_EQ (names, juce::StringArray ({"Cabinet 1", "Cabinet 2", "Cabinet 3", "Cabinet 4", "Room 1"}));
    // The first cabinet's seed and the room's seed do not fit in 32 bits, so seeds must stay
    // 64-bit all the way from identifier to file name.
    EXPECT_EQ (identifiers,
               juce::StringArray ({"1_6068929168725971544", "1_6345", "1_1642", "1_842", "100_128390575181"}));
}

TEST_F (BuiltInEffectTest, UnusableImpulsesGiveSilenceAndSayWhy)
{
    folder.getChildFile ("Broken.wav").replaceWithText ("this is no audio file");
    // 80100 samples at 8000 Hz last just over ten seconds. The constant 0.25 makes the content
    // audible, so silence can only mean that the file was refused.
    writeImpulseWav (folder.getChildFile ("Too long.wav"), 8000.0, {std::vector<float> (8000 * 10 + 100, 0.25f)}, 16);
    // With a plain file in the parent's place, the "Cabinets" folder below it cannot be created
    // and the generated impulse has nowhere to go.
    folder.getChildFile ("Not a folder").replaceWithText ("a file where the cache folder should be");

    struct Case
    {
        const char* label;
        // Construction is deferred to the loop, so a failure inside a constructor is reported
        // under its own label.
        std::function<std::unique_ptr<ConvolverEffect>()> make;
    };

    const Case cases[] = {
        {"missing file", [this] { return std::make_unique<ConvolverEffect> (1, folder.getChildFile ("Missing.wav")); }},
        {"unreadable file",
         [this] { return std::make_unique<ConvolverEffect> (1, folder.getChildFile ("Broken.wav")); }},
        {"oversized file",
         [this] { return std::make_unique<ConvolverEffect> (100, folder.getChildFile ("Too long.wav")); }},
        {"built-in impulse that cannot be cached",
         [this] {
             return std::make_unique<ConvolverEffect> ("Cabinet 4", 1, 842,
                                                       folder.getChildFile ("Not a folder/Cabinets"));
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto effect = c.make();
        effect->prepareForDevice (deviceRate, blockSize);
        // Being prepared says nothing about the impulse: a failed load still counts as prepared,
        // and only getLoadError tells the two apart.
        EXPECT_TRUE (effect->isPrepared());
        EXPECT_TRUE (isSilent (render (*effect, stereoNoise (2000))));
        EXPECT_NE (effect->getLoadError(), juce::String());
    }
}

TEST_F (BuiltInEffectTest, AnUnpreparedEffectIsSilentAndNeverLoadsWhileRendering)
{
    // A built-in impulse is generated during construction, so the silence below comes from the
    // missing preparation and not from a missing file.
    ConvolverEffect cabinet ("Cabinet 2", 1, 6345, folder.getChildFile ("Cabinets"));
    const auto input = unitImpulse (1024);

    EXPECT_FALSE (cabinet.isPrepared());
    EXPECT_TRUE (isSilent (render (cabinet, input)));
    // Rendering must not have prepared the effect behind the caller's back, since loading a file
    // does not belong in the audio callback.
    EXPECT_FALSE (cabinet.isPrepared());

    // Made before the device runs (no rate, no block size yet): silent until prepared for the device.
    cabinet.prepareForDevice (0.0, 0);
    EXPECT_TRUE (isSilent (render (cabinet, input)));

    cabinet.prepareForDevice (deviceRate, blockSize);
    // Kept as the reference for the later renders, which must match it exactly after a repeated
    // preparation and after a release.
    const auto prepared = render (cabinet, input);
    EXPECT_FALSE (isSilent (prepared));

    // Preparing again without a release keeps the processor and reloads the impulse.
    cabinet.prepareForDevice (deviceRate, blockSize);
    EXPECT_EQ (render (cabinet, input), prepared);

    cabinet.releaseResources();
    EXPECT_FALSE (cabinet.isPrepared());
    EXPECT_TRUE (isSilent (render (cabinet, input)));

    cabinet.prepareForDevice (deviceRate, blockSize);
    EXPECT_EQ (render (cabinet, input), prepared);
}

TEST_F (BuiltInEffectTest, ConvolvingAllocatesNothingAfterPreparation)
{
    // Indices 3 and 4 are "Cabinet 4" with a mono response and "Room 1" with a stereo one, so
    // reordering the choices would change what is covered here.
    for (const auto& choice : {BuiltInEffects::getImpulseChoices()[3], BuiltInEffects::getImpulseChoices()[4]})
    {
        SCOPED_TRACE (choice.name);
        auto effect = BuiltInEffects::createImpulseChoice (choice, subFolders());
        effect->prepareForDevice (deviceRate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto noise = stereoNoise (blockSize);
        // processBlock overwrites the block with its output, so it needs fresh noise each time or
        // the effect would be fed its own result.
        const auto fill = [&]
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, noise[(size_t) c].data(), blockSize);
        };

        fill();
        effect->processBlock (block, midi); // warm-up

        // One block, then enough for the room's long-block stage to hand blocks to its thread.
        std::size_t allocations = 0;

        // 80 blocks of 256 are 20480 samples, nearly half a second. The counter is created after
        // fill, so each pass counts the allocations of processBlock alone.
        for (int i = 0; i < 80; ++i)
        {
            fill();
            AllocationCounter counter;
            effect->processBlock (block, midi);
            allocations += counter.getCount();
        }

        EXPECT_EQ (allocations, 0u);
        // An effect that returned silence early would also allocate nothing, so the last block has
        // to contain sound for the count to mean anything.
        EXPECT_GT (block.getMagnitude (0, blockSize), 0.0f);
    }
}

} // namespace
