#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace korvane::test
{

/** Writes mono samples as a 32-bit float WAV file, replacing the file. */
inline juce::File writeWav (const juce::File& file, const std::vector<float>& samples, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
    const float* channels[] = {samples.data()};
    w->writeFromFloatArrays (channels, 1, (int) samples.size());
    return file;
}

/** Reads a whole WAV file; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> b;
    if (r == nullptr)
        return b;
    rate = r->sampleRate;
    b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    return b;
}

} // namespace korvane::test
