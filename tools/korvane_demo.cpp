// A short demonstration of note recognition: it makes a test signal of its own (an open E major chord
// plucked on six strings, let ring for half a second, then silence), feeds it to the polyphonic
// recogniser in 256-sample blocks as the player does, and prints each note as it starts and ends.

#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/records/AnalysisFrame.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace
{
constexpr int sampleRate = 44100;
constexpr int blockSize = 256;
constexpr double pi = 3.14159265358979323846;

/** A plucked string: 10 partials at 1/k, each decaying faster than the one below. */
void addPluck (std::vector<float>& signal, int midiNote, int start, int length, float amplitude)
{
    const double hz = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    for (int k = 1; k <= 10 && hz * k < sampleRate * 0.45; ++k)
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            const double attack = std::fmin (1.0, i / (0.002 * sampleRate));
            signal[(size_t) (start + i)] +=
                (float) (amplitude / k * attack * std::exp (-t * (1.0 + 0.3 * (k - 1)) / 1.5) *
                         std::sin (2.0 * pi * hz * k * t));
        }
}

const char* noteName (int midiNote)
{
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[midiNote % 12];
}
} // namespace

int main()
{
    try
    {
        const int onset = sampleRate / 10;
        std::vector<float> signal ((size_t) sampleRate, 0.0f);
        for (int note : {40, 47, 52, 56, 59, 64})
            addPluck (signal, note, onset, sampleRate / 2, 0.12f);

        GuitarRecognitionProcessor7::Ptr recogniser = new GuitarRecognitionProcessor7 (Tuning(), sampleRate);
        AnalysisFrame frame;
        std::printf ("E major chord plucked at %.0f ms, silent from %.0f ms (44.1 kHz):\n", onset * 1000.0 / sampleRate,
                     (onset + sampleRate / 2) * 1000.0 / sampleRate);
        for (int start = 0; start + blockSize <= (int) signal.size(); start += blockSize)
        {
            if (! recogniser->process (signal.data() + start, blockSize, 0, 0, frame))
                continue;
            const double ms = (start + blockSize) * 1000.0 / sampleRate;
            for (int pitch : frame.notes.endedPitches)
                std::printf ("%7.1f ms  end    %s%d (%d)\n", ms, noteName (pitch), pitch / 12 - 1, pitch);
            for (const auto& note : frame.notes.notes)
                if (note.frames == 1)
                    std::printf ("%7.1f ms  start  %s%d (%d) on string %d of 6 (1 = lowest)\n", ms,
                                 noteName (note.pitch), note.pitch / 12 - 1, note.pitch, note.string + 1);
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "korvane_demo: %s\n", e.what());
        return 1;
    }
}
