// The command-line options of a run without display or sound card: what they choose and why a command
// line is refused.
#include "app/shell/RunOptions.h"
#include "support/TemporaryFolder.h"
#include "support/TestSignals.h"
#include "support/engine/CraftedWav.h"
#include "support/engine/WavFiles.h"

#include <gtest/gtest.h>

namespace
{
using korvane::test::TemporaryFolder;
using korvane::test::TestSignals;

// Arguments that parse does not know, here -psn_0 and the bare word something, are passed over:
// they leave the error empty and do not disturb the options around them.
TEST (RunOptions, ChooseTheOfflineDeviceAtTheInputsRate)
{
    TemporaryFolder folder;
    const auto input = folder.getFile().getChildFile ("in.wav");
    // The input must exist before parse runs, as its own rate is what the device state is checked
    // for below. 4800 samples at 48000 Hz make a tenth of a second.
    korvane::test::writeWav (input, TestSignals::silence (4800), 48000.0);
    const auto output = folder.getFile().getChildFile ("out.wav");

    const auto options = RunOptions::parse ({"-psn_0", "--audio-in", input.getFullPathName(), "--audio-out",
                                             output.getFullPathName(), "--quit-after-input", "--print-notes"});
    EXPECT_EQ (options.error, juce::String());
    EXPECT_TRUE (options.usesOfflineDevice());
    EXPECT_TRUE (options.quitAfterInput);
    EXPECT_TRUE (options.printNotes);
    const auto settings = options.getOfflineDeviceSettings();
    EXPECT_EQ (settings.inputFile, input);
    EXPECT_EQ (settings.outputFile, output);
    // No argument asks for looping or for a change of pace, so these two are the defaults.
    EXPECT_FALSE (settings.loopInput);
    EXPECT_TRUE (settings.paced);
    const auto state = options.createOfflineDeviceState();
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "Offline");
    // No option names a rate: the 48000 comes from the WAV written above.
    EXPECT_EQ (state->getDoubleAttribute ("audioDeviceRate"), 48000.0);

    // Printing notes does not by itself choose the offline device; no audio file is named here.
    const auto plain = RunOptions::parse ({"--print-notes", "something"});
    EXPECT_EQ (plain.error, juce::String());
    EXPECT_FALSE (plain.usesOfflineDevice());
}

/** A WAV whose metadata chunk claims far more than the file holds, with a cue chunk's count of cue
    points at its greatest. */
juce::File writeLyingChunkWav (const juce::File& file, const char* id, juce::int64 claimed)
{
    return korvane::test::writeBytes (file, korvane::test::lyingChunkWav (id, claimed, 0x7fffffff));
}

// Each row is a command line of its own with one thing wrong. The files are made first, so that a
// row fails for its own reason and not because a file is missing.
TEST (RunOptions, RefuseWhatCannotBeReadOrWrittenWithTheReason)
{
    TemporaryFolder folder;
    const auto cueBomb = writeLyingChunkWav (folder.getFile().getChildFile ("cue.wav"), "cue ", 0x7fffffff);
    const auto lyingBext = writeLyingChunkWav (folder.getFile().getChildFile ("bext.wav"), "bext", 1000);
    const auto wav = folder.getFile().getChildFile ("in.wav");
    // A sound WAV file, so that its rate is the one thing left to refuse.
    korvane::test::writeWav (wav, TestSignals::silence (2205), 22050.0);
    const auto text = folder.getFile().getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    // The folder "gone" is never made, so the output's parent is what does not exist.
    const auto missingFolder = folder.getFile().getChildFile ("gone").getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        // A part of the expected message, since the full one may hold the temporary folder's path,
        // which differs from run to run. It must not be empty, because every string contains the
        // empty one.
        juce::String error;
    };
    for (const auto& c :
         {Case{{"--audio-in"}, "--audio-in needs a file name"},
          Case{{"--screenshot", ""}, "--screenshot needs a file name"},
          Case{{"--audio-in", "/no/such.wav"}, "--audio-in: /no/such.wav does not exist"},
          Case{{"--audio-in", text.getFullPathName()}, "notes.txt cannot be read: "},
          Case{{"--audio-in", cueBomb.getFullPathName()}, "cue.wav cannot be read: the \"cue \" chunk"},
          Case{{"--audio-in", lyingBext.getFullPathName()}, "bext.wav cannot be read: the \"bext\" chunk"},
          Case{{"--audio-in", wav.getFullPathName()}, "the sample rate 22050 Hz is not one of"},
          Case{{"--audio-out", missingFolder}, "does not exist"},
          Case{{"--screenshot", folder.getFile().getFullPathName()}, "is a folder"}})
    {
        const auto options = RunOptions::parse (c.args);
        // An accepted command line leaves the error empty, which contains none of the parts, so it
        // fails here as well.
        EXPECT_TRUE (options.error.contains (c.error)) << c.args.joinIntoString (" ") << ": " << options.error;
    }
}
} // namespace
