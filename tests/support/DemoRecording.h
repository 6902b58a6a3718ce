#pragma once

#include "support/TestSignals.h"

#include <vector>

namespace korvane::test
{

/** A short guitar recording of our own, as `scripts/run` plays it to the program where there is no
    guitar: a second of silence (the program's start), four plucked strings one after another, an open
    E major chord, and a little silence for the last notes to end. */
struct DemoRecording
{
    static constexpr double sampleRate = 44100.0;

    /** The single notes, in the order they are plucked. */
    static std::vector<int> getSingleNotes() { return {40, 45, 50, 55}; }
    /** The chord's notes, lowest first. */
    static std::vector<int> getChordNotes() { return {40, 47, 52, 56, 59, 64}; }

    static std::vector<float> make()
    {
        const auto seconds = [] (double s) { return (int) (s * sampleRate); };
        auto signal = TestSignals::silence (seconds (1.0));
        for (int note : getSingleNotes())
            TestSignals::append (signal, TestSignals::pluck (TestSignals::midiToHz (note), sampleRate, seconds (0.7)));
        TestSignals::append (signal, TestSignals::chord (getChordNotes(), sampleRate, seconds (1.5)));
        TestSignals::append (signal, TestSignals::silence (seconds (0.5)));
        return signal;
    }
};

} // namespace korvane::test
