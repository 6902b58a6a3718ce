#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

namespace korvane::test
{
/** The MIDI a busy guitarist sends a MIDI Machine, block by block: a six-note chord on channels 1 to 6
    every 50 ms, each note ended 40 ms after it started; the sustain pedal pressed with each chord and let
    go with its note-offs; a pitch bend on each of the six channels and the mod wheel (CC1) in every block.
    Each event sits at its own sample position in the block.

    @code
    BusyMidiStream stream (64);
    for (int i = 0; i < 1000; ++i)
        machine->processMidi (stream.next(), out, stream.getBlockMs());
    @endcode
*/
class BusyMidiStream
{
public:
    explicit BusyMidiStream (int samplesPerBlock, double rate = 44100.0)
        : blockSamples (samplesPerBlock)
        , sampleRate (rate)
    {
        block.ensureSize (4096);
    }

    float getBlockMs() const noexcept { return (float) (1000.0 * blockSamples / sampleRate); }

    /** The MIDI of the next block. */
    const juce::MidiBuffer& next()
    {
        block.clear();
        const auto first = blockIndex * (std::int64_t) blockSamples;
        const auto end = first + blockSamples;
        const auto chordSamples = (std::int64_t) std::llround (0.050 * sampleRate);
        const auto heldSamples = (std::int64_t) std::llround (0.040 * sampleRate);

        // The chord starts and ends that fall in this block.
        for (auto chord = first / chordSamples; chord * chordSamples < end; ++chord)
        {
            const auto startsAt = chord * chordSamples;
            const auto endsAt = startsAt + heldSamples;
            const auto& pitches = chords[chord % 2];
            if (startsAt >= first)
            {
                block.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), (int) (startsAt - first));
                for (int string = 0; string < 6; ++string)
                    block.addEvent (
                        juce::MidiMessage::noteOn (string + 1, pitches[string], (juce::uint8) (70 + 9 * string)),
                        (int) (startsAt - first));
            }
            if (endsAt >= first && endsAt < end)
            {
                for (int string = 0; string < 6; ++string)
                    block.addEvent (juce::MidiMessage::noteOff (string + 1, pitches[string]), (int) (endsAt - first));
                block.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), (int) (endsAt - first));
            }
        }

        // A slow vibrato on every string, and the mod wheel going round.
        for (int string = 0; string < 6; ++string)
        {
            const double phase = (double) first / sampleRate * 2.0 * juce::MathConstants<double>::pi * 5.0 + string;
            block.addEvent (
                juce::MidiMessage::pitchWheel (string + 1, 8192 + (int) std::lround (600.0 * std::sin (phase))),
                blockSamples / 2);
        }
        block.addEvent (juce::MidiMessage::controllerEvent (1, 1, (int) ((blockIndex * 3) % 128)), blockSamples - 1);

        ++blockIndex;
        return block;
    }

private:
    static constexpr int chords[2][6] = {{40, 45, 50, 55, 59, 64}, {43, 47, 50, 55, 59, 67}};

    int blockSamples;
    double sampleRate;
    std::int64_t blockIndex = 0;
    juce::MidiBuffer block;
};
} // namespace korvane::test
