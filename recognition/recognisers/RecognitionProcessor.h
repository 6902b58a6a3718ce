#pragma once

#include <juce_core/juce_core.h>

struct AnalysisFrame;

/** A note recogniser: turns blocks of mono instrument samples into analysed frames.

    The player holds one through a reference-counted pointer and calls process for every audio block on the
    audio thread; when a frame was analysed the player turns it into MIDI. The player only ever calls the
    destructor, process, getFramePeriodMs, setNoiseGate and getDetectionLevel; setMode and setWindowOption
    rebuild the recogniser's spectra and are called only before the recogniser is handed to the audio thread.
    setNoiseGate may be called from the message thread while process runs, and getDetectionLevel read there.

    @code
    RecognitionProcessor::Ptr recogniser = new GuitarRecognitionProcessor7 (tuning, sampleRate);
    recogniser->setNoiseGate (0.15f);
    if (recogniser->process (mono, numSamples, 0, 0, frame))
        frameToMidi (frame, midi, tuning, velocity, 1);
    @endcode
*/
class RecognitionProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecognitionProcessor>;

    ~RecognitionProcessor() override = default;

    /** Pushes a block; true when a frame was analysed and out filled (its source is left alone). The two
        middle arguments are not used (the player passes 0, 0). */
    virtual bool process (const float* samples, int numSamples, int unusedA, int unusedB,
                          AnalysisFrame& out) noexcept = 0;

    /** The time of one hop in ms (5.8 at 44.1 kHz); 0 when the rate is not supported. */
    virtual float getFramePeriodMs() const noexcept = 0;

    virtual float getLevel() const noexcept { return 0.0f; }
    virtual float getNoteLevel (int /*note*/) const noexcept { return 0.0f; }

    /** Stores the mode (default 1); a changed value re-initialises for the current sample rate. */
    virtual void setMode (int mode) = 0;

    /** Stores the window option (default 6) and re-initialises; option 1 selects the short main window. */
    virtual void setWindowOption (int option) = 0;

    /** The noise gate (default 0.15); ten times it is the candidate threshold. */
    virtual void setNoiseGate (float gate) noexcept = 0;

    /** One tenth of the best candidate's score in the latest frame (0 for silence); not clamped, a meter
        clamps it to 0..1. */
    virtual float getDetectionLevel() const noexcept = 0;

    /** The input gain (default 0.33); samples enter the spectra multiplied by twice it. */
    virtual void setInputGain (float gain) noexcept = 0;

    /** Stores a per-note value (notes 0..127) that recognition does not consult. */
    virtual void setNoteThreshold (int note, float value) noexcept = 0;

    // Reserved: these three keep the interface's slot order for recognisers written against it. They
    // do nothing (reservedB returns 0) and nothing calls them.
    virtual void reservedA() noexcept {}
    virtual int reservedB() noexcept { return 0; }
    virtual void reservedC() noexcept {}

    /** Stores a flag (default true) that recognition does not consult. */
    virtual void setAuxFlag (bool flag) noexcept = 0;

    /** Feeds both spectrum processors; true when a hop's worth arrived and both frames (1024 bins each) were
        analysed, with the width of one bin of each in Hz. */
    virtual bool pullSpectrumFrames (const float* samples, int n, float* mainFrame, float* wideFrame, double& mainBinHz,
                                     double& wideBinHz) noexcept = 0;
};
