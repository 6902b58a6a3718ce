// Builds WAV files byte by byte, sound or crafted: the regression cases of the WAV opener and its callers.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace korvane::test
{

/** Little-endian bytes of a WAV file under construction. */
struct WavBytes
{
    std::vector<juce::uint8> bytes;

    WavBytes& text (const char* fourCharacters)
    {
        bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4);
        return *this;
    }
    WavBytes& u16 (juce::uint32 v) { return raw (v, 2); }
    WavBytes& u32 (juce::uint32 v) { return raw (v, 4); }
    WavBytes& u64 (juce::uint64 v) { return raw (v, 8); }
    WavBytes& append (const WavBytes& other)
    {
        bytes.insert (bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    WavBytes& raw (juce::uint64 v, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((juce::uint8) (v >> (8 * i)));
        return *this;
    }

    /** A chunk with its body, declaring declaredSize bytes (the body's size when negative) and followed
        by a pad byte when the body's size is odd. */
    static WavBytes chunk (const char* id, const WavBytes& body, juce::int64 declaredSize = -1)
    {
        WavBytes c;
        c.text (id)
            .u32 ((juce::uint32) (declaredSize < 0 ? (juce::int64) body.bytes.size() : declaredSize))
            .append (body);
        if (body.bytes.size() % 2 != 0)
            c.bytes.push_back (0);
        return c;
    }

    juce::MemoryBlock toMemoryBlock() const { return juce::MemoryBlock (bytes.data(), bytes.size()); }
};

/** What a "fmt " chunk says; blockAlign 0 means channels x bytes per sample. */
struct WavFormat
{
    int tag = 1; // 1 PCM, 3 float, 0xfffe extensible
    int channels = 1;
    juce::uint32 rate = 44100;
    int bits = 16;
    int blockAlign = 0;
    juce::uint32 channelMask = 0; // extensible only
    int subFormat = 1;            // extensible only
    bool standardGuid = true;     // extensible only

    WavBytes body() const
    {
        const int align = blockAlign != 0 ? blockAlign : channels * (bits / 8);
        WavBytes b;
        b.u16 ((juce::uint32) tag).u16 ((juce::uint32) channels).u32 (rate).u32 (rate * (juce::uint32) align);
        b.u16 ((juce::uint32) align).u16 ((juce::uint32) bits);
        if (tag == 0xfffe)
        {
            static const juce::uint8 tail[12] = {0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
            b.u16 (22).u16 ((juce::uint32) bits).u32 (channelMask).u16 ((juce::uint32) subFormat).u16 (0);
            b.bytes.insert (b.bytes.end(), tail, tail + 12);
            if (! standardGuid)
                b.bytes.back() ^= 0xff;
        }
        return b;
    }

    bool isFloat() const { return tag == 3 || (tag == 0xfffe && subFormat == 3); }

    /** One sample in this format. */
    void encode (WavBytes& out, float value) const
    {
        if (isFloat() && bits == 64)
        {
            const double d = value;
            juce::uint64 word;
            std::memcpy (&word, &d, 8);
            out.u64 (word);
        }
        else if (isFloat())
        {
            juce::uint32 word;
            std::memcpy (&word, &value, 4);
            out.u32 (word);
        }
        else if (bits == 8)
            out.raw ((juce::uint64) (128 + std::lround (value * 127.0f)), 1);
        else
        {
            const auto scale = (double) ((juce::int64) 1 << (bits - 1)) - 1.0;
            out.raw ((juce::uint64) (juce::int64) std::llround (value * scale), bits / 8);
        }
    }

    /** Frames of interleaved samples: frame i of channel c holds value (i, c). */
    template <typename ValueOf>
    WavBytes frames (int count, ValueOf value) const
    {
        WavBytes d;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                encode (d, value (i, c));
        return d;
    }
};

/** A RIFF (or RF64) WAVE file of the given chunks, its size field set to the bytes that follow it. */
inline WavBytes riffFile (const std::vector<WavBytes>& chunks, const char* type = "RIFF")
{
    WavBytes body;
    for (const auto& c : chunks)
        body.append (c);
    WavBytes file;
    const bool isRf64 = std::string (type) == "RF64";
    file.text (type).u32 (isRf64 ? 0xffffffffu : (juce::uint32) (body.bytes.size() + 4)).text ("WAVE").append (body);
    return file;
}

/** The test samples: frame i of channel c of numFrames frames, a ramp that differs per channel. */
inline float rampSample (int i, int c, int numFrames)
{
    return 0.5f * (float) (i + 1) / (float) numFrames - 0.25f * (float) (c % 4);
}

/** A "data" chunk of numFrames ramp frames, declaring declaredSize bytes (the real size when negative). */
inline WavBytes rampData (const WavFormat& format, int numFrames, juce::int64 declaredSize = -1)
{
    return WavBytes::chunk (
        "data", format.frames (numFrames, [&] (int i, int c) { return rampSample (i, c, numFrames); }), declaredSize);
}

/** The usual sound file: a "fmt " chunk and a "data" chunk of ramp frames. */
inline WavBytes soundWav (const WavFormat& format, int numFrames)
{
    return riffFile ({WavBytes::chunk ("fmt ", format.body()), rampData (format, numFrames)});
}

/** A mono 16-bit file whose metadata chunk id claims claimed bytes, far more than the file holds (JUCE's
    own reader spent seconds and hundreds of megabytes on such a cue chunk, and aborted on such a "bext"
    one). The chunk holds one word, firstWord: a cue chunk's count of cue points. */
inline WavBytes lyingChunkWav (const char* id, juce::int64 claimed, juce::uint32 firstWord = 0)
{
    const WavFormat format{1, 1, 44100, 16};
    WavBytes body;
    body.u32 (firstWord);
    return riffFile (
        {WavBytes::chunk ("fmt ", format.body()), WavBytes::chunk (id, body, claimed), rampData (format, 4)});
}

/** Writes bytes to a file, replacing it. */
inline juce::File writeBytes (const juce::File& file, const WavBytes& bytes)
{
    file.replaceWithData (bytes.bytes.data(), bytes.bytes.size());
    return file;
}

} // namespace korvane::test
