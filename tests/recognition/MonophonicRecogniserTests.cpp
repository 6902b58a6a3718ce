#include "recognition/AnalysisFrame.h"
#include "recognition/CandidateScoring.h"
#include "recognition/FrameDecision.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "recognition/SpectrumSizes.h"

#include "FrontEndTestSpectra.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using korvane::test::AllocationCounter;
using korvane::test::TestSignals;

constexpr int rate44 = 44100;
constexpr int hop44 = 256;
constexpr int onsetSamples = rate44 / 10;
constexpr int onsetFrame = onsetSamples / hop44; // the first frame that sees the onset

/** One recognised note: the analysed frames in which it started and ended (-1 while still sounding). */
struct NoteRun
{
    int pitch;
    int startFrame;
    int endFrame;
};

/** Feeds a signal in blocks and collects the started notes in order; also checks that no frame ever holds
    more than one note. */
std::vector<NoteRun> recognise (GuitarMonoRecognitionProcessor& recogniser, const std::vector<float>& signal,
                                int blockSize = hop44)
{
    AnalysisFrame frame;
    std::vector<NoteRun> runs;
    int frames = 0;
    for (size_t start = 0; start + (size_t) blockSize <= signal.size(); start += (size_t) blockSize)
    {
        if (! recogniser.process (signal.data() + start, blockSize, 0, 0, frame))
            continue;
        EXPECT_LE (frame.summary.notes.count(), 1);
        for (int pitch : frame.notes.endedPitches)
            for (auto& run : runs)
                if (run.pitch == pitch && run.endFrame < 0)
                    run.endFrame = frames;
        for (const auto& note : frame.notes.notes)
            if (note.frames == 1)
                runs.push_back ({note.pitch, frames, -1});
        ++frames;
    }
    return runs;
}

std::vector<NoteRun> recognise (const std::vector<float>& signal, int sampleRate = rate44)
{
    GuitarMonoRecognitionProcessor recogniser (10, sampleRate);
    return recognise (recogniser, signal);
}

std::vector<int> pitchesOf (const std::vector<NoteRun>& runs)
{
    std::vector<int> pitches;
    for (const auto& run : runs)
        pitches.push_back (run.pitch);
    return pitches;
}

/** A tenth of a second of silence, then each note plucked in turn for `seconds`. */
std::vector<float> plucked (const std::vector<int>& notes, double seconds, int sampleRate = rate44)
{
    auto signal = TestSignals::silence (sampleRate / 10);
    for (int note : notes)
        TestSignals::append (
            signal, TestSignals::pluck (TestSignals::midiToHz (note), sampleRate, (int) (seconds * sampleRate)));
    return signal;
}

TEST (MonophonicRecogniser, PluckedA2GivesA2)
{
    const auto runs = recognise (plucked ({45}, 0.5));
    ASSERT_EQ (pitchesOf (runs), std::vector<int> ({45}));
    EXPECT_GE (runs[0].startFrame, onsetFrame);
    EXPECT_LE (runs[0].startFrame, onsetFrame + 10);
}

TEST (MonophonicRecogniser, MelodyGivesItsNotesInOrder)
{
    const std::vector<int> melody = {45, 52, 57, 60, 64, 59};
    EXPECT_EQ (pitchesOf (recognise (plucked (melody, 0.3))), melody);
}
} // namespace
