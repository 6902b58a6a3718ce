/*
 * Checks impulse generation from the noise source up to the WAV files cached on disk. The first
 * tests run the random generator, the impulse generator and the ladder filter in memory, where
 * lengths, peaks and repeatability can be compared directly. The fixture tests then ask for files
 * by kind and seed through ensure, which finds or creates them in a scratch folder, and compare
 * raw bytes to tell reuse from regeneration. A cached file has a checksum file beside it, so the
 * tests damage either one and expect the original bytes back. The last test covers identifiers and
 * refused requests.
 */
#include "engine/files/ContentChecksum.h"
#include "engine/plugins/effects/BuiltInImpulse.h"
#include "engine/plugins/effects/ImpulseNoise.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{

/** A scratch folder removed after each test. */
class ImpulseFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here is fatal, and GoogleTest then skips the test body, so no test
        // goes on to request impulses without an existing folder.
        folder = scratch.getFile();
        ASSERT_TRUE (folder.isDirectory());
    }

    // Passing error hands the outcome to the caller, for tests that expect a refusal. Without it
    // an empty text is expected, so a plain ensure (1, 842) also checks that the file could be
    // found or made. The file is returned in both cases.
    juce::File ensure (int kind, juce::int64 seed, juce::String* error = nullptr)
    {
        juce::File file;
        const auto text = BuiltInImpulse::findOrCreateImpulseFile (kind, seed, folder, file);
        if (error != nullptr)
            *error = text;
        else
            EXPECT_EQ (text, juce::String());
        return file;
    }

    // GoogleTest builds a new fixture for each test, so no test sees impulses cached by another.
    // The folder member is just the path; scratch has to live as long as that path is in use.
    korvane::test::TemporaryFolder scratch{"korvane-impulses"};
    juce::File folder;
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // The result of the load is ignored, so a file that cannot be read gives an empty block. A
    // comparison with the bytes of a real impulse then fails.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** FNV-1a over a file's bytes: a regression guard for the generated impulses. */
juce::uint64 checksumOf (const juce::File& file)
{
    const auto block = bytesOf (file);
    return ContentChecksum::of (block.getData(), block.getSize());
}

juce::File checksumFile (const juce::File& cacheFile)
{
    // The suffix goes after the full name, so 1_842.wav has its checksum in 1_842.wav.checksum.
    return cacheFile.getSiblingFile (cacheFile.getFileName() + ".checksum");
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, and true has the stream deleted when the data cannot be
    // opened as WAV. The result is then null, so callers assert on it before using its fields.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}

juce::AudioBuffer<float> generate (int kind, juce::int64 seed)
{
    BuiltInImpulse::Parameters p;
    // These checks are non-fatal because a fatal GoogleTest assertion needs a function that
    // returns void. After a failure the buffer still comes back and the caller's own checks run on
    // it.
    EXPECT_TRUE (BuiltInImpulse::getParameters (kind, p));
    juce::AudioBuffer<float> buffer;
    EXPECT_EQ (BuiltInImpulse::generateImpulse (kind, seed, p.channels, p.rate, p.preDelay, p.attack, p.hold, p.release,
                                                p.holdDecay, buffer),
               juce::String());
    return buffer;
}

float peakOf (const juce::AudioBuffer<float>& b, int channel)
{
    // The lowest sample counts with its sign flipped: a range of -1.0 to 0.7 has a peak of 1.0.
    const auto range = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (channel), b.getNumSamples());
    return juce::jmax (-range.getStart(), range.getEnd());
}

//==============================================================================
TEST (ImpulseNoise, IsTheFortyEightBitGeneratorScaledInDoublePrecision)
{
    // juce::Random shares the integer sequence (only its float scaling differs), so it checks ours.
    for (juce::int64 seed : {(juce::int64) 0, (juce::int64) 842, (juce::int64) 6068929168725971544ll, (juce::int64) -1,
                             (juce::int64) 128390575181ll})
    {
        // Each draw advances its generator, so nextValue and nextDouble are tested on two
        // generators with the same seed. Both are compared with one reference draw.
        ImpulseNoise noise (seed), copy (seed);
        juce::Random reference (seed);
        for (int i = 0; i < 1000; ++i)
        {
            // nextInt is signed; the cast keeps its 32 bits, so -1 becomes 4294967295. Divided by
            // 2 to the power 32 that stays below 1, and a double holds the quotient without
            // rounding, which allows an exact comparison.
            const auto v = (juce::uint32) reference.nextInt();
            ASSERT_EQ (noise.nextValue(), v) << seed << " draw " << i;
            ASSERT_EQ (copy.nextDouble(), (double) v / 4294967296.0);
        }
    }
    EXPECT_EQ (ImpulseNoise (0).nextValue(), 0u); // (0 * a + 11) >> 16
}

TEST (ImpulseGeneration, CabinetAndRoomHaveTheirLengthsChannelsAndFullScalePeaks)
{
    const auto cabinet = generate (1, 842);
    EXPECT_EQ (cabinet.getNumChannels(), 1);
    EXPECT_EQ (cabinet.getNumSamples(), 485);
    EXPECT_EQ (peakOf (cabinet, 0), 1.0f);

    const auto room = generate (100, 128390575181ll);
    ASSERT_EQ (room.getNumChannels(), 2);
    EXPECT_EQ (room.getNumSamples(), 22932);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Both channels must reach 1.0 on their own. One common scale factor would leave the
        // quieter channel below it.
        EXPECT_EQ (peakOf (room, ch), 1.0f) << ch;
        EXPECT_EQ (room.getSample (ch, 0), 0.0f) << ch; // the attack starts from silence
    }
    // The two channels may agree by chance or in silence, as at sample 0, so up to 931 of the
    // 22932 samples are allowed to match.
    int differing = 0;
    for (int i = 0; i < room.getNumSamples(); ++i)
        differing += room.getSample (0, i) != room.getSample (1, i) ? 1 : 0;
    EXPECT_GT (differing, 22000); // the second channel continues the noise

    // The slow tail: late samples are far below the peak, at about -60 dB.
    float late = 0.0f;
    // The window is the last 932 samples. The upper bound of 0.01 is -40 dB, which leaves room
    // above the expected level, and the lower bound rejects a tail that has been cut to zero.
    for (int i = 22000; i < 22932; ++i)
        late = juce::jmax (late, std::abs (room.getSample (0, i)));
    EXPECT_LT (late, 0.01f);
    EXPECT_GT (late, 0.0f);

    EXPECT_EQ (BuiltInImpulse::getLengthInSamples (1), 485);
    EXPECT_EQ (BuiltInImpulse::getLengthInSamples (100), 22932);
    EXPECT_EQ (BuiltInImpulse::getLengthInSamples (7), 0);

    // The buffer starts with 10 samples so that the refusal can be seen to empty it. A caller that
    // overlooks the error text then has no stale samples to use.
    juce::AudioBuffer<float> unknown (1, 10);
    EXPECT_NE (BuiltInImpulse::generateImpulse (7, 1, 1, 44100.0, 0.0, 0.0, 0.002, 0.009, 0.95, unknown),
               juce::String());
    EXPECT_EQ (unknown.getNumSamples(), 0);
}

TEST (ImpulseGeneration, SameSeedSameSamplesOtherSeedOtherNoise)
{
    const auto a = generate (1, 6345), b = generate (1, 6345), c = generate (1, 1642);
    // memcmp compares the bit patterns of all 485 floats, so even a rounding difference in one
    // sample fails. The length is the one the cabinet test above establishes.
    EXPECT_EQ (std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * 485), 0);
    EXPECT_NE (std::memcmp (a.getReadPointer (0), c.getReadPointer (0), sizeof (float) * 485), 0);
    EXPECT_EQ (c.getNumSamples(), a.getNumSamples());
}

TEST (LadderFilter, PassesLowAndStopsHighFrequencies)
{
    // The filter keeps its history in the state, so each signal needs a state of its own. A
    // constant 0.1 is a signal of 0 Hz, while 0.1 and -0.1 in turn form the highest frequency the
    // rate can hold, 22050 Hz.
    BuiltInImpulse::LadderFilterState dc (44100.0), nyquist (44100.0);
    double dcOut = 0.0, highOut = 0.0;
    for (int i = 0; i < 4000; ++i)
    {
        dcOut = BuiltInImpulse::ladderFilterStep (dc, 0.1, 1000.0, 0.0);
        const double y = BuiltInImpulse::ladderFilterStep (nyquist, (i % 2 == 0) ? 0.1 : -0.1, 1000.0, 0.0);
        // The first 3001 outputs are left out, because the start of the signal excites a transient
        // that would hide the settled level.
        if (i > 3000)
            highOut = juce::jmax (highOut, std::abs (y));
    }
    EXPECT_NEAR (dcOut, 0.1, 1.0e-4);
    EXPECT_LT (highOut, 1.0e-6);

    // Resonance lowers the pass-band level of this ladder (its feedback is negative at DC).
    BuiltInImpulse::LadderFilterState resonant (44100.0);
    // Each step overwrites dcOut, so after the loop it holds the settled level. The same 0.1 input
    // came through at about 0.1 without resonance; with 0.4 it has to drop by more than a tenth.
    for (int i = 0; i < 4000; ++i)
        dcOut = BuiltInImpulse::ladderFilterStep (resonant, 0.1, 1000.0, 0.4);
    EXPECT_LT (dcOut, 0.09);
}

//==============================================================================
TEST_F (ImpulseFiles, CabinetFileIsOneChannelOf485SamplesAtFullScale)
{
    const auto file = ensure (1, 842);
    EXPECT_EQ (file, folder.getChildFile ("1_842.wav"));

    const auto reader = readerFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 485);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    // Extra chunks would also change the bytes that the stability test below pins down.
    EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty());

    juce::AudioBuffer<float> samples (1, 485);
    ASSERT_TRUE (reader->read (&samples, 0, 485, 0, true, false));
    // Positive full scale in 16 bits is 32767 / 32768, just below 1.0, while negative full scale
    // reaches -1.0. The bound accepts a peak of either sign.
    EXPECT_GE (peakOf (samples, 0), 32767.0f / 32768.0f);

    const auto room = readerFor (ensure (100, 128390575181ll));
    ASSERT_NE (room, nullptr);
    EXPECT_EQ (room->numChannels, 2u);
    EXPECT_EQ (room->lengthInSamples, 22932);
}

TEST_F (ImpulseFiles, GeneratedFilesAreByteForByteStable)
{
    const auto cabinet = ensure (1, 842);
    const auto room = ensure (100, 128390575181ll);
    // The pinned values cover the whole file, header included. A change to the noise, the
    // filtering or the rounding to 16 bits shows up here even when lengths and peaks still fit.
    EXPECT_EQ (checksumOf (cabinet), 2097785511843886653ull);
    EXPECT_EQ (checksumOf (room), 8187592960074337230ull);

    // The bytes are kept in memory because the file is deleted next. The second request then has
    // to generate the impulse again, where an existing file could have been reused.
    const auto first = bytesOf (cabinet);
    ASSERT_TRUE (cabinet.deleteFile());
    EXPECT_EQ (bytesOf (ensure (1, 842)), first);
}

TEST_F (ImpulseFiles, WritesThroughATemporaryFileAndKeepsASoundCache)
{
    const auto file = ensure (1, 6345);
    // The file and its checksum, nothing else (hidden files counted too).
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (checksumFile (file).existsAsFile());

    // A file of the right format whose checksum matches is used as it stands.
    const auto other = ensure (1, 1642);
    ASSERT_TRUE (other.copyFileTo (file));
    ASSERT_TRUE (checksumFile (other).copyFileTo (checksumFile (file)));
    const auto kept = bytesOf (file);
    EXPECT_EQ (ensure (1, 6345), file);
    EXPECT_EQ (bytesOf (file), kept);

    // A target that cannot be replaced reports the failure and leaves what was there.
    const auto blocked = folder.getChildFile ("1_99.wav");
    // A folder that is not empty cannot be replaced by moving a file onto it, so the finished
    // impulse cannot take its place.
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("keep").replaceWithText ("x"));
    juce::String error;
    ensure (1, 99, &error);
    EXPECT_TRUE (error.startsWith ("Could not write the impulse file")) << error;
    EXPECT_TRUE (blocked.getChildFile ("keep").existsAsFile());
    juce::Array<juce::File> leftovers;
    // The failed write must also clear away its temporary file, or failed attempts would pile up
    // in the cache folder.
    folder.findChildFiles (leftovers, juce::File::findFiles, false, "*.tmp");
    EXPECT_TRUE (leftovers.isEmpty());
}

TEST_F (ImpulseFiles, ACorruptCacheFileIsRegenerated)
{
    // This call also writes the checksum of the good bytes, which stays beside the file while the
    // loop below replaces the contents.
    const auto good = bytesOf (ensure (1, 842));
    const auto file = folder.getChildFile ("1_842.wav");

    juce::MemoryBlock wrongLength;
    {
        juce::WavAudioFormat wav;
        // Passing false starts at the beginning of wrongLength instead of appending. The closing
        // brace below destroys the writer and its stream, which completes the data before it is
        // copied into the table.
        auto* out = new juce::MemoryOutputStream (wrongLength, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr); // the writer owns the stream
        // The rate, channel count and bit depth are those of a cabinet, so the length of 100
        // samples instead of 485 is what gives this file away.
        juce::AudioBuffer<float> shortBuffer (1, 100);
        shortBuffer.clear();
        writer->writeFromAudioSampleBuffer (shortBuffer, 0, 100);
    }

    // The header-only case keeps 44 bytes, the size of a plain PCM header: 12 for RIFF, 24 for the
    // format chunk and 8 for the start of the data chunk.
    struct Corruption
    {
        const char* name;
        juce::MemoryBlock bytes;
    } corruptions[] = {
        {"truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2)},
        {"header only", juce::MemoryBlock (good.getData(), 44)},
        {"not a WAV file", juce::MemoryBlock ("hello impulse", 13)},
        {"empty", juce::MemoryBlock()},
        {"wrong length", wrongLength},
    };

    for (const auto& c : corruptions)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;
        EXPECT_FALSE (BuiltInImpulse::isUsableCacheFile (file, 1)) << c.name;
        // The request repairs the file, so the next round again starts from a sound cache.
        EXPECT_EQ (bytesOf (ensure (1, 842)), good) << c.name;
    }

    // Damage that leaves the header sound is caught by the checksum kept beside the file.
    const auto damaged = [&good] (size_t from, size_t to, char value)
    {
        // The damage goes into a copy, so good stays valid as the reference. The range is
        // half-open: 500 to 501 changes one byte, and flipping its lowest bit makes sure that the
        // value differs.
        auto bytes = good;
        std::fill (static_cast<char*> (bytes.getData()) + from, static_cast<char*> (bytes.getData()) + to, value);
        return bytes;
    };
    for (const auto& c : {Corruption{"samples zeroed", damaged (200, 400, 0)},
                          Corruption{"one byte changed", damaged (500, 501, (char) (good[500] ^ 1))}})
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;
        // The format check still passes, so the refusal on the next line has to come from the
        // checksum.
        EXPECT_TRUE (BuiltInImpulse::hasCacheFormat (file, 1)) << c.name;
        EXPECT_FALSE (BuiltInImpulse::isUsableCacheFile (file, 1)) << c.name;
        EXPECT_EQ (bytesOf (ensure (1, 842)), good) << c.name;
        EXPECT_TRUE (BuiltInImpulse::isUsableCacheFile (file, 1)) << c.name;
    }

    // A cache of the layout without checksums, or with a damaged checksum, is made again cleanly.
    for (const char* checksumText : {(const char*) nullptr, "not a checksum", "0000000000000000"})
    {
        // Here the samples are good and the checksum is missing or wrong. A usable cache needs
        // both, so the file is refused and ensure has to restore the pair.
        ASSERT_TRUE (file.replaceWithData (good.getData(), good.getSize()));
        if (checksumText == nullptr)
            ASSERT_TRUE (checksumFile (file).deleteFile());
        else
            ASSERT_TRUE (checksumFile (file).replaceWithText (checksumText));
        EXPECT_FALSE (BuiltInImpulse::isUsableCacheFile (file, 1));
        EXPECT_EQ (bytesOf (ensure (1, 842)), good);
        EXPECT_TRUE (BuiltInImpulse::isUsableCacheFile (file, 1));
    }

    // A reverb-shaped file is not a cabinet.
    const auto room = ensure (100, 5);
    EXPECT_FALSE (BuiltInImpulse::isUsableCacheFile (room, 1));

    // A FIFO at the cache path once hung the start-up in the header check; it is replaced by the file.
    ASSERT_TRUE (file.deleteFile());
    // Opening a FIFO for reading normally waits until something opens it for writing, so the cache
    // check has to turn it away without such an open.
    ASSERT_TRUE (korvane::test::makeFifo (file));
    // Starts as true so that a check that did not run to its end cannot pass for a refusal.
    bool usable = true;
    EXPECT_TRUE (
        korvane::test::finishesWithoutBlocking (file, [&] { usable = BuiltInImpulse::isUsableCacheFile (file, 1); }));
    EXPECT_FALSE (usable);
    EXPECT_TRUE (korvane::test::finishesWithoutBlocking (file, [&] { EXPECT_EQ (bytesOf (ensure (1, 842)), good); }));
}

TEST_F (ImpulseFiles, IdentifiersAndFoldersCannotNameAnotherPlace)
{
    EXPECT_EQ (BuiltInImpulse::getCacheFileName (1, 842), "1_842.wav");
    EXPECT_EQ (BuiltInImpulse::getIdentifier (100, 128390575181ll), "100_128390575181");

    // The kind and seed of refused rows are not compared. The largest signed 64-bit value is
    // 9223372036854775807, so 6068929168725971544 fits and 9999999999999999999 does not, though
    // both have 19 digits. Text after a second "_" is ignored as a value but still has to be
    // acceptable: 1_2_3 gives seed 2, while 1_2_../x is refused.
    struct Case
    {
        const char* text;
        bool valid;
        int kind;
        juce::int64 seed;
    } cases[] = {
        {"1_842", true, 1, 842},
        {"1_6068929168725971544", true, 1, 6068929168725971544ll},
        {"100_-5", true, 100, -5},
        {"1_../../etc/passwd", false, 0, 0},
        {"../1_842", false, 0, 0},
        {"1_842/x", false, 0, 0},
        {"1_842.wav", false, 0, 0},
        {"1_", false, 0, 0},
        {"_842", false, 0, 0},
        {"1_84\n2", false, 0, 0},
        {"1_99999999999999999999", false, 0, 0}, // does not fit in 64 bits
        {"01_842", true, 1, 842},                // leading zeros are read over
        {"1_0842", true, 1, 842},
        {"1_2_3", true, 1, 2}, // the seed's digits end at the next "_"
        {"100_42_", true, 100, 42},
        {"1__2", false, 0, 0},
        {"1_2_../x", false, 0, 0},
        {"100_-007", true, 100, -7},
        {"1_00000000000000000000842", true, 1, 842},
        {"99999999999_842", false, 0, 0},       // a kind beyond int
        {"1_9999999999999999999", false, 0, 0}, // 19 digits beyond 64 bits
        {"", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        int kind = -7;
        juce::int64 seed = -7;
        EXPECT_EQ (BuiltInImpulse::parseIdentifier (c.text, kind, seed), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ (kind, c.kind) << c.text;
            EXPECT_EQ (seed, c.seed) << c.text;
        }
    }

    // The result starts as a real path, so an empty file afterwards shows that the refused call
    // cleared it.
    juce::File result (folder);
    EXPECT_NE (BuiltInImpulse::findOrCreateImpulseFile (1, 842, juce::File(), result), juce::String());
    EXPECT_EQ (result, juce::File());
    EXPECT_NE (BuiltInImpulse::findOrCreateImpulseFile (7, 842, folder, result), juce::String());
    EXPECT_EQ (result, juce::File());
    // Refused requests leave the folder untouched, with no audio, checksum or temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace
