/*
 * Feeds synthesised plucks, chords and silence through GuitarRecognitionProcessor7 and checks
 * which notes come out, and when. Tests about pitch and timing go through recognise, which
 * condenses a whole signal into note runs with start and end frames. Tests about a single frame's
 * contents call process themselves, block by block and in sample order, and read the AnalysisFrame
 * it fills. The recogniser carries history from one call to the next, so no test shares an
 * instance with another.
 */
#include "recognition/recognisers/GuitarRecognitionProcessor7.h"
#include "recognition/records/AnalysisFrame.h"

#include "support/TestSignals.h"
#include "support/recognition/RecogniserRuns.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using korvane::test::TestSignals;

using recogniser_test::recognise;
using recogniser_test::Recognition;

constexpr int rate44 = 44100;
constexpr int hop44 = 256;
constexpr int onsetSamples = rate44 / 10;
// 4410 / 256 rounds down to 17. Counting from 0, frame 17 covers samples 4352 to 4607 and so
// contains the onset at 4410.
constexpr int onsetFrame = onsetSamples / hop44; // the first frame that sees the onset

// Builds a new recogniser for each signal, so loops over several notes or chords start without
// history. It overloads the imported recognise, which takes a recogniser the caller has already
// set up.
Recognition recognise (const std::vector<float>& signal, int sampleRate = rate44)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), sampleRate);
    return recognise (recogniser, signal);
}

/** A tenth of a second of silence, then the notes plucked together for `seconds`. */
std::vector<float> plucked (const std::vector<int>& notes, double seconds, int sampleRate = rate44)
{
    // The lead-in scales with the sample rate, but onsetSamples and onsetFrame are worked out for
    // 44100 Hz, so frame bounds based on them hold only at that rate.
    auto signal = TestSignals::silence (sampleRate / 10);
    TestSignals::append (signal, TestSignals::chord (notes, sampleRate, (int) (seconds * sampleRate), 0.6f));
    return signal;
}

TEST (PolyphonicRecogniser, SilenceGivesNoNotes)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    const auto silence = TestSignals::silence (rate44 / 4);
    AnalysisFrame frame;
    int frames = 0;
    // Only whole hops are pushed: 11025 samples give 43 frames, and the last 17 samples are left
    // out. The count after the loop shows that the checks inside it really ran.
    for (size_t start = 0; start + hop44 <= silence.size(); start += hop44)
    {
        ASSERT_TRUE (recogniser.process (silence.data() + start, hop44, 0, 0, frame));
        EXPECT_TRUE (frame.summary.notes.isEmpty());
        EXPECT_TRUE (frame.rawSummary.notes.isEmpty());
        EXPECT_FALSE (frame.summary.changed);
        EXPECT_EQ (frame.summary.rmsLevel, 0.0f);
        EXPECT_TRUE (frame.notes.notes.empty());
        EXPECT_EQ (recogniser.getDetectionLevel(), 0.0f);
        ++frames;
    }
    EXPECT_EQ (frames, (int) silence.size() / hop44);
}

TEST (PolyphonicRecogniser, PluckedToneGivesThatNoteWithinAFewFrames)
{
    for (int note : {45, 64, 81}) // A2, E4 and A5
    {
        SCOPED_TRACE (note);
        const auto result = recognise (plucked ({note}, 0.4));
        // Comparing the whole set rejects extra pitches as well as a missing one. It is an ASSERT
        // because the next lines index notes[0].
        ASSERT_EQ (result.pitches(), std::set<int> ({note})); // no octave or other neighbour
        EXPECT_GE (result.notes[0].startFrame, onsetFrame);
        // Eight hops of 256 samples are about 46 ms at 44100 Hz.
        EXPECT_LE (result.notes[0].startFrame, onsetFrame + 8);
    }
}

TEST (PolyphonicRecogniser, ChordsGiveTheirNotes)
{
    const std::vector<std::vector<int>> chords = {{48, 52, 55}, {40, 47, 52, 56, 59, 64}};
    for (const auto& chord : chords)
    {
        SCOPED_TRACE (chord.size());
        const auto result = recognise (plucked (chord, 0.4));
        // Pitches are compared as a set, so neither the order in which the chord's notes are found
        // nor a note found twice matters here.
        EXPECT_EQ (result.pitches(), std::set<int> (chord.begin(), chord.end()));
        for (const auto& run : result.notes)
            EXPECT_LE (run.startFrame, onsetFrame + 12) << run.pitch;
    }
}

TEST (PolyphonicRecogniser, NoteThatStopsEnds)
{
    auto signal = plucked ({57}, 0.3);
    // Must be taken before the silence is appended, while the size still marks the end of the
    // note: 4410 + 13230 = 17640 samples, which falls in frame 68.
    const int stopFrame = (int) signal.size() / hop44;
    TestSignals::append (signal, TestSignals::silence (rate44 / 5));

    const auto result = recognise (signal);
    ASSERT_EQ (result.notes.size(), 1u);
    EXPECT_EQ (result.notes[0].pitch, 57);
    EXPECT_GE (result.notes[0].endFrame, stopFrame - 2);
    EXPECT_LE (result.notes[0].endFrame, stopFrame + 10);
}

TEST (PolyphonicRecogniser, RecognisesAtTheOtherRateFamiliesToo)
{
    for (int rate : {48000, 96000})
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (recognise (plucked ({52}, 0.3, rate), rate).pitches(), std::set<int> ({52}));
    }
}

TEST (PolyphonicRecogniser, RawTrackerFollowsTheDecoderWithoutMeasuring)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    const auto signal = plucked ({50}, 0.2);
    AnalysisFrame frame;
    // The signal ends while the note is still sounding, so the frame left after the last call
    // holds an active note to inspect.
    for (size_t start = 0; start + hop44 <= signal.size(); start += hop44)
        recogniser.process (signal.data() + start, hop44, 0, 0, frame);

    ASSERT_EQ (frame.rawNotes.notes.size(), 1u);
    EXPECT_EQ (frame.rawNotes.notes[0].pitch, 50);
    // The raw results carry the pitch alone: level and harmonic frequency stay at zero, while the
    // measured results below have both filled in.
    EXPECT_EQ (frame.rawSummary.rmsLevel, 0.0f);
    EXPECT_EQ (frame.rawNotes.notes[0].harmonics[0].frequencyHz, 0.0);

    ASSERT_EQ (frame.notes.notes.size(), 1u);
    const auto& note = frame.notes.notes[0];
    EXPECT_NEAR (note.newestPitch(), 50.0f, 0.2f);
    EXPECT_GT (note.newestLoudness(), 0.0f);
    EXPECT_GT (frame.summary.rmsLevel, 0.0f);
    // The bin table's second index is the harmonic number, which starts at 1, while the harmonics
    // array starts at 0. Entry 0 therefore pairs with column 1.
    EXPECT_EQ (note.harmonics[0].bin, recogniser.getAnalysis().harmonicBins[50][1]);
    EXPECT_GT (recogniser.getDetectionLevel(), 0.0f);
}

TEST (PolyphonicRecogniser, HighNoiseGateHidesAQuietNote)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    // Far above the default gate of 0.15, so the pluck stays below it and no run is started.
    recogniser.setNoiseGate (50.0f);
    EXPECT_TRUE (recognise (recogniser, plucked ({52}, 0.3)).notes.empty());
}

TEST (PolyphonicRecogniser, FramesFollowTheSamplesPushed)
{
    struct Case
    {
        int blockSize;
        int callsPerFrame;
        double periodMs;
    };
    // A 128-sample block needs two calls to fill a 256-sample hop, so frames appear on calls 2, 4,
    // 6 and 8. A 384-sample block gives one frame per call, and that frame reports the longer
    // period of 384 / 44.1 = 8.707 ms.
    for (const Case c : {Case{256, 1, 256 / 44.1}, Case{128, 2, 256 / 44.1}, Case{384, 1, 384 / 44.1}})
    {
        SCOPED_TRACE (c.blockSize);
        GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
        const auto signal = TestSignals::pluck (200.0, rate44, c.blockSize * 8);
        AnalysisFrame frame;
        for (int call = 1; call <= 8; ++call)
        {
            const bool made = recogniser.process (signal.data() + (call - 1) * c.blockSize, c.blockSize, 0, 0, frame);
            EXPECT_EQ (made, call % c.callsPerFrame == 0) << call;
            if (made)
            {
                EXPECT_NEAR (frame.summary.framePeriodMs, c.periodMs, 0.001);
            }
        }
        // The recogniser's own period stays at the nominal 256 / 44.1 ms whatever the block size;
        // only the frame's period follows the samples pushed.
        EXPECT_NEAR (recogniser.getFramePeriodMs(), 5.805f, 0.001f);
    }
}

TEST (PolyphonicRecogniser, ShortWindowOptionRebuildsTheSpectraAndClearsTheHistory)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    EXPECT_EQ (recogniser.getMainSpectrum()->getStft().getWindowLength(), 2048);
    // Puts something in the history first; without it the zero checks after the option change
    // would pass trivially.
    recognise (recogniser, plucked ({45}, 0.1));
    EXPECT_GT (recogniser.getHistory().rawSumRing.get (45, 0), 0.0f);

    recogniser.setWindowOption (1);
    EXPECT_EQ (recogniser.getMainSpectrum()->getStft().getWindowLength(), 1024);
    for (int t = 0; t < 20; ++t)
        EXPECT_EQ (recogniser.getHistory().rawSumRing.get (45, t), 0.0f);
}

TEST (PolyphonicRecogniser, UnsupportedRateMakesNoFrames)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), 22050);
    EXPECT_EQ (recogniser.getFramePeriodMs(), 0.0f);
    EXPECT_EQ (recogniser.getMainSpectrum(), nullptr);
    const auto signal = TestSignals::pluck (110.0, 22050, 22050);
    AnalysisFrame frame;
    // One second of signal gives 86 calls, and every one must report that no frame was made.
    for (size_t start = 0; start + 256 <= signal.size(); start += 256)
        ASSERT_FALSE (recogniser.process (signal.data() + start, 256, 0, 0, frame));
    EXPECT_TRUE (frame.summary.notes.isEmpty());
}

TEST (PolyphonicRecogniser, DefaultsAndStoredValues)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    EXPECT_EQ (recogniser.getNoiseGate(), 0.15f);
    EXPECT_EQ (recogniser.getMode(), 1);
    EXPECT_EQ (recogniser.getWindowOption(), 6);
    EXPECT_EQ (recogniser.getBaseRate(), 44100);
    EXPECT_EQ (recogniser.getAuxValue(), 3);
    EXPECT_TRUE (recogniser.getAuxFlag());
    EXPECT_EQ (recogniser.getLevel(), 0.0f);
    EXPECT_EQ (recogniser.reservedB(), 0);
    // The expected values are flat at 0.7 up to note 40, rise in a straight line and stay at 1.0
    // from note 87. Note 69 is 29 steps into the 47-step rise, so 0.7 + 0.3 * 29 / 47 is about
    // 0.885.
    for (const auto& [note, threshold] : std::vector<std::pair<int, float>>{
             {28, 0.7f}, {40, 0.7f}, {69, 0.7f + 0.3f * 29.0f / 47.0f}, {87, 1.0f}, {127, 1.0f}})
        EXPECT_FLOAT_EQ (recogniser.getNoteThreshold (note), threshold) << note;

    recogniser.setNoteThreshold (60, 0.2f);
    recogniser.setNoteThreshold (200, 0.2f); // out of range: ignored
    EXPECT_EQ (recogniser.getNoteThreshold (60), 0.2f);

    recogniser.setMode (1); // unchanged: keeps the spectra
    const auto* spectrum = recogniser.getMainSpectrum();
    recogniser.setMode (2);
    EXPECT_NE (recogniser.getMainSpectrum(), spectrum);
    EXPECT_EQ (recogniser.getMode(), 2);
}

TEST (PolyphonicRecogniser, ProcessAllocatesNothingAfterWarmUp)
{
    GuitarRecognitionProcessor7 recogniser (Tuning(), rate44);
    auto signal = plucked ({40, 47, 52, 56, 59, 64}, 0.3);
    // The trailing silence lets the six notes end, so the code that ends notes is covered by the
    // allocation count too.
    TestSignals::append (signal, TestSignals::silence (rate44 / 10));
    const auto run = recogniser_test::countAllocations (recogniser, signal, hop44);
    EXPECT_EQ (run.allocations, 0u);
    EXPECT_EQ (run.notesStarted, 6); // the counted stretch started and ended notes
    EXPECT_TRUE (run.endsSilent);
}
} // namespace
