/*
 * Finds and checks a WAV file's layout before a sample is decoded, then streams its samples
 * through a reader built on that layout. openAudioFile sorts files by their first 12 bytes:
 * WAV-like ones go through open to checkHeader, which walks the chunks and hands the format chunk
 * to checkFormat, while others are offered to JUCE's own formats. Both checks fill one Layout,
 * which CheckedWavReader copies and relies on without checking again. Problems travel as text,
 * where an empty string means success, so a Layout may be used only after checkHeader has returned
 * an empty one.
 */
#include "engine/audio/WavFileOpener.h"

#include "engine/files/FileSafety.h"

#include <cstring>
#include <limits>

namespace
{
constexpr juce::uint16 formatPcm = 1;
constexpr juce::uint16 formatFloat = 3;
// Under this tag the real format code sits in the sub-format GUID; checkFormat swaps it in, so
// later code sees only PCM or float.
constexpr juce::uint16 formatExtensible = 0xfffe;

// The last 12 bytes of the sub-format GUID shared by PCM and float under WAVE_FORMAT_EXTENSIBLE; the
// first four hold the format code.
constexpr juce::uint8 subFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Frames decoded per read of the stream: a bounded scratch block however long the read.
constexpr int framesPerRead = 1024;

// Real files hold a handful of chunks; a file of millions of tiny ones would only keep the walk busy.
constexpr int maximumChunks = 4096;

// WAV fields are little-endian whatever the host. The caller must have checked that enough bytes
// follow p, as neither this helper nor the two below knows the buffer's size.
juce::uint32 word32 (const juce::uint8* p) noexcept
{
    return juce::ByteOrder::littleEndianInt (p);
}

juce::uint16 word16 (const juce::uint8* p) noexcept
{
    return juce::ByteOrder::littleEndianShort (p);
}

juce::uint64 word64 (const juce::uint8* p) noexcept
{
    return juce::ByteOrder::littleEndianInt64 (p);
}

// Compares exactly four bytes, since identifiers in the file carry no terminator. Case and padding
// count: the format chunk matches only as "fmt " with its trailing space.
bool isChunk (const juce::uint8* id, const char* name) noexcept
{
    return std::memcmp (id, name, 4) == 0;
}

/** A chunk identifier as printable text: bytes outside ASCII letters, digits and spaces become '?'. */
juce::String chunkName (const juce::uint8* id)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name += juce::CharacterFunctions::isLetterOrDigit ((char) id[i]) || id[i] == ' ' ? (juce::juce_wchar) id[i]
                                                                                         : (juce::juce_wchar) '?';
    return "\"" + name + "\"";
}

// A short read and a read error (a negative count) both come out as false, so callers need no
// separate test.
bool readExactly (juce::InputStream& stream, void* dest, int size)
{
    return stream.read (dest, size) == size;
}

/** The checks on a "fmt " chunk's body; an empty string when it is usable. */
juce::String checkFormat (const juce::uint8* body, juce::int64 size, WavFileOpener::Layout& layout)
{
    // size is what the chunk claims, while body is the caller's 40-byte buffer, zero-filled past
    // the bytes read. Testing size therefore decides whether a field was really there; the fields
    // read below end at byte 16.
    if (size < 16)
        return "the \"fmt \" chunk is cut short";

    auto tag = word16 (body);
    const int channels = word16 (body + 2);
    const auto rate = word32 (body + 4);
    const int blockAlign = word16 (body + 12);
    const int bits = word16 (body + 14);

    if (tag == formatExtensible)
    {
        // The extensible form needs 16 basic bytes, 2 for the extension's length and 22 of
        // extension, 40 in all.
        if (size < 40 || word16 (body + 16) < 22)
            return "the extensible \"fmt \" chunk is cut short";
        // A mask may name fewer channels than the file has, but not more: 0x3 passes with 6
        // channels and is refused with 1.
        const auto mask = word32 (body + 20);
        if (juce::countNumberOfBits (mask) > channels)
            return "the channel mask names " + juce::String (juce::countNumberOfBits (mask)) +
                   " channels but the file has " + juce::String (channels);
        const auto subFormat = word16 (body + 24);
        if ((subFormat != formatPcm && subFormat != formatFloat) || word16 (body + 26) != 0 ||
            std::memcmp (body + 28, subFormatTail, sizeof (subFormatTail)) != 0)
            return "the extensible sub-format is neither PCM nor float";
        tag = subFormat;
    }

    if (tag != formatPcm && tag != formatFloat)
        return "the sample format " + juce::String (tag) + " is not PCM or float";
    if (channels < 1 || channels > WavFileOpener::maximumChannels)
        return juce::String (channels) + " channels (1 to " + juce::String (WavFileOpener::maximumChannels) +
               " are supported)";
    if (rate < 1 || (double) rate > WavFileOpener::maximumSampleRate)
        return "the sample rate " + juce::String (rate) + " Hz is out of range";

    const bool isFloat = tag == formatFloat;
    const bool bitsSupported =
        isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (! bitsSupported)
        return juce::String (bits) + "-bit " + (isFloat ? "float" : "integer") + " samples are not supported";
    // Frames must be tightly packed: 2 channels of 24 bits need 6 bytes, and 8 is refused. With
    // the checks above this also guarantees a frame size above zero, which checkHeader divides by.
    if (blockAlign != channels * (bits / 8))
        return "a frame of " + juce::String (blockAlign) + " bytes does not fit " + juce::String (channels) +
               " channels of " + juce::String (bits) + " bits";

    // Written only once every check has passed. The data fields are left alone, because a "data"
    // chunk ahead of "fmt " may already have set dataStart.
    layout.numChannels = channels;
    layout.bitsPerSample = bits;
    layout.isFloat = isFloat;
    layout.sampleRate = (double) rate;
    layout.bytesPerFrame = blockAlign;
    return {};
}

/** Decodes the checked data: integers as left-aligned 32-bit values, floats as floats, as
    juce::AudioFormatReader expects them. */
class CheckedWavReader : public juce::AudioFormatReader
{
public:
    // The base class takes ownership of the stream and deletes it. The scratch block holds 1024
    // whole frames, for 16-bit stereo 4 * 1024 = 4096 bytes.
    CheckedWavReader (std::unique_ptr<juce::InputStream> stream, const WavFileOpener::Layout& checked)
        : juce::AudioFormatReader (stream.release(), "WAV file")
        , layout (checked)
        , scratch ((size_t) (checked.bytesPerFrame * framesPerRead))
    {
        sampleRate = layout.sampleRate;
        bitsPerSample = (unsigned int) layout.bitsPerSample;
        lengthInSamples = layout.numFrames;
        numChannels = (unsigned int) layout.numChannels;
        usesFloatingPointData = layout.isFloat;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Clears what lies past the end and lowers numSamples to match: with 1000 frames in the
        // file, a request for 200 from frame 900 leaves 100 to decode. A request wholly past the
        // end leaves none and still succeeds.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        // Each call seeks for itself, so reads may come in any order. With data at byte 44 and
        // 4-byte frames, frame 1000 starts at byte 4044.
        if (! input->setPosition (layout.dataStart + startSampleInFile * layout.bytesPerFrame))
            return false;

        bool complete = true;
        for (int done = 0; done < numSamples;)
        {
            // A request for 2500 frames is decoded as 1024, 1024 and 452.
            const int frames = juce::jmin (framesPerRead, numSamples - done);
            const int wanted = frames * layout.bytesPerFrame;
            // A negative result from a failed read counts as nothing read; otherwise it would push
            // the memset below in front of the buffer.
            const int got = juce::jmax (0, input->read (scratch.getData(), wanted));
            if (got < wanted)
            {
                // The file shrank since it was checked: what is missing reads as silence.
                std::memset (scratch.getData() + got, 0, (size_t) (wanted - got));
                // The loop carries on, so the rest of the request is still written, and the caller
                // learns of the shortage from the return value.
                complete = false;
            }
            decode (destChannels, numDestChannels, startOffsetInDestBuffer + done, frames);
            done += frames;
        }
        return complete;
    }

private:
    void decode (int* const* destChannels, int numDestChannels, int offset, int frames) const noexcept
    {
        const auto* bytes = scratch.getData();
        const int bytesPerSample = layout.bitsPerSample / 8;

        // Destination channels beyond the file's own are left untouched, and a null pointer marks
        // a channel the caller does not want.
        for (int ch = 0; ch < juce::jmin (numDestChannels, layout.numChannels); ++ch)
        {
            if (destChannels[ch] == nullptr)
                continue;

            auto* dest = destChannels[ch] + offset;
            // Samples are interleaved: in 16-bit stereo, channel 1 starts at byte 2 and advances 4
            // bytes per frame.
            const auto* src = bytes + ch * bytesPerSample;
            for (int i = 0; i < frames; ++i, src += layout.bytesPerFrame)
                dest[i] = decodeSample (src);
        }
    }

    // Integers are moved to the top of the 32-bit result, so full scale is the same at each depth.
    // Shifts are done unsigned, as shifting into the sign bit of a signed int is not portable.
    int decodeSample (const juce::uint8* src) const noexcept
    {
        switch (layout.bitsPerSample)
        {
        case 8:
            // 8-bit WAV samples are unsigned around 128: 128 becomes 0, 255 becomes 0x7f000000 and
            // 0 becomes 0x80000000.
            return (int) ((juce::uint32) ((int) src[0] - 128) << 24);
        case 16:
            return (int) ((juce::uint32) word16 (src) << 16);
        case 24:
            return (int) (((juce::uint32) src[0] << 8) | ((juce::uint32) src[1] << 16) | ((juce::uint32) src[2] << 24));
        case 32:
            return (int) word32 (src); // an integer, or the float's bits as they are
        default:
        {
            // Only 64-bit floats get here, as checkFormat lets no other width through. The value
            // is narrowed to float and its bits are returned in the int, which
            // usesFloatingPointData tells JUCE to read as a float.
            const auto bits = word64 (src);
            double value;
            std::memcpy (&value, &bits, sizeof (value));
            const auto narrowed = (float) value;
            int result;
            std::memcpy (&result, &narrowed, sizeof (result));
            return result;
        }
        }
    }

    const WavFileOpener::Layout layout;
    juce::HeapBlock<juce::uint8> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedWavReader)
};
} // namespace

//==============================================================================
bool WavFileOpener::looksLikeWav (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 start[12];
    // The && order matters: start is uninitialised until readExactly succeeds. A true result
    // promises only the 12-byte signature, not a usable file.
    return in.openedOk() && readExactly (in, start, 12) && (isChunk (start, "RIFF") || isChunk (start, "RF64")) &&
           isChunk (start + 8, "WAVE");
}

juce::String WavFileOpener::checkHeader (juce::InputStream& stream, Layout& layout)
{
    layout = {};
    // A stream that cannot tell its length is refused, because each chunk is measured against this
    // number.
    const auto fileSize = stream.getTotalLength();
    juce::uint8 start[12];
    if (fileSize < 0 || ! stream.setPosition (0) || ! readExactly (stream, start, 12))
        return "the header is cut short";
    const bool isRf64 = isChunk (start, "RF64");
    if (! (isChunk (start, "RIFF") || isRf64) || ! isChunk (start + 8, "WAVE"))
        return "not a WAV file";

    juce::uint64 rf64DataSize = 0;
    int formatChunks = 0, dataChunks = 0;
    juce::int64 dataSize = 0;

    int chunks = 0;
    // The size in the RIFF header is ignored; the real length bounds the walk, and fewer than 8
    // trailing bytes are skipped. No chunk is allowed to reach past the end, so position cannot
    // overflow, and it grows by at least 8 each time. A 5-byte chunk at 12 puts the next at 12 + 8
    // + 5 + 1 = 26.
    for (juce::int64 position = 12; position + 8 <= fileSize;)
    {
        if (++chunks > maximumChunks)
            return "the file has more than " + juce::String (maximumChunks) + " chunks";

        juce::uint8 header[8];
        if (! stream.setPosition (position) || ! readExactly (stream, header, 8))
            return "the header is cut short";

        const auto* id = header;
        juce::int64 size = word32 (header + 4);
        const auto body = position + 8;
        const auto available = fileSize - body;

        // "ds64" must come first so that the 64-bit data size is known by the time "data" is met.
        if (isRf64 && position == 12 && ! isChunk (id, "ds64"))
            return "the RF64 file has no \"ds64\" chunk";

        if (isChunk (id, "data"))
        {
            if (++dataChunks > 1)
                return "the file has more than one \"data\" chunk";
            // In RF64 this 32-bit value means that the size is in "ds64". It is capped before the
            // cast, since a larger unsigned value would turn negative and slip past the cut below.
            if (isRf64 && size == 0xffffffff)
                size = (juce::int64) juce::jmin (rf64DataSize, (juce::uint64) std::numeric_limits<juce::int64>::max());
            // A length that claims more than the file holds is cut to what is there.
            size = juce::jmin (size, available);
            layout.dataStart = body;
            // Kept in bytes for now, as the frame size is unknown if "fmt " comes later.
            dataSize = size;
        }
        else
        {
            // Unlike "data", other chunks are not cut to fit: an overlong claim is refused with a
            // message naming the chunk.
            if (size > available)
                return juce::String (isChunk (id, "fmt ") || isChunk (id, "ds64") ? "the header is cut short: " : "") +
                       "the " + chunkName (id) + " chunk claims " + juce::String (size) + " bytes but only " +
                       juce::String (available) + " follow";

            if (isChunk (id, "fmt ") || isChunk (id, "ds64"))
            {
                const auto isFormat = isChunk (id, "fmt ");
                if (isFormat && ++formatChunks > 1)
                    return "the file has more than one \"fmt \" chunk";

                // Only the fields that are checked are read: both chunks are small however large they claim to be.
                juce::uint8 bodyBytes[40] = {};
                const auto readSize = (int) juce::jmin<juce::int64> (size, (juce::int64) sizeof (bodyBytes));
                if (! readExactly (stream, bodyBytes, readSize))
                    return "the header is cut short";

                if (isFormat)
                {
                    if (auto problem = checkFormat (bodyBytes, size, layout); problem.isNotEmpty())
                        return problem;
                }
                else
                {
                    // The fixed part of "ds64" is three 64-bit sizes and a 32-bit table count, 28
                    // bytes; the data size is the second, at offset 8.
                    if (size < 28)
                        return "the \"ds64\" chunk is cut short";
                    rf64DataSize = word64 (bodyBytes + 8);
                }
            }
        }

        // Chunks of odd size are followed by a pad byte.
        position = body + size + (size & 1);
    }

    // 44 bytes is the smallest usual header: 12 for RIFF, 24 for a 16-byte "fmt " chunk and 8 for
    // the "data" header. A shorter file without either chunk is reported as truncated.
    if (formatChunks == 0)
        return dataChunks == 0 && fileSize < 44 ? "the header is cut short" : "the file has no \"fmt \" chunk";
    if (dataChunks == 0)
        return "the file has no \"data\" chunk";

    // Rounds down, so a partial last frame is dropped: 1003 bytes of 4-byte frames give 250. An
    // empty "data" chunk is accepted with a length of 0.
    layout.numFrames = dataSize / layout.bytesPerFrame;
    return {};
}

std::unique_ptr<juce::AudioFormatReader> WavFileOpener::open (std::unique_ptr<juce::InputStream> stream,
                                                              juce::String& error)
{
    if (stream == nullptr)
    {
        error = "the file cannot be read";
        return nullptr;
    }

    Layout layout;
    // The stream is only borrowed here and moves to the reader once the header passes; on failure
    // it is destroyed on return.
    error = checkHeader (*stream, layout);
    if (error.isNotEmpty())
        return nullptr;
    return std::make_unique<CheckedWavReader> (std::move (stream), layout);
}

std::unique_ptr<juce::AudioFormatReader> WavFileOpener::open (const juce::File& file, juce::String& error)
{
    // Opening a FIFO put in a file's place would wait for a writer for ever.
    if (juce::String problem; FileSafety::checkRegularFile (file, problem) == FileSafety::ReadStatus::notAFile)
    {
        error = "the file is not a regular file";
        return nullptr;
    }
    auto stream = std::make_unique<juce::FileInputStream> (file);
    // Only notAFile was turned away above; whatever else keeps the file from opening shows up
    // here.
    if (! stream->openedOk())
    {
        error = "the file cannot be read";
        return nullptr;
    }
    return open (std::move (stream), error);
}

std::unique_ptr<juce::AudioFormatReader> WavFileOpener::openAudioFile (const juce::File& file, juce::String& error)
{
    if (juce::String problem; FileSafety::checkRegularFile (file, problem) == FileSafety::ReadStatus::notAFile)
    {
        error = "the file is not a regular file";
        return nullptr;
    }
    // A file with a WAV signature is settled here: if the checked reader refuses it, no other
    // format is tried and its error stands.
    if (looksLikeWav (file))
        return open (file, error);

    // Any other format goes to JUCE's readers; JUCE's WAV reader is left out, since every file it
    // would take starts like a WAV file and has been handed to the checked reader above.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (dynamic_cast<juce::WavAudioFormat*> (format) != nullptr)
            continue;
        // Each format gets a fresh stream, because a failed attempt may have moved the position.
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            break;
        // Passing false leaves the stream with this function when the format declines it, so the
        // unique_ptr can free it.
        if (std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));
            reader != nullptr)
        {
            stream.release(); // now owned by the reader
            return reader;
        }
    }
    error = "not a readable audio file";
    return nullptr;
}
