#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvane::test
{

/** Writes channels of equal length as a WAV file (32-bit float unless told otherwise), replacing
    whatever is at the path, and returns the file. */
inline juce::File writeImpulseWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                                   int bits = 32)
{
    file.deleteFile(); // an output stream appends to what is there
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
    EXPECT_NE (writer, nullptr);

    if (writer == nullptr)
        return file;

    stream.release(); // the writer owns it now
    std::vector<const float*> pointers;

    for (auto& c : channels)
        pointers.push_back (c.data());

    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
    return file;
}

} // namespace korvane::test
