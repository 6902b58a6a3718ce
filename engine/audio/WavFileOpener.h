#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The one way the program opens a WAV file that comes from outside (recordings, impulse responses, the
    offline device's input, the impulse cache).

    It walks the RIFF or RF64 chunks itself before any sample is read, so that a crafted header never
    reaches JUCE's own WAV reader, which trusts what the header claims (it loops for ever on some
    block sizes or a second "fmt " chunk and misreads huge channel counts). What it accepts: 1 to 64
    channels; 8, 16, 24 or 32-bit integer or 32 or 64-bit float samples, plain or WAVE_FORMAT_EXTENSIBLE
    (a channel mask with no more bits than channels, a PCM or float sub-format); a block size of
    exactly channels x bytes per sample; exactly one "fmt " and one "data" chunk; no other chunk longer
    than the file. A data chunk that claims more than the file holds is cut to what it holds. Anything
    else is refused with one line that names the problem.

    The reader it gives decodes the checked data itself:

    @code
    juce::String error;
    if (auto reader = WavFileOpener::open (file, error))
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    else
        log (file.getFileName() + ": " + error);
    @endcode
*/
class WavFileOpener
{
public:
    /** What a checked header says about the samples. */
    struct Layout
    {
        int numChannels = 0;
        int bitsPerSample = 0;
        bool isFloat = false;
        double sampleRate = 0.0;
        int bytesPerFrame = 0;
        juce::int64 dataStart = 0; ///< where the first frame starts in the stream
        juce::int64 numFrames = 0; ///< whole frames that the stream really holds
    };

    static constexpr int maximumChannels = 64;
    static constexpr double maximumSampleRate = 768000.0;

    //==============================================================================
    /** True when the file starts like a RIFF or RF64 WAV file (whether or not the rest holds up). */
    static bool looksLikeWav (const juce::File& file);

    /** Walks the chunks of the stream from its current start and fills layout. Returns an empty string
        when the file is usable, otherwise the problem (e.g. "the file has 2 "fmt " chunks"). */
    static juce::String checkHeader (juce::InputStream& stream, Layout& layout);

    /** A reader over the checked data of a stream, or null with the problem in error. */
    static std::unique_ptr<juce::AudioFormatReader> open (std::unique_ptr<juce::InputStream> stream,
                                                          juce::String& error);

    /** A reader over the checked data of a file, or null with the problem in error. */
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file, juce::String& error);

    /** A reader for any audio file: a WAV (RIFF or RF64) file through the checked reader, any other
        format through JUCE's readers for AIFF, FLAC and Ogg. Null with the problem in error. */
    static std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);

private:
    WavFileOpener() = delete;
};
