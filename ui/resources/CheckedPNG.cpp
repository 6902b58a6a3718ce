/*
 * Walks a PNG in memory chunk by chunk and hands it to JUCE's decoder only when the whole walk
 * succeeds. The walk checks each chunk's bounds and checksum, takes the size and pixel format from
 * the header, and gathers the image data into one block. That block is then inflated into a
 * scratch buffer merely to count its bytes, and the count must equal the one computed from the
 * header. A picture that passes is therefore inflated twice, once here and once by the decoder.
 */
#include "ui/resources/CheckedPNG.h"

#include <zlib.h>

namespace
{
const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

juce::uint32 readBigEndian (const unsigned char* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
    // overflow when shifted by 24. The bytes 00 00 01 00 give 256.
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

/** Bits per pixel for a valid colour type and bit depth, else 0. */
int bitsPerPixel (int colourType, int bitDepth)
{
    struct Kind
    {
        int colourType, channels, allowedDepths; // bit n set: depth n allowed
    };
    const Kind kinds[] = {{0, 1, 0x1 << 1 | 0x1 << 2 | 0x1 << 4 | 0x1 << 8 | 0x1 << 16},
                          {2, 3, 0x1 << 8 | 0x1 << 16},
                          {3, 1, 0x1 << 1 | 0x1 << 2 | 0x1 << 4 | 0x1 << 8},
                          {4, 2, 0x1 << 8 | 0x1 << 16},
                          {6, 4, 0x1 << 8 | 0x1 << 16}};
    // The range test on bitDepth must precede the shift: the depth is a raw header byte, and
    // shifting an int by up to 255 is undefined. Colour type 6 at depth 8 gives 4 * 8 = 32; type 3
    // at depth 16 has no bit set and gives 0.
    for (auto& kind : kinds)
        if (kind.colourType == colourType && bitDepth > 0 && bitDepth <= 16 && (kind.allowedDepths >> bitDepth & 1))
            return kind.channels * bitDepth;
    return 0;
}

/** Bytes of filtered image data: one filter byte per row of each pass (seven passes when interlaced). */
juce::uint64 expectedImageBytes (juce::uint64 width, juce::uint64 height, int bits, bool interlaced)
{
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, plus the
    // filter byte makes 3. An empty pass has no rows, so it must not count filter bytes either.
    const auto passBytes = [bits] (juce::uint64 w, juce::uint64 h) -> juce::uint64
    { return (w == 0 || h == 0) ? 0 : h * (1 + (w * (juce::uint64) bits + 7) / 8); };
    if (! interlaced)
        return passBytes (width, height);

    // Each pass is {first column, first row, column step, row step}.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    juce::uint64 total = 0;
    for (auto& p : passes)
    {
        // Rounds up the number of columns the pass touches; the comparison first keeps the
        // unsigned subtraction from wrapping. For a 5 by 5 picture the second pass has (5 - 4 + 7)
        // / 8 = 1 column. At 8 bits the seven passes hold 25 pixels in 11 rows, 36 bytes in total.
        const auto w = width > (juce::uint64) p[0]
                           ? (width - (juce::uint64) p[0] + (juce::uint64) p[2] - 1) / (juce::uint64) p[2]
                           : 0;
        const auto h = height > (juce::uint64) p[1]
                           ? (height - (juce::uint64) p[1] + (juce::uint64) p[3] - 1) / (juce::uint64) p[3]
                           : 0;
        total += passBytes (w, h);
    }
    return total;
}

/** True when compressed inflates without error to exactly expected bytes. */
bool inflatesTo (const juce::MemoryBlock& compressed, juce::uint64 expected)
{
    // Zeroed fields make zlib use its own allocator.
    z_stream stream{};
    if (inflateInit (&stream) != Z_OK)
        return false;

    unsigned char buffer[16384];
    stream.next_in = (Bytef*) compressed.getData();
    stream.avail_in = (uInt) compressed.getSize();
    juce::uint64 produced = 0;
    int result = Z_OK;
    // Continues while produced equals expected, since the end of the stream may still be unread
    // after the last image byte. One byte too many stops the loop, so an oversized stream is never
    // inflated in full.
    while (result == Z_OK && produced <= expected)
    {
        stream.next_out = buffer;
        stream.avail_out = sizeof (buffer);
        result = inflate (&stream, Z_NO_FLUSH);
        produced += sizeof (buffer) - stream.avail_out;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // input ended before the stream did
    }
    inflateEnd (&stream);
    // Z_STREAM_END also means that zlib's own checksum over the inflated bytes matched.
    return result == Z_STREAM_END && produced == expected;
}
} // namespace

bool isWholePNG (const void* data, size_t size)
{
    auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < sizeof (pngSignature) || memcmp (bytes, pngSignature, sizeof (pngSignature)) != 0)
        return false;

    // Keeps the decoder's memory bounded as well: no picture of ours comes near this.
    constexpr juce::uint32 maximumSide = 16384;
    juce::uint32 width = 0, height = 0;
    int bits = 0;
    bool interlaced = false, isPaletteImage = false, seenHeader = false, seenPalette = false, seenEnd = false,
         imageDataEnded = false;
    juce::MemoryBlock imageData;

    size_t offset = sizeof (pngSignature);
    while (! seenEnd)
    {
        // A chunk takes 12 bytes besides its body: length, type and checksum, 4 each. Offset never
        // exceeds size, so the subtraction cannot wrap.
        if (size - offset < 12)
            return false;
        const auto length = readBigEndian (bytes + offset);
        // Compares with what remains instead of adding to offset, so a huge length cannot overflow
        // the sum.
        if (length > size - offset - 12)
            return false;
        const auto* type = bytes + offset + 4;
        const auto* body = type + 4;
        // The checksum covers the type and the body but not the length field.
        if (readBigEndian (body + length) != (juce::uint32) crc32 (0, type, (uInt) length + 4))
            return false;

        const juce::String name ((const char*) type, 4);
        // Bit 0x20 is the lower-case bit of the first letter: clear in "PLTE", set in "tEXt",
        // which a decoder may ignore.
        const bool isCritical = (type[0] & 0x20) == 0;
        if (! seenHeader && name != "IHDR")
            return false;

        if (name == "IHDR")
        {
            if (seenHeader || length != 13)
                return false;
            seenHeader = true;
            width = readBigEndian (body);
            height = readBigEndian (body + 4);
            bits = bitsPerPixel (body[9], body[8]);
            interlaced = body[12] == 1;
            isPaletteImage = body[9] == 3;
            if (width == 0 || height == 0 || width > maximumSide || height > maximumSide || bits == 0 ||
                body[10] != 0 || body[11] != 0 || body[12] > 1)
                return false;
        }
        else if (name == "PLTE")
        {
            if (length == 0 || length % 3 != 0 || imageData.getSize() > 0)
                return false;
            seenPalette = true;
        }
        else if (name == "IDAT")
        {
            if (imageDataEnded)
                return false; // image data must be one run of chunks
            imageData.append (body, length);
        }
        else if (name == "IEND")
            seenEnd = true;
        else if (isCritical)
            return false; // a chunk the decoder cannot skip
        // Any other chunk after image data closes the run, so a later IDAT is refused.
        if (imageData.getSize() > 0 && name != "IDAT")
            imageDataEnded = true;

        offset += 12 + (size_t) length;
    }

    if (imageData.getSize() == 0 || (isPaletteImage && ! seenPalette))
        return false;
    return inflatesTo (imageData, expectedImageBytes (width, height, bits, interlaced));
}

juce::Image decodeCheckedPNG (const void* data, size_t size)
{
    if (! isWholePNG (data, size))
        return {};
    // The stream reads data in place, which suffices because decoding finishes before this
    // returns.
    juce::MemoryInputStream in (data, size, false);
    return juce::PNGImageFormat().decodeImage (in);
}
