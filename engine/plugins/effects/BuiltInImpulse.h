#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** The built-in cabinet and room impulses: synthesised from a kind (1 cabinet, 100 reverb) and a 64-bit seed
    as seeded noise under an envelope, shaped by a saturating four-pole ladder low-pass and normalised to
    full scale, then cached as a 16-bit WAV file named kind + "_" + seed + ".wav", with the checksum of its
    bytes beside it in kind + "_" + seed + ".wav.checksum".

    The same kind and seed always give the same samples and the same file. A convolver on a built-in
    impulse asks for its file once, on the constructing thread (never the audio thread):

    @code
    juce::File impulse;
    const auto error = BuiltInImpulse::findOrCreateImpulseFile (1, 842, cabinetsFolder, impulse);
    // impulse is folder/1_842.wav; error is empty when the file is there and sound
    @endcode
*/
class BuiltInImpulse
{
public:
    static constexpr int cabinetKind = 1;
    static constexpr int reverbKind = 100;

    /** The generation parameters of a kind; times in seconds. */
    struct Parameters
    {
        int channels = 1;
        double rate = 44100.0;
        double preDelay = 0.0, attack = 0.0, hold = 0.0, release = 0.0;
        double holdDecay = 1.0; ///< the hold reaches -60 dB after hold / holdDecay
    };

    /** The parameters of kind 1 or 100; false for any other kind. */
    static bool getParameters (int kind, Parameters& result) noexcept;

    /** The number of samples per channel that a kind's impulse has; 0 for an unknown kind. */
    static int getLengthInSamples (int kind) noexcept;

    //==============================================================================
    /** One channel's state of the ladder filter. */
    struct LadderFilterState
    {
        explicit LadderFilterState (double sampleRate) noexcept
            : rate (sampleRate)
        {
        }

        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        double rate;
        double zi = 0.0; ///< the previous input
    };

    /** One sample of the four-pole ladder low-pass, with saturating stages and the feedback solved without
        a unit delay.
    */
    static double ladderFilterStep (LadderFilterState& state, double input, double cutoffHz, double resonance) noexcept;

    /** Filters every channel of buffer in place over count samples: at startHz up to sample sweepStart, then
        with a cut-off moving linearly to endHz at the last sample.
    */
    static void ladderFilterSweep (int channels, double rate, int count, int sweepStart, double startHz, double endHz,
                                   double resonance, juce::AudioBuffer<float>& buffer) noexcept;

    /** Fills out with channels x N samples of the impulse of a kind and seed; an error text for an unknown
        kind or unusable parameters (out is then left empty), otherwise an empty string.
    */
    static juce::String generateImpulse (int kind, juce::int64 seed, int channels, double rate, double preDelay,
                                         double attack, double hold, double release, double holdDecay,
                                         juce::AudioBuffer<float>& out);

    /** Generates an impulse and writes it to file as 16-bit PCM. The file is written beside the target under a
        temporary name and renamed over it, so a failed write leaves the old file; returns an error text, or
        an empty string on success.
    */
    static juce::String createImpulseFile (int kind, juce::int64 seed, int channels, double rate, double preDelay,
                                           double attack, double hold, double release, double holdDecay,
                                           const juce::File& file);

    //==============================================================================
    /** The cache file name of a built-in impulse, e.g. "1_842.wav". */
    static juce::String getCacheFileName (int kind, juce::int64 seed);

    /** The identifier of a built-in impulse in a plug-in description, e.g. "1_842". */
    static juce::String getIdentifier (int kind, juce::int64 seed);

    /** Splits an identifier such as "1_842" at its first "_" into kind and seed, reading leading zeros over
        ("1_0842" is kind 1, seed 842) and the seed up to a further "_" ("1_2_3" is seed 2); false for
        anything that is not two decimal numbers in range (so a stored identifier can never name a path).
    */
    static bool parseIdentifier (const juce::String& identifier, int& kind, juce::int64& seed);

    /** True when file is a WAV file of kind's format and length. */
    static bool hasCacheFormat (const juce::File& file, int kind);

    /** True when file is a cache file of kind with the right format and length whose bytes match the
        checksum kept beside it (the file name + ".checksum"). A missing, truncated, half-written, foreign
        or later damaged file is not, and neither is a file without its checksum.
    */
    static bool isUsableCacheFile (const juce::File& file, int kind);

    /** Sets result to the kind's cache file for seed inside folder (creating the folder when missing) and
        generates the file when it is missing or unusable; returns an error text, or an empty string when
        the file is ready.
    */
    static juce::String findOrCreateImpulseFile (int kind, juce::int64 seed, const juce::File& folder,
                                                 juce::File& result);

private:
    BuiltInImpulse() = delete;
};
