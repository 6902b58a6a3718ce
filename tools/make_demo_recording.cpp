// Writes the demo guitar recording (plucked notes and a chord of our own making) as a mono 32-bit WAV,
// for running the program where there is no guitar: make_demo_recording OUT.wav
#include "support/DemoRecording.h"
#include "support/engine/WavFiles.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_demo_recording OUT.wav\n");
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! file.getParentDirectory().isDirectory())
    {
        std::fprintf (stderr, "make_demo_recording: the folder %s does not exist\n",
                      file.getParentDirectory().getFullPathName().toRawUTF8());
        return 1;
    }

    using korvane::test::DemoRecording;
    korvane::test::writeWav (file, DemoRecording::make(), DemoRecording::sampleRate);
    if (! file.existsAsFile())
    {
        std::fprintf (stderr, "make_demo_recording: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
