#include "recognition/AnalysisFrame.h"
#include "recognition/GuitarRecognitionProcessor7.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using korvane::test::TestSignals;

/** One recognised note: the frames (counted from the first analysed frame) in which it started and ended
    (-1 while still sounding at the end). */
struct NoteRun
{
    int pitch;
    int startFrame;
    int endFrame;
};

struct Recognition
{
    std::vector<NoteRun> notes;
    int frames = 0;
};

Recognition recognise (const std::vector<float>& signal, int sampleRate, int blockSize = 256)
{
    GuitarRecognitionProcessor7::Ptr recogniser = new GuitarRecognitionProcessor7 (Tuning(), sampleRate);
    AnalysisFrame frame;
    Recognition result;
    for (size_t start = 0; start + (size_t)blockSize <= signal.size(); start += (size_t)blockSize)
    {
        if (! recogniser->process (signal.data() + start, blockSize, 0, 0, frame))
            continue;
        for (int pitch : frame.notes.endedPitches)
            for (auto& run : result.notes)
                if (run.pitch == pitch && run.endFrame < 0)
                    run.endFrame = result.frames;
        for (const auto& note : frame.notes.notes)
            if (note.frames == 1)
                result.notes.push_back ({note.pitch, result.frames, -1});
        ++result.frames;
    }
    return result;
}

void print (const Recognition& r)
{
    for (const auto& n : r.notes)
        std::printf ("  pitch %d frames %d..%d\n", n.pitch, n.startFrame, n.endFrame);
}

TEST (PolyphonicRecogniser, Explore)
{
    const int rate = 44100;
    for (int note : {45, 64, 81})
    {
        auto signal = TestSignals::silence (rate / 10);
        TestSignals::append (signal, TestSignals::pluck (TestSignals::midiToHz (note), rate, rate));
        std::printf ("note %d\n", note);
        print (recognise (signal, rate));
    }
    auto chord = TestSignals::silence (rate / 10);
    TestSignals::append (chord, TestSignals::chord ({48, 52, 55}, rate, rate));
    std::printf ("chord C\n");
    print (recognise (chord, rate));
    chord = TestSignals::silence (rate / 10);
    TestSignals::append (chord, TestSignals::chord ({40, 47, 52, 56, 59, 64}, rate, rate));
    std::printf ("chord E\n");
    print (recognise (chord, rate));
}
} // namespace
