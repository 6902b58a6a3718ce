/*
 * Packs a program index, its values and its name into one fixed block of bytes, and unpacks it
 * again. append and read use the same offsets, so a change to one needs the same change in the
 * other and in getSize. read and describeProblem repeat the same two checks, which must stay alike
 * for the reported reason to match the refusal.
 */
#include "engine/plugins/instruments/SynthState.h"

#include "engine/plugins/instruments/Synth.h"

#include <cstring>

namespace
{
void writeWord (char* destination, juce::uint32 word) noexcept
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (word);
    // Copying bytes avoids an unaligned 32-bit write, since append can start at any offset in the
    // block.
    std::memcpy (destination, &littleEndian, 4);
}

juce::uint32 readWord (const char* source) noexcept
{
    return juce::ByteOrder::littleEndianInt (source);
}
} // namespace

void SynthState::append (juce::MemoryBlock& dest, int program, const float* values, int numParameters, const char* name)
{
    const auto start = dest.getSize();
    dest.setSize (start + (size_t) getSize (numParameters));
    auto* bytes = static_cast<char*> (dest.getData()) + start;
    writeWord (bytes, (juce::uint32) program);

    for (int i = 0; i < numParameters; ++i)
    {
        juce::uint32 word;
        std::memcpy (&word, values + i, 4);
        writeWord (bytes + 4 + 4 * i, word);
    }

    // With 24 parameters the name starts at byte 4 + 96 = 100 and the state ends at 124.
    std::memcpy (bytes + 4 + 4 * numParameters, name, (size_t) nameSize);
}

bool SynthState::read (const void* data, int size, int numParameters, int numPrograms, int& program, float* values,
                       char* name) noexcept
{
    if (data == nullptr || size != getSize (numParameters))
        return false;

    const auto* bytes = static_cast<const char*> (data);
    // Read as signed, so the bytes ff ff ff ff give -1 and fail the range test below.
    const auto index = (juce::int32) readWord (bytes);
    if (index < 0 || index >= numPrograms)
        return false;

    program = index;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto word = readWord (bytes + 4 + 4 * i);
        float value;
        std::memcpy (&value, &word, 4);
        values[i] = Synth::limitParameterValue (value);
    }

    std::memcpy (name, bytes + 4 + 4 * numParameters, (size_t) nameSize);
    // The terminator must be in place before strlen, which could otherwise run past 24 non-zero
    // bytes.
    name[nameSize - 1] = 0;
    const auto length = std::strlen (name);
    std::memset (name + length, 0, (size_t) nameSize - length);
    return true;
}

juce::String SynthState::describeProblem (const void* data, int size, int numParameters, int numPrograms)
{
    if (data == nullptr || size != getSize (numParameters))
        return "has " + juce::String (data == nullptr ? 0 : size) + " bytes; its states have " +
               juce::String (getSize (numParameters));

    const auto index = (juce::int32) readWord (static_cast<const char*> (data));
    if (index < 0 || index >= numPrograms)
        return "names program " + juce::String (index) + "; it has programs 0 to " + juce::String (numPrograms - 1);
    return {};
}
