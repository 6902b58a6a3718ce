/*
 * Damages copies of one good picture, one way per copy, and checks that isWholePNG and
 * decodeCheckedPNG both refuse them while the untouched picture decodes. The helpers walk the PNG
 * layout, in which each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte checksum,
 * to find the byte to change. Some copies get a fresh checksum, so comparing checksums alone would
 * let them through.
 */
#include "support/ui/TestArchives.h"
#include "ui/resources/CheckedPNG.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{
juce::MemoryBlock packedWarningPicture()
{
    auto archive = openPackedArchive (10);
    juce::MemoryBlock data;
    archive->openResourceStream ("Warning.png")->readIntoMemoryBlock (data);
    return data;
}

juce::uint32 chunkLength (const unsigned char* chunk)
{
    return (juce::uint32) chunk[0] << 24 | (juce::uint32) chunk[1] << 16 | (juce::uint32) chunk[2] << 8 | chunk[3];
}

/** Offset of the first chunk of the given type (its length field), or 0. */
size_t findChunk (const juce::MemoryBlock& png, const char* type)
{
    auto* bytes = static_cast<const unsigned char*> (png.getData());
    // Chunks start after the 8-byte signature. A chunk without a body takes 12 bytes, so the
    // condition keeps the reads of length and type inside the block. A 13-byte IHDR at 8 puts the
    // next chunk at 8 + 12 + 13 = 33.
    for (size_t offset = 8; offset + 12 <= png.getSize();)
    {
        const auto length = chunkLength (bytes + offset);
        if (memcmp (bytes + offset + 4, type, 4) == 0)
            return offset;
        offset += 12 + length;
    }
    return 0;
}

/** Changes one byte of a chunk's body and writes the chunk's checksum anew, so only deeper checks can
    notice. */
juce::MemoryBlock withChunkByte (juce::MemoryBlock png, const char* type, size_t index, unsigned char value)
{
    const auto chunk = findChunk (png, type);
    auto* bytes = static_cast<unsigned char*> (png.getData());
    const auto length = chunkLength (bytes + chunk);
    bytes[chunk + 8 + index] = value;
    // The checksum covers the type and the body but not the length field, and is stored high byte
    // first.
    const auto crc = (juce::uint32) crc32 (0, bytes + chunk + 4, length + 4);
    for (int i = 0; i < 4; ++i)
        bytes[chunk + 8 + length + (size_t) i] = (unsigned char) (crc >> (24 - 8 * i));
    return png;
}

juce::MemoryBlock truncated (juce::MemoryBlock png, size_t size)
{
    png.setSize (size);
    return png;
}
} // namespace

// JUCE's reader crashes on damaged data with the system libpng, so each of these must be turned away
// before it gets there.
TEST (CheckedPNG, DecodesWholePicturesAndRefusesDamagedOnes)
{
    const auto whole = packedWarningPicture();
    ASSERT_GT (findChunk (whole, "IDAT"), 0u);
    const auto image = decodeCheckedPNG (whole.getData(), whole.getSize());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 64);

    auto flippedChecksum = whole;
    // The XOR is sure to change the byte, and the old checksum stays behind to disagree with it.
    static_cast<unsigned char*> (flippedChecksum.getData())[findChunk (whole, "IDAT") + 8] ^= 0x55;

    struct Row
    {
        const char* what;
        juce::MemoryBlock data;
    };
    // In the IHDR body, bytes 0 to 3 are the width, 4 to 7 the height and 9 the colour type. The
    // width is 64, so clearing its lowest byte makes it 0.
    const Row rows[] = {
        {"empty", {}},
        {"not a picture", juce::MemoryBlock ("GIF89a and then some", 20)},
        {"signature only", truncated (whole, 8)},
        {"cut in the header", truncated (whole, 20)},
        {"cut in the image data", truncated (whole, whole.getSize() / 2)},
        {"last byte missing", truncated (whole, whole.getSize() - 1)},
        {"checksum wrong", flippedChecksum},
        {"zero width", withChunkByte (whole, "IHDR", 3, 0)},
        {"unknown colour type", withChunkByte (whole, "IHDR", 9, 5)},
        {"taller than its data", withChunkByte (whole, "IHDR", 7, 65)},
        {"image data that does not inflate", withChunkByte (whole, "IDAT", 0, 0xff)},
    };
    for (auto& row : rows)
    {
        EXPECT_FALSE (isWholePNG (row.data.getData(), row.data.getSize())) << row.what;
        EXPECT_TRUE (decodeCheckedPNG (row.data.getData(), row.data.getSize()).isNull()) << row.what;
    }
    EXPECT_FALSE (isWholePNG (nullptr, 100));
}
