#pragma once

#include "engine/audio/OfflineAudioDevice.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The options with which the program runs without a display or a sound card: a recording in place of
    the guitar, a file for what it plays, a picture of the window and a quit when the recording ends.

    Any of the file options runs the program on the offline audio device; without them it uses the
    saved device. Words it does not know are left alone (JUCE and the desktop may add their own).

    @code
    auto options = RunOptions::parse (args);
    if (options.error.isNotEmpty()) { std::cerr << options.error; quit(); }
    @endcode
*/
struct RunOptions
{
    /** The recording played as the guitar; none for silence. */
    juce::File audioIn;
    /** Where what the program plays is written; none for nowhere. */
    juce::File audioOut;
    /** Where the window's picture is written when the input ends; none for no picture. */
    juce::File screenshot;
    /** Quit when the input has been played. */
    bool quitAfterInput = false;
    /** Print every recognised note-on on standard output. */
    bool printNotes = false;
    /** How long the program plays on after the input (so that the last notes sound and reach the
        window); the output file holds the input's length and exactly this much more. */
    static constexpr int tailMs = 1000;
    /** The input's sample rate, which the offline device then runs at. */
    double inputSampleRate = 44100.0;
    /** Why the command line cannot be used, empty when it can. */
    juce::String error;

    /** Reads the options from the arguments (without the program path), checking that the files can
        be read and written. */
    static RunOptions parse (const juce::StringArray& args);

    /** True when an option asks for the offline device. */
    bool usesOfflineDevice() const;
    /** What the offline device reads and writes: the input once, at real-time pace. */
    OfflineDeviceSettings getOfflineDeviceSettings() const;
    /** A device state choosing the offline device at the input's rate. */
    std::unique_ptr<juce::XmlElement> createOfflineDeviceState() const;

    /** The lines that describe the options, for an error message. */
    static const char* getUsage();
};
