/*
 * Turns the command line into a RunOptions value, and that value into the set-up of the offline
 * device. parse() reads all the words first and then checks the files, stopping at the first
 * problem with its text in error, so error has to be looked at before the other fields are used.
 * The settings and the saved device state take the same rate and block size, and must go on
 * agreeing.
 */
#include "app/shell/RunOptions.h"

#include "engine/audio/OfflineAudioDevice.h"
#include "engine/audio/WavFileOpener.h"

namespace
{
// Samples in a block: about 5.8 ms at 44100 Hz.
constexpr int offlineBlockSize = 256;

/** The offline device's rates: a recording at another rate would play at the wrong pitch. */
bool isOfflineRate (double rate)
{
    // The rate must equal a listed one exactly; nothing is rounded to the nearest.
    return OfflineAudioIODevice::getOfflineSampleRates().contains (rate);
}

/** An empty text when a new file can be written at path. */
juce::String checkWritable (const juce::File& file, const juce::String& option)
{
    // Looks only at the path: the check neither creates nor changes a file, and one that already
    // exists passes.
    if (file.isDirectory())
        return option + ": " + file.getFullPathName() + " is a folder";
    if (! file.getParentDirectory().isDirectory())
        return option + ": the folder " + file.getParentDirectory().getFullPathName() + " does not exist";
    return {};
}
} // namespace

const char* RunOptions::getUsage()
{
    return "Options: --audio-in FILE.wav (the guitar), --audio-out FILE.wav (what it plays), "
           "--screenshot FILE.png (the window when the input ends), --quit-after-input, --print-notes";
}

RunOptions RunOptions::parse (const juce::StringArray& args)
{
    RunOptions options;
    // Returns a copy of the options read so far with the error set, so a failed result may be
    // partly filled in.
    const auto fail = [&options] (const juce::String& text)
    {
        options.error = text;
        return options;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& word = args[i];
        if (word == "--quit-after-input")
            options.quitAfterInput = true;
        else if (word == "--print-notes")
            options.printNotes = true;
        else if (word == "--audio-in" || word == "--audio-out" || word == "--screenshot")
        {
            // The name is consumed together with its option, so it is not read as an option
            // itself. An option given twice keeps the later name.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return fail (word + " needs a file name");
            // Relative names are taken from the folder the program was started in.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            (word == "--audio-in"    ? options.audioIn
             : word == "--audio-out" ? options.audioOut
                                     : options.screenshot) = file;
        }
    }

    // A default-made File stands for an option that was not given, here and in the checks below.
    if (options.audioIn != juce::File())
    {
        if (! options.audioIn.existsAsFile())
            return fail ("--audio-in: " + options.audioIn.getFullPathName() + " does not exist");
        // Through the checked opener, as the offline device reads it: a file it refuses ends the run here.
        juce::String problem;
        // Opened for this check and for its rate only; the reader is closed again at the end of
        // the block.
        const auto reader = WavFileOpener::openAudioFile (options.audioIn, problem);
        if (reader == nullptr)
            return fail ("--audio-in: " + options.audioIn.getFullPathName() + " cannot be read: " + problem);
        if (! isOfflineRate (reader->sampleRate))
            return fail ("--audio-in: the sample rate " + juce::String (reader->sampleRate) +
                         " Hz is not one of 44100, 48000, 88200, 96000, 176400 and 192000 Hz");
        options.inputSampleRate = reader->sampleRate;
    }

    for (const auto& [file, option] :
         {std::pair<juce::File, const char*>{options.audioOut, "--audio-out"}, {options.screenshot, "--screenshot"}})
        if (file != juce::File())
            if (auto problem = checkWritable (file, option); problem.isNotEmpty())
                return fail (problem);

    // Both names were made absolute above, so in the folder /tmp the names a.wav and /tmp/a.wav
    // compare equal.
    if (options.audioIn != juce::File() && options.audioIn == options.audioOut)
        return fail ("--audio-out would overwrite the input " + options.audioIn.getFullPathName());

    return options;
}

bool RunOptions::usesOfflineDevice() const
{
    // printNotes is left out, since it works with whichever device is in use and does not choose
    // one.
    return audioIn != juce::File() || audioOut != juce::File() || screenshot != juce::File() || quitAfterInput;
}

OfflineDeviceSettings RunOptions::getOfflineDeviceSettings() const
{
    OfflineDeviceSettings settings;
    settings.inputFile = audioIn;
    settings.outputFile = audioOut;
    // One pass only: OfflineRun waits for the input to finish.
    settings.loopInput = false;
    settings.paced = true;
    settings.defaultSampleRate = inputSampleRate;
    settings.defaultBufferSize = offlineBlockSize;
    // The tail that OfflineRun waits for after the input: 1000 ms is 48000 samples at 48000 Hz.
    settings.tailMsAfterInput = tailMs;
    return settings;
}

std::unique_ptr<juce::XmlElement> RunOptions::createOfflineDeviceState() const
{
    // The form in which JUCE's device manager saves a set-up.
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    // The attribute names are those the device manager looks for, so they must keep this spelling.
    // The type's name also serves as the name of its input and output device.
    xml->setAttribute ("deviceType", OfflineAudioIODeviceType::typeName);
    xml->setAttribute ("audioOutputDeviceName", OfflineAudioIODeviceType::typeName);
    xml->setAttribute ("audioInputDeviceName", OfflineAudioIODeviceType::typeName);
    xml->setAttribute ("audioDeviceRate", inputSampleRate);
    xml->setAttribute ("audioDeviceBufferSize", offlineBlockSize);
    return xml;
}
