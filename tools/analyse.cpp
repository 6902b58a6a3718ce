// Measures the recogniser on a recording: reads a mono or stereo WAV file, feeds it block by block to the
// polyphonic recogniser (or, with --mono, the monophonic one) as the player does, turns each analysed frame into MIDI
// with the velocity settings of the patch the program starts with ("Test Piano"), so its velocities are the ones the
// program plays, and prints one line per note: onset_ms,offset_ms,pitch,velocity. Times are audio
// time at the end of the block whose frame started or ended the note. Notes still sounding at the end end with the
// file.
//
//   analyse [--mono] [--block N] [--midi FILE] recording.wav
//
// Bad input gives a one-line error on stderr and exit status 2.

#include "app/controller/PatchFiles.h"
#include "app/controller/PatchParameterStore.h"
#include "engine/audio/WavFileOpener.h"
#include "engine/midi/FrameToMidi.h"
#include "recognition/recognisers/GuitarMonoRecognitionProcessor.h"
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/records/AnalysisFrame.h"
#include "recognition/spectrum/SpectrumSizes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int exitBadInput = 2;
constexpr int maxBlockSize = 2047; // the player analyses no longer blocks

struct Options
{
    int blockSize = 256;
    bool mono = false;
    juce::String midiPath;
    juce::String wavPath;
};

struct Note
{
    double onsetMs;
    double offsetMs;
    int pitch;
    int velocity;
};

int fail (const juce::String& message)
{
    std::fprintf (stderr, "analyse: %s\n", message.toRawUTF8());
    return exitBadInput;
}

/** Reads the command line; an empty text means success. */
juce::String parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--block" && i + 1 < argc)
        {
            const juce::String value (argv[++i]);
            options.blockSize = value.getIntValue();
            if (! value.containsOnly ("0123456789") || options.blockSize < 1 || options.blockSize > maxBlockSize)
                return "--block needs a size from 1 to " + juce::String (maxBlockSize) + ", not \"" + value + "\"";
        }
        else if (arg == "--midi" && i + 1 < argc)
            options.midiPath = argv[++i];
        else if (arg == "--mono")
            options.mono = true;
        else if (arg.startsWith ("--") || options.wavPath.isNotEmpty())
            return "usage: analyse [--mono] [--block N] [--midi FILE] recording.wav";
        else
            options.wavPath = arg;
    }
    if (options.wavPath.isEmpty())
        return "usage: analyse [--mono] [--block N] [--midi FILE] recording.wav";
    return {};
}

/** The velocity settings of the built-in patch the program starts with, read as the controller reads a
    patch: its own values, and the parameters' defaults for what it leaves out. */
VelocitySettings startPatchVelocity()
{
    const PatchFiles files ([] { return juce::File(); }); // the built-in patch needs no folder
    const auto xml = files.read (PatchFiles::testPianoName);
    auto patch = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    const PatchParameterStore store (patch, [] { return nullptr; });
    return {store.getFloat (velocityGainKey), store.getFloat (velocityToneKey), store.getInt (velocityCurveKey)};
}

/** Runs the recogniser over the whole file and collects the notes in onset order. */
std::vector<Note> analyseRecording (juce::AudioFormatReader& reader, int blockSize, bool monophonic)
{
    const int rate = (int) reader.sampleRate;
    // The player passes 10 as the instrument to the monophonic recogniser.
    RecognitionProcessor::Ptr recogniser;
    if (monophonic)
        recogniser = new GuitarMonoRecognitionProcessor (10, rate);
    else
        recogniser = new GuitarRecognitionProcessor7 (Tuning(), rate);
    AnalysisFrame frame;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block ((int) juce::jmin (2u, reader.numChannels), blockSize);
    std::vector<float> mono ((size_t) blockSize);
    std::vector<Note> notes;
    std::map<int, size_t> sounding; // pitch -> index in notes
    const auto velocity = startPatchVelocity();

    const juce::int64 length = reader.lengthInSamples;
    for (juce::int64 start = 0; start < length; start += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, length - start);
        reader.read (&block, 0, n, start, true, block.getNumChannels() > 1);
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = block.getNumChannels() > 1 ? (block.getSample (0, i) + block.getSample (1, i)) * 0.5f
                                                          : block.getSample (0, i);

        if (! recogniser->process (mono.data(), n, 0, 0, frame))
            continue;

        midi.clear();
        frameToMidi (frame, midi, TuningRecord (Tuning(), 0), velocity, 1);
        const double timeMs = (double) (start + n) * 1000.0 / rate;
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOff() || (message.isNoteOn() && message.getVelocity() == 0))
            {
                if (auto it = sounding.find (message.getNoteNumber()); it != sounding.end())
                {
                    notes[it->second].offsetMs = timeMs;
                    sounding.erase (it);
                }
            }
            else if (message.isNoteOn())
            {
                sounding[message.getNoteNumber()] = notes.size();
                notes.push_back ({timeMs, -1.0, message.getNoteNumber(), (int) message.getVelocity()});
            }
        }
    }

    const double endMs = (double) length * 1000.0 / rate;
    for (auto& note : notes)
        if (note.offsetMs < 0.0)
            note.offsetMs = endMs;
    return notes;
}

/** Writes the notes as a one-track standard MIDI file with 1000 ticks per second; an empty text means success. */
juce::String writeMidiFile (const std::vector<Note>& notes, const juce::File& target)
{
    juce::MidiMessageSequence track;
    for (const auto& note : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note.pitch, (juce::uint8) note.velocity), note.onsetMs);
        track.addEvent (juce::MidiMessage::noteOff (1, note.pitch), note.offsetMs);
    }
    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setSmpteTimeFormat (25, 40);
    file.addTrack (track);

    // Written beside the target and renamed over it, so a failed write leaves any old file alone.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk() || ! file.writeTo (stream) || ! stream.getStatus().wasOk())
            return "cannot write " + target.getFullPathName();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write " + target.getFullPathName();
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (const auto error = parseOptions (argc, argv, options); error.isNotEmpty())
        return fail (error);

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile (options.wavPath);
    if (! input.existsAsFile())
        return fail ("no such file: " + options.wavPath);

    juce::String problem;
    const auto reader = WavFileOpener::open (input, problem);
    if (reader == nullptr)
        return fail (options.wavPath + ": " + problem);
    if (reader->lengthInSamples < 1)
        return fail (options.wavPath + ": the file holds no samples");
    if (! SpectrumSizes::forSampleRate (reader->sampleRate, 6).has_value())
        return fail ("unsupported sample rate " + juce::String (reader->sampleRate) + " Hz in " + options.wavPath +
                     " (44.1, 48, 88.2, 96, 176.4 or 192 kHz)");

    const auto notes = analyseRecording (*reader, options.blockSize, options.mono);
    for (const auto& note : notes)
        std::printf ("%.1f,%.1f,%d,%d\n", note.onsetMs, note.offsetMs, note.pitch, note.velocity);

    if (options.midiPath.isNotEmpty())
        if (const auto error =
                writeMidiFile (notes, juce::File::getCurrentWorkingDirectory().getChildFile (options.midiPath));
            error.isNotEmpty())
            return fail (error);
    return 0;
}
