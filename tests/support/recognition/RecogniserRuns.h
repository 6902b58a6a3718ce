#pragma once

#include "recognition/recognisers/RecognitionProcessor.h"
#include "recognition/records/AnalysisFrame.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <set>
#include <vector>

namespace recogniser_test
{

/** One recognised note: the analysed frames in which it started and ended (-1 while still sounding). */
struct NoteRun
{
    int pitch;
    int startFrame;
    int endFrame;
};

/** What a recogniser made of a signal: the notes in the order they started, the number of analysed frames and
    the most notes any frame's final set held. */
struct Recognition
{
    std::vector<NoteRun> notes;
    int frames = 0;
    int mostNotesInAFrame = 0;

    std::set<int> pitches() const
    {
        std::set<int> result;
        for (const auto& n : notes)
            result.insert (n.pitch);
        return result;
    }

    std::vector<int> pitchesInOrder() const
    {
        std::vector<int> result;
        for (const auto& n : notes)
            result.push_back (n.pitch);
        return result;
    }
};

/** Feeds a signal to a recogniser in blocks, as the player does, and follows the notes of the final tracker. */
inline Recognition recognise (RecognitionProcessor& recogniser, const std::vector<float>& signal, int blockSize = 256)
{
    AnalysisFrame frame;
    Recognition result;
    for (size_t start = 0; start + (size_t) blockSize <= signal.size(); start += (size_t) blockSize)
    {
        if (! recogniser.process (signal.data() + start, blockSize, 0, 0, frame))
            continue;
        result.mostNotesInAFrame = std::max (result.mostNotesInAFrame, frame.summary.notes.count());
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

/** The allocations made while a recogniser analyses a signal in hop-sized blocks after one warm-up block, the
    notes that started meanwhile, and whether no note sounds at the end. */
struct CountedRun
{
    std::size_t allocations = 0;
    int notesStarted = 0;
    bool endsSilent = false;
};

inline CountedRun countAllocations (RecognitionProcessor& recogniser, const std::vector<float>& signal, int hop)
{
    AnalysisFrame frame;
    recogniser.process (signal.data(), hop, 0, 0, frame);

    CountedRun run;
    korvane::test::AllocationCounter counter;
    for (size_t start = (size_t) hop; start + (size_t) hop <= signal.size(); start += (size_t) hop)
    {
        recogniser.process (signal.data() + start, hop, 0, 0, frame);
        for (const auto& note : frame.notes.notes)
            run.notesStarted += note.frames == 1 ? 1 : 0;
    }
    run.allocations = counter.getCount();
    run.endsSilent = frame.notes.notes.empty();
    return run;
}

} // namespace recogniser_test
