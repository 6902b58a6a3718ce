/*
 * Builds WAV files in memory, sound ones and crafted ones, and checks what WavFileOpener makes of
 * them. Small helpers assemble formats and chunks into a WavBytes, which goes to checkHeader for a
 * verdict on the header or to open for a reader or an error text. Accepted files must read back as
 * the ramp they were written from; refused ones must give a null reader and a one-line problem
 * that checkHeader and open word alike. Further tests cover a FIFO, a very long run of chunks and,
 * where its path is defined at build time, the analysis tool.
 */
#include "engine/audio/WavFileOpener.h"

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"
#include "support/engine/CraftedWav.h"

#include <gtest/gtest.h>

namespace
{

using korvane::test::lyingChunkWav;
using korvane::test::riffFile;
using korvane::test::soundWav;
using korvane::test::WavBytes;
using korvane::test::WavFormat;

constexpr int frames = 37; // odd, so that 8 and 24-bit data chunks need a pad byte

WavFormat pcm (int channels, int bits)
{
    return {1, channels, 44100, bits};
}

WavFormat floats (int channels, int bits)
{
    return {3, channels, 48000, bits};
}

// The 0 before the mask is the blockAlign field. A subFormat of 1 stands for integer PCM and 3 for
// float, the same numbers that pcm and floats use as their tags.
WavFormat extensible (int channels, int bits, juce::uint32 mask, int subFormat = 1)
{
    return {0xfffe, channels, 44100, bits, 0, mask, subFormat};
}

WavBytes fmtChunk (const WavFormat& f)
{
    return WavBytes::chunk ("fmt ", f.body());
}

// Passing declaredSize makes the chunk header claim a length of its own, apart from the count of
// frames really written.
WavBytes dataChunk (const WavFormat& f, int count, juce::int64 declaredSize = -1)
{
    return korvane::test::rampData (f, count, declaredSize);
}

WavBytes rf64 (const WavFormat& f, int count)
{
    // Bytes of sample data: 37 stereo frames of 16 bits give 37 * 2 * 16 / 8 = 148.
    const auto dataSize = (juce::uint64) (count * f.channels * f.bits / 8);
    WavBytes ds64;
    // The ds64 body holds the RIFF size, the data size, the frame count and the length of an empty
    // table. The RIFF size stays 0, so a reader has to manage without it.
    ds64.u64 (0).u64 (dataSize).u64 ((juce::uint64) count).u32 (0);
    // In RF64 a data size of 0xffffffff means that the real size stands in ds64, which must come
    // before the other chunks.
    return riffFile ({WavBytes::chunk ("ds64", ds64), fmtChunk (f), dataChunk (f, count, 0xffffffff)}, "RF64");
}

// Takes its own copy, so the caller's bytes keep their length. The sizes inside the headers are
// left as they were and now promise more than is there.
WavBytes cut (WavBytes bytes, size_t size)
{
    bytes.bytes.resize (size);
    return bytes;
}

juce::String check (const WavBytes& bytes, WavFileOpener::Layout& layout)
{
    // The stream refers to the bytes without copying them, which holds because they outlive this
    // call.
    juce::MemoryInputStream stream (bytes.bytes.data(), bytes.bytes.size(), false);
    return WavFileOpener::checkHeader (stream, layout);
}

//==============================================================================
struct SoundCase
{
    const char* name;
    WavFormat format;
    WavBytes bytes; // empty: soundWav (format, frames)
    juce::int64 expectedFrames = frames;
};

TEST (WavFileOpener, ReadsEverySupportedFormatBackToItsSamples)
{
    const auto odd = pcm (1, 16);
    WavBytes oddChunk;
    // A body of three bytes: the next chunk starts one pad byte later, and a walk that forgets the
    // pad would look for "fmt " at the wrong place.
    oddChunk.raw (0x414243, 3);

    // The last case cuts two bytes off 44 + 4 * 37 = 192. The 146 data bytes left hold 36 whole
    // four-byte frames and half of another, which must not be counted.
    const SoundCase cases[] = {
        {"8-bit mono", pcm (1, 8), {}},
        {"16-bit mono", pcm (1, 16), {}},
        {"16-bit stereo", pcm (2, 16), {}},
        {"24-bit stereo", pcm (2, 24), {}},
        {"32-bit integer", pcm (2, 32), {}},
        {"32-bit float", floats (1, 32), {}},
        {"64-bit float", floats (2, 64), {}},
        {"extensible PCM, stereo mask", extensible (2, 24, 0x3), {}},
        {"extensible float, no mask", extensible (3, 32, 0, 3), {}},
        {"64 channels", pcm (64, 16), {}},
        {"RF64", pcm (2, 16), rf64 (pcm (2, 16), frames)},
        {"odd-sized chunk with its pad byte first", odd,
         riffFile ({WavBytes::chunk ("LIST", oddChunk), fmtChunk (odd), dataChunk (odd, frames)})},
        {"data claims more than the file holds", odd, riffFile ({fmtChunk (odd), dataChunk (odd, frames, 0x7ffffff0)})},
        {"data ends in half a frame", pcm (2, 16), cut (soundWav (pcm (2, 16), frames), 44 + 4 * frames - 2),
         frames - 1},
    };

    for (const auto& c : cases)
    {
        const auto bytes = c.bytes.bytes.empty() ? soundWav (c.format, frames) : c.bytes;
        juce::String error;
        // The stream keeps its own copy here, since the memory block is a temporary and the reader
        // goes on using the stream.
        auto reader =
            WavFileOpener::open (std::make_unique<juce::MemoryInputStream> (bytes.toMemoryBlock(), true), error);
        ASSERT_NE (reader, nullptr) << c.name << ": " << error;
        EXPECT_EQ ((int) reader->numChannels, c.format.channels) << c.name;
        EXPECT_EQ (reader->lengthInSamples, c.expectedFrames) << c.name;
        EXPECT_EQ (reader->sampleRate, (double) c.format.rate) << c.name;
        EXPECT_EQ (reader->usesFloatingPointData, c.format.isFloat()) << c.name;

        juce::AudioBuffer<float> buffer (c.format.channels, frames);
        buffer.clear();
        // Asks for all 37 frames even when the file holds 36, so the read past the end is tested
        // as well.
        reader->read (&buffer, 0, frames, 0, true, true);
        // One step of an 8-bit sample is 1/128, about 0.008, so the tolerance has to be wider than
        // that. A 16-bit step is about 0.00003 and fits well within 0.0001.
        const float tolerance = c.format.bits == 8 ? 0.01f : 1.0e-4f;
        for (int ch = 0; ch < c.format.channels; ++ch)
            for (int i = 0; i < c.expectedFrames; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), korvane::test::rampSample (i, ch, frames), tolerance)
                    << c.name << " channel " << ch << " frame " << i;
        // Runs for the half-frame case alone, where it looks at frame 36; with expectedFrames at
        // 37 the loop is empty.
        for (int i = (int) c.expectedFrames; i < frames; ++i)
            EXPECT_EQ (buffer.getSample (0, i), 0.0f) << c.name << ": past the end reads as silence";
    }
}

//==============================================================================
struct RefusedCase
{
    const char* name;
    WavBytes bytes;
    // A part of the expected message, not the whole of it, so the wording around it may change.
    const char* problem;
};

TEST (WavFileOpener, RefusesCraftedHeadersWithOneLineNamingTheProblem)
{
    const auto f = pcm (1, 16);
    // 32768 channels of 9 bytes make a frame of 294912 bytes, far beyond the 16-bit block align
    // field. The count must also be read as unsigned, or it would turn negative.
    auto hugeChannels = pcm (0x8000, 72);
    auto wideFrame = pcm (1, 16);
    wideFrame.blockAlign = 5761;
    auto extensibleWithStrangeGuid = extensible (2, 16, 0x3);
    extensibleWithStrangeGuid.standardGuid = false;
    auto rateZero = pcm (1, 16);
    rateZero.rate = 0;
    auto adpcm = pcm (1, 16);
    adpcm.tag = 2;
    WavBytes shortFmt;
    // Four bytes of body, where a plain PCM fmt chunk has 16.
    shortFmt.u32 (1);

    // Each entry breaks one thing, so the message can be tied to it. The cut at 30, for instance,
    // leaves 12 bytes of RIFF header, 8 of chunk header and 10 of the 16 bytes that fmt claims.
    const RefusedCase cases[] = {
        {"0x8000 channels of 72 bits", soundWav (hugeChannels, 0), "32768 channels"},
        {"no channels", soundWav (pcm (0, 16), 0), "0 channels"},
        {"65 channels", soundWav (pcm (65, 16), 2), "65 channels"},
        {"a frame of 5761 bytes", soundWav (wideFrame, 2), "frame of 5761 bytes"},
        {"12-bit samples", soundWav (pcm (1, 12), 2), "12-bit integer"},
        {"16-bit float samples", soundWav (floats (1, 16), 2), "16-bit float"},
        {"sample rate 0", soundWav (rateZero, 2), "sample rate 0"},
        {"ADPCM", soundWav (adpcm, 2), "sample format 2"},
        {"two fmt chunks", riffFile ({fmtChunk (f), fmtChunk (f), dataChunk (f, 4)}), "more than one \"fmt \""},
        {"two data chunks", riffFile ({fmtChunk (f), dataChunk (f, 4), dataChunk (f, 4)}), "more than one \"data\""},
        {"cue chunk of 2 GB", lyingChunkWav ("cue ", 0x7fffffff), "\"cue \" chunk claims 2147483647"},
        {"smpl chunk of 4 GB", lyingChunkWav ("smpl", 0xffffffff), "\"smpl\" chunk claims"},
        {"bext chunk past the end", lyingChunkWav ("bext", 1000), "\"bext\" chunk claims"},
        {"channel mask of 3 bits for 2 channels", soundWav (extensible (2, 16, 0x7), 2), "mask names 3 channels"},
        {"extensible sub-format ADPCM", soundWav (extensible (2, 16, 0x3, 2), 2), "sub-format"},
        {"extensible with a foreign GUID", soundWav (extensibleWithStrangeGuid, 2), "sub-format"},
        {"fmt chunk of 4 bytes", riffFile ({WavBytes::chunk ("fmt ", shortFmt), dataChunk (f, 4)}), "cut short"},
        {"no fmt chunk", riffFile ({dataChunk (f, 4)}), "no \"fmt \" chunk"},
        {"no data chunk", riffFile ({fmtChunk (f)}), "no \"data\" chunk"},
        {"header cut inside fmt", cut (soundWav (f, 4), 30), "\"fmt \" chunk claims 16 bytes"},
        {"only the RIFF header", cut (soundWav (f, 4), 12), "cut short"},
        {"eight bytes", cut (soundWav (f, 4), 8), "cut short"},
        {"empty", WavBytes(), "cut short"},
        {"AIFF",
         []
         {
             WavBytes b;
             b.text ("FORM").u32 (4).text ("AIFF");
             return b;
         }(),
         "not a WAV file"},
        {"RF64 without ds64", riffFile ({fmtChunk (f), dataChunk (f, 4)}, "RF64"), "no \"ds64\""},
    };

    for (const auto& c : cases)
    {
        WavFileOpener::Layout layout;
        const auto problem = check (c.bytes, layout);
        EXPECT_TRUE (problem.contains (c.problem)) << c.name << ": \"" << problem << "\"";
        EXPECT_FALSE (problem.containsChar ('\n')) << c.name;

        juce::String error;
        EXPECT_EQ (
            WavFileOpener::open (std::make_unique<juce::MemoryInputStream> (c.bytes.toMemoryBlock(), true), error),
            nullptr)
            << c.name;
        // Both routes must report the same text, so open may not replace or decorate what
        // checkHeader says.
        EXPECT_EQ (error, problem) << c.name;
    }
}

TEST (WavFileOpener, AFifoInAFilesPlaceIsRefusedWithoutBlocking)
{
    korvane::test::TemporaryFolder folder;
    const auto fifo = folder.getFile().getChildFile ("guitar.wav");
    ASSERT_TRUE (korvane::test::makeFifo (fifo));
    // Opening a FIFO to read normally waits for a writer, and none ever comes here. Both ways in
    // have to notice the file type before they open it.
    for (const bool anyFormat : {false, true})
    {
        juce::String error;
        std::unique_ptr<juce::AudioFormatReader> reader;
        EXPECT_TRUE (korvane::test::finishesWithoutBlocking (
            fifo, [&]
            { reader = anyFormat ? WavFileOpener::openAudioFile (fifo, error) : WavFileOpener::open (fifo, error); }));
        EXPECT_EQ (reader, nullptr);
        EXPECT_EQ (error, "the file is not a regular file");
    }
}

TEST (WavFileOpener, ManyTinyChunksEndTheWalk)
{
    const auto f = pcm (1, 16);
    std::vector<WavBytes> chunks{fmtChunk (f)};
    // With fmt in front and data behind, the file has 5002 chunks, and the limit of 4096 is passed
    // before the walk gets to the data. Empty chunks take 8 bytes each, so the file is only about
    // 40 kB.
    for (int i = 0; i < 5000; ++i)
        chunks.push_back (WavBytes::chunk ("JUNK", {}));
    chunks.push_back (dataChunk (f, 4));

    WavFileOpener::Layout layout;
    EXPECT_TRUE (check (riffFile (chunks), layout).contains ("more than 4096 chunks"));
}

//==============================================================================
#ifdef KORVANE_ANALYSE_TOOL
TEST (WavFileOpener, TheAnalysisToolRefusesCraftedFilesWithExitStatusTwoAndAMessage)
{
    korvane::test::TemporaryFolder scratch{"korvane-analyse-test"};
    const auto folder = scratch.getFile();
    const auto f = pcm (1, 16);

    const struct
    {
        const char* name;
        WavBytes bytes;
        const char* message;
    } cases[] = {
        {"0x8000 channels of 72 bits", soundWav (pcm (0x8000, 72), 0), "32768 channels"},
        {"a frame of 5761 bytes", soundWav ({1, 1, 44100, 16, 5761}, 2), "frame of 5761 bytes"},
        {"two fmt chunks", riffFile ({fmtChunk (f), fmtChunk (f), dataChunk (f, 4)}), "more than one"},
        {"a cue chunk of 2 GB", lyingChunkWav ("cue ", 0x7fffffff), "\"cue \" chunk"},
        {"no samples", soundWav (f, 0), "no samples"},
        {"a cut header", cut (soundWav (f, 4), 20), "cut short"},
    };

    for (const auto& c : cases)
    {
        // The same file is overwritten for each case, which works because the tool from the case
        // before has already finished.
        const auto file = korvane::test::writeBytes (folder.getChildFile ("crafted.wav"), c.bytes);
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray{KORVANE_ANALYSE_TOOL, file.getFullPathName()},
                                 juce::ChildProcess::wantStdErr))
            << c.name;
        // Reading to the end before waiting keeps the tool from stalling on a full pipe.
        const auto output = tool.readAllProcessOutput();
        ASSERT_TRUE (tool.waitForProcessToFinish (20000)) << c.name << ": the tool must not hang";
        EXPECT_EQ (tool.getExitCode(), 2u) << c.name;
        EXPECT_TRUE (output.startsWith ("analyse: ")) << c.name << ": " << output;
        EXPECT_TRUE (output.contains (c.message)) << c.name << ": " << output;
    }

    // A long data length that lies is cut to the file: the tool finishes on what is there.
    const auto lying = korvane::test::writeBytes (folder.getChildFile ("lying.wav"),
                                                  riffFile ({fmtChunk (f), dataChunk (f, 4410, 0x7ffffff0)}));
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray{KORVANE_ANALYSE_TOOL, lying.getFullPathName()}));
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    EXPECT_EQ (tool.getExitCode(), 0u);
}
#endif

} // namespace
