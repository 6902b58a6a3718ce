/*
 * Synthesises impulse responses from a kind and a seed and keeps them as checked WAV files.
 * findOrCreateImpulseFile reuses a file that isUsableCacheFile accepts; otherwise
 * createImpulseFile has generateImpulse fill a buffer, then writes the WAV and after it the
 * checksum. Samples go through enveloped noise, the ladder filter and normalisation in that order,
 * and the cabinet gets a second noise layer before the last step. The noise is one running
 * sequence, so the order of the loops and draws is part of the result. getLengthInSamples and
 * generateImpulse must agree on the length, or a fresh file would be refused at the next look.
 */
#include "engine/plugins/effects/BuiltInImpulse.h"

#include "engine/audio/WavFileOpener.h"
#include "engine/files/ContentChecksum.h"
#include "engine/files/FileSafety.h"
#include "engine/plugins/effects/ImpulseNoise.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int bitsPerSample = 16;

// Rounds to the nearest sample: 0.002 s at 44100 Hz is 88.2, so 88.
int secondsToSamples (double seconds, double rate) noexcept
{
    return (int) std::floor (seconds * rate + 0.5);
}

/** A rational approximation of tanh (v) / v: the saturation of each ladder stage. */
double saturation (double v) noexcept
{
    // Written as a ratio of polynomials, so v = 0 gives 945 / 945 = 1, where tanh (v) / v itself
    // would divide by zero.
    const double v2 = v * v;
    return ((v2 + 105.0) * v2 + 945.0) / ((15.0 * v2 + 420.0) * v2 + 945.0);
}

/** The slow tail decays ten times slower for the reverb, a hundred times for the cabinet. */
int tailDivisor (int kind) noexcept
{
    return kind == BuiltInImpulse::reverbKind ? 10 : 100;
}

// Scales by the largest absolute sample: a range of -0.5 to 0.25 is doubled. A silent channel is
// left alone, which avoids dividing by zero. Channels are scaled separately, so a level difference
// between them is not kept.
void normaliseChannel (float* samples, int count) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    const float peak = juce::jmax (-range.getStart(), range.getEnd());
    if (peak > 0.0f)
        juce::FloatVectorOperations::multiply (samples, 1.0f / peak, count);
}

/** The checksum of a cache file's bytes, kept beside it: a file whose header is sound but whose samples
    were damaged later is told apart by it. */
juce::File checksumFileFor (const juce::File& cacheFile)
{
    return cacheFile.getSiblingFile (cacheFile.getFileName() + ".checksum");
}

// Gives an empty string when the file cannot be read.
juce::String checksumOfFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return ContentChecksum::toText (ContentChecksum::of (bytes.getData(), bytes.getSize()));
}

/** Reads the RIFF size field: a whole WAV file is exactly that long plus the eight bytes before it. */
bool riffSizeMatchesFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.readInt() != (int) juce::ByteOrder::littleEndianInt ("RIFF"))
        return false;
    // Read as unsigned before widening, so a size of 2 GB or more does not turn negative.
    const auto riffSize = (juce::int64) (juce::uint32) in.readInt();
    return riffSize + 8 == file.getSize();
}
} // namespace

//==============================================================================
bool BuiltInImpulse::getParameters (int kind, Parameters& result) noexcept
{
    // The values follow the field order of Parameters: channels, rate, preDelay, attack, hold,
    // release, holdDecay. A cache file is judged by format, length and checksum, so changing a
    // value that affects only the sound, such as holdDecay, leaves existing files in use.
    if (kind == reverbKind)
    {
        result = {2, 44100.0, 0.0, 0.003, 0.02, 0.5, 0.30000001192092896};
        return true;
    }
    if (kind == cabinetKind)
    {
        result = {1, 44100.0, 0.0, 0.0, 0.002, 0.009, 0.949999988079071};
        return true;
    }
    return false;
}

int BuiltInImpulse::getLengthInSamples (int kind) noexcept
{
    Parameters p;
    if (! getParameters (kind, p))
        return 0;
    // The attack is not added, because generateImpulse takes it out of the same total. Kind 1
    // gives 0.011 * 44100 = 485.1, so 485 samples; kind 100 gives 0.52 * 44100 = 22932.
    return secondsToSamples (p.preDelay + p.hold + p.release, p.rate);
}

//==============================================================================
double BuiltInImpulse::ladderFilterStep (LadderFilterState& st, double x, double cutoffHz, double resonance) noexcept
{
    // Maps the cut-off to the integrator gain of a trapezoidal filter; it has to stay below half
    // the sample rate, where the tangent goes to infinity.
    const double g = std::tan (juce::MathConstants<double>::pi * cutoffHz / st.rate);
    const double r = resonance * 40.0 / 9.0;

    const double ih = 0.5 * (st.zi + x);
    st.zi = x;

    // The saturation gains come from the mean of the last two inputs and from the stage states
    // before this sample. With them fixed, the rest of the step is linear and can be solved
    // directly, without iterating.
    const double t0 = saturation (ih - r * st.s3);
    const double t1 = saturation (st.s0);
    const double t2 = saturation (st.s1);
    const double t3 = saturation (st.s2);
    const double t4 = saturation (st.s3);

    const double g0 = 1.0 / (1.0 + g * t1);
    const double g1 = 1.0 / (1.0 + g * t2);
    const double g2 = 1.0 / (1.0 + g * t3);
    const double g3 = 1.0 / (1.0 + g * t4);

    const double f3 = g * t3 * g3;
    const double f2 = g * t2 * g2 * f3;
    const double f1 = g * t1 * g1 * f2;
    const double f0 = g * t0 * g0 * f1;

    // Solves the feedback loop for the last stage's output: f0 is the gain of the input through
    // the four stages, and dividing by 1 + r * f0 accounts for the output fed back in the same
    // sample. At resonance 0, r is 0 and the divisor is 1.
    const double y3 = (g3 * st.s3 + f3 * g2 * st.s2 + f2 * g1 * st.s1 + f1 * g0 * st.s0 + f0 * x) / (1.0 + r * f0);

    const double xx = t0 * (x - r * y3);
    const double y0 = t1 * g0 * (st.s0 + g * xx);
    const double y1 = t2 * g1 * (st.s1 + g * y0);
    const double y2 = t3 * g2 * (st.s2 + g * y1);

    // Trapezoidal update of the stages. It needs the outputs just computed from the old states, so
    // it must come after all of them.
    st.s0 += 2.0 * g * (xx - y0);
    st.s1 += 2.0 * g * (y0 - y1);
    st.s2 += 2.0 * g * (y1 - y2);
    st.s3 += 2.0 * g * (y2 - t4 * y3);

    return y3;
}

void BuiltInImpulse::ladderFilterSweep (int channels, double rate, int count, int sweepStart, double startHz,
                                        double endHz, double resonance, juce::AudioBuffer<float>& buffer) noexcept
{
    // Taken from the requested count before it is cut to the buffer, so a shorter buffer gets the
    // beginning of the same sweep rather than a steeper one. count must be greater than
    // sweepStart.
    const double step = (endHz - startHz) / (double) (count - sweepStart);
    channels = juce::jmin (channels, buffer.getNumChannels());
    count = juce::jmin (count, buffer.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        // A fresh state and cut-off for each channel, so nothing carries over from the one before.
        LadderFilterState state (rate);
        double cutoff = startHz;
        for (int i = 0; i < count; ++i)
        {
            samples[i] = (float) ladderFilterStep (state, samples[i], cutoff, resonance);
            if (i >= sweepStart)
                cutoff += step;
        }
    }
}

juce::String BuiltInImpulse::generateImpulse (int kind, juce::int64 seed, int channels, double rate, double preDelay,
                                              double attack, double hold, double release, double holdDecay,
                                              juce::AudioBuffer<float>& out)
{
    out.setSize (0, 0);
    if (kind != cabinetKind && kind != reverbKind)
        return "Unknown built-in impulse kind " + juce::String (kind);

    const int nP = secondsToSamples (preDelay, rate);
    const int nA = secondsToSamples (attack, rate);
    const int nH = secondsToSamples (hold, rate);
    const int total = secondsToSamples (preDelay + hold + release, rate);
    // nH is a divisor in the decay below, so it must be at least 1. The negated comparisons also
    // reject NaN, which a plain "<= 0.0" would let through.
    if (channels < 1 || channels > 2 || ! (rate > 0.0) || nP < 0 || nA < 0 || nH < 1 || total < 1 ||
        ! (holdDecay > 0.0))
        return "Unusable built-in impulse parameters";

    // The decay per sample, chosen so that nH / holdDecay samples reach 0.001. For kind 100, nH is
    // 882 and holdDecay about 0.3, so the hold ends near 0.001 to the power 0.3, about 0.126.
    const double base = std::pow (0.001, 1.0 / ((double) nH / holdDecay));
    const int divisor = tailDivisor (kind);
    ImpulseNoise noise (seed);

    out.setSize (channels, total);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = out.getWritePointer (ch);
        // Envelope stages in order: silence, a two-part attack, the hold, the slow tail. With an
        // attack of 0 samples, as for kind 1, neither attack branch is entered and nothing is
        // divided by nA.
        for (int i = 0; i < total; ++i)
        {
            const double t = (double) i;
            double envelope;
            if (i < nP)
                envelope = 0.0;
            else if (t < nP + 0.75 * nA)
            {
                const double x = (double) (i - nP) / nA;
                envelope = 0.25 * (x * x);
            }
            else if (i < nP + nA)
            {
                // Starts where the first part ends: 0.25 * 0.75 * 0.75 = 0.140625.
                const double x = (i - nP - 0.75 * nA) / nA;
                envelope = 0.140625 - x * x;
            }
            else if (i < nP + nA + nH)
                envelope = std::pow (base, (double) (i - nP - nA));
            else
                envelope = std::pow (base, (double) ((i - nP - nA - nH) / divisor + nH));

            // Drawn even during the pre-delay, where the envelope is 0, so a channel uses exactly
            // total draws and the second channel continues with different noise.
            const double r = noise.nextDouble();
            samples[i] = (float) ((2.0 * r - 1.0) * envelope);
        }
    }

    if (kind == reverbKind)
    {
        // For kind 100 the cut-off holds at 17000 Hz up to sample 12300, then falls by 16000 /
        // (22932 - 12300), about 1.5 Hz per sample.
        ladderFilterSweep (channels, rate, total, 12300, 17000.0, 1000.0, 0.0, out);
    }
    else
    {
        // Equal start and end frequencies make the step 0, so both passes have a fixed cut-off.
        // Only the first has feedback: 0.4 * 40 / 9 is about 1.78.
        ladderFilterSweep (channels, rate, total, 0, 6000.0, 6000.0, 0.4, out);
        ladderFilterSweep (channels, rate, total, 0, 6200.0, 6200.0, 0.0, out);

        // A second, quieter noise pass over a slight downward ramp, continuing the same noise sequence.
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* samples = out.getWritePointer (ch);
            for (int i = 0; i < total; ++i)
            {
                // The same decay without pre-delay or attack. The integer division holds the
                // tail's gain for 100 samples at a time. This layer is added after the filters and
                // so is not low-passed.
                const double g = i < nH ? std::pow (base, (double) i) : std::pow (base, (double) ((i - nH) / 100 + nH));
                const double r = noise.nextDouble();
                samples[i] = (float) (samples[i] + (-0.0049177285961329595 * (1.0 - (double) i / total) +
                                                    (2.0 * r - 1.0) * g / 100.0));
            }
        }
    }

    // Must come last, since the layers added above change the peak.
    for (int ch = 0; ch < channels; ++ch)
        normaliseChannel (out.getWritePointer (ch), total);

    return {};
}

// Takes the checksum from the file read back from disk. If that read fails, an empty checksum is
// stored, which isUsableCacheFile refuses by its size.
juce::String BuiltInImpulse::createImpulseFile (int kind, juce::int64 seed, int channels, double rate, double preDelay,
                                                double attack, double hold, double release, double holdDecay,
                                                const juce::File& file)
{
    juce::AudioBuffer<float> buffer;
    const auto error = generateImpulse (kind, seed, channels, rate, preDelay, attack, hold, release, holdDecay, buffer);
    if (error.isNotEmpty())
        return error;

    const auto failed = "Could not write the impulse file " + file.getFullPathName();
    if (file.isDirectory())
        return failed;

    // Made whole in memory, then written beside the target and renamed over it: the target is never
    // half-written and a failed write leaves the previous file.
    juce::MemoryBlock data;
    bool made = false;
    {
        // The stream trims data to the bytes written when it is destroyed, so this scope has to
        // close before data is used.
        auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bitsPerSample, {}, 0));
        // Without a writer, the stream still belongs to its unique_ptr and is freed there.
        if (writer != nullptr)
        {
            stream.release(); // now owned by the writer
            made = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            writer.reset(); // completes the header
        }
    }

    // The checksum is written after the file: if it fails, the next look finds no match and regenerates.
    if (! made || FileSafety::writeAtomically (file, data.getData(), data.getSize()).failed() ||
        FileSafety::writeAtomically (checksumFileFor (file), checksumOfFile (file)).failed())
        return failed;
    return {};
}

//==============================================================================
juce::String BuiltInImpulse::getIdentifier (int kind, juce::int64 seed)
{
    return juce::String (kind) + "_" + juce::String (seed);
}

juce::String BuiltInImpulse::getCacheFileName (int kind, juce::int64 seed)
{
    return getIdentifier (kind, seed) + ".wav";
}

bool BuiltInImpulse::parseIdentifier (const juce::String& identifier, int& kind, juce::int64& seed)
{
    const int split = identifier.indexOfChar ('_');
    // Covers both a missing "_" (-1) and an empty kind (0).
    if (split <= 0)
        return false;

    // Leading zeros are read over, as a decimal reading does ("1_0842" is seed 842); the digits left
    // must read back unchanged, so a value too large for its type is refused rather than wrapped.
    const auto withoutLeadingZeros = [] (const juce::String& digits)
    {
        const auto stripped = digits.trimCharactersAtStart ("0");
        return stripped.isEmpty() ? juce::String ("0") : stripped;
    };
    // Compares the number's text with the digits it was read from. 9223372036854775807, the
    // largest 64-bit value, has 19 digits and passes; 9223372036854775808 also has 19, but no
    // 64-bit value prints as that. "-0" counts as 0.
    const auto readsBack = [&] (const juce::String& text, juce::int64 value, bool allowSign)
    {
        const bool negative = allowSign && text.startsWithChar ('-');
        const auto digits = negative ? text.substring (1) : text;
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return false;
        const auto canonical = withoutLeadingZeros (digits);
        return canonical.length() <= 19 &&
               juce::String (value) == (negative && canonical != "0" ? "-" : "") + canonical;
    };

    const auto kindText = identifier.substring (0, split);
    // A decimal reading of what follows the first "_" ends at the next one ("1_2_3" is seed 2); what
    // comes after that may hold only digits and "_", as the identifiers the factory reads do.
    const auto afterSplit = identifier.substring (split + 1);
    const auto seedText = afterSplit.upToFirstOccurrenceOf ("_", false, false);
    // Refuses "1_2_x" although its seed reads well. An empty seed, as in "1_", is caught by
    // readsBack.
    if (! afterSplit.substring (seedText.length()).containsOnly ("0123456789_"))
        return false;
    const auto parsedKind = withoutLeadingZeros (kindText).getLargeIntValue();
    const auto parsedSeed = seedText.getLargeIntValue();
    if (! readsBack (kindText, parsedKind, false) || ! readsBack (seedText, parsedSeed, true) ||
        parsedKind > std::numeric_limits<int>::max())
        return false;

    // Assigned only after every check, so a refused identifier leaves the caller's values as they
    // were.
    kind = (int) parsedKind;
    seed = parsedSeed;
    return true;
}

bool BuiltInImpulse::hasCacheFormat (const juce::File& file, int kind)
{
    Parameters p;
    // Checked without blocking first: a FIFO put at the cache path would hang the read below.
    juce::String notRegular;
    if (! getParameters (kind, p) || FileSafety::checkRegularFile (file, notRegular) != FileSafety::ReadStatus::ok ||
        ! riffSizeMatchesFile (file))
        return false;

    juce::String problem;
    const auto reader = WavFileOpener::open (file, problem);
    // All properties must match exactly: for kind 1, mono 16-bit integer samples at 44100 Hz, 485
    // of them.
    return reader != nullptr && reader->sampleRate == p.rate && (int) reader->numChannels == p.channels &&
           (int) reader->bitsPerSample == bitsPerSample && ! reader->usesFloatingPointData &&
           reader->lengthInSamples == getLengthInSamples (kind);
}

bool BuiltInImpulse::isUsableCacheFile (const juce::File& file, int kind)
{
    // The header checks come first, so the whole file is read for its checksum only when its
    // format fits.
    if (! hasCacheFormat (file, kind))
        return false;

    // A cache written before checksums were kept has none and is made again.
    const auto checksumFile = checksumFileFor (file);
    // The size test turns away an empty checksum file, which would otherwise equal the empty text
    // that checksumOfFile gives for an unreadable file.
    return checksumFile.existsAsFile() && checksumFile.getSize() == 16 &&
           checksumFile.loadFileAsString() == checksumOfFile (file);
}

juce::String BuiltInImpulse::findOrCreateImpulseFile (int kind, juce::int64 seed, const juce::File& folder,
                                                      juce::File& result)
{
    result = juce::File();
    Parameters p;
    if (! getParameters (kind, p))
        return "Unknown built-in impulse kind " + juce::String (kind);

    const auto file = folder.getChildFile (getCacheFileName (kind, seed));
    if (file.getParentDirectory() != folder)
        return "The impulse file " + file.getFullPathName() + " lies outside its folder";

    // Set before the steps that can still fail, so result may name a file that is not there;
    // callers must go by the returned text.
    result = file;
    if (isUsableCacheFile (file, kind))
        return {};

    if (! folder.createDirectory().wasOk())
        return "Could not create the folder " + folder.getFullPathName();

    // Also reached when a file exists but was refused, which is then replaced.
    return createImpulseFile (kind, seed, p.channels, p.rate, p.preDelay, p.attack, p.hold, p.release, p.holdDecay,
                              file);
}
