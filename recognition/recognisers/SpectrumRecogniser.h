#pragma once

#include "recognition/recognisers/NoteThresholdTable.h"
#include "recognition/recognisers/RecognitionProcessor.h"
#include "recognition/spectrum/GuitarSpectrumProcessor.h"
#include "recognition/spectrum/SpectrumPullState.h"

#include <atomic>

/** What the polyphonic and monophonic recognisers share: their settings (mode, window option, input gain,
    noise gate, note thresholds, the two auxiliary values), the main and wide spectrum processors of the
    current sample rate, and the frame period and detection level derived from them.

    A derived recogniser makes its spectra in reinitialise, which a change of mode or window option calls
    again (on the message thread, before the recogniser is handed to the audio thread).
*/
class SpectrumRecogniser : public RecognitionProcessor
{
public:
    ~SpectrumRecogniser() override = default;

    /** Makes the spectra for a sample rate and clears the histories the recogniser keeps. Message thread only. */
    virtual void reinitialise (int sampleRate) = 0;

    //==============================================================================
    float getFramePeriodMs() const noexcept override
    {
        return SpectrumPullState::framePeriodMs (mainSpectrum.get(), sampleRate);
    }
    void setMode (int newMode) override
    {
        if (newMode == mode)
            return;
        mode = newMode;
        reinitialise (sampleRate);
    }
    void setWindowOption (int option) override
    {
        windowOption = option;
        reinitialise (sampleRate);
    }
    void setNoiseGate (float gate) noexcept override { noiseGate.store (gate, std::memory_order_relaxed); }
    float getDetectionLevel() const noexcept override { return detectionLevel.load (std::memory_order_relaxed); }
    void setInputGain (float gain) noexcept override { inputGain = gain; }
    /** Notes outside 0..127 are ignored. */
    void setNoteThreshold (int note, float value) noexcept override { noteThreshold.set (note, value); }
    void setAuxFlag (bool flag) noexcept override { auxFlag = flag; }
    /** Stores a value (default 3) that recognition does not consult. */
    virtual void setAuxValue (int value) noexcept { auxValue = value; }

    //==============================================================================
    int getSampleRate() const noexcept { return sampleRate; }
    /** 44100 or 48000 for the rate family; 0 before the first supported rate. */
    int getBaseRate() const noexcept { return baseRate; }
    int getMode() const noexcept { return mode; }
    int getWindowOption() const noexcept { return windowOption; }
    float getInputGain() const noexcept { return inputGain; }
    float getNoiseGate() const noexcept { return noiseGate.load (std::memory_order_relaxed); }
    /** The stored value of a note 0..127; 0 for other notes. */
    float getNoteThreshold (int note) const noexcept { return noteThreshold.get (note); }
    bool getAuxFlag() const noexcept { return auxFlag; }
    int getAuxValue() const noexcept { return auxValue; }
    const GuitarSpectrumProcessor* getMainSpectrum() const noexcept { return mainSpectrum.get(); }
    const GuitarSpectrumProcessor* getWideSpectrum() const noexcept { return wideSpectrum.get(); }

protected:
    SpectrumRecogniser() = default;

    int sampleRate = 0;
    int baseRate = 0;
    GuitarSpectrumProcessor::Ptr mainSpectrum, wideSpectrum;
    float inputGain = 0.33f;
    std::atomic<float> noiseGate{0.15f};
    std::atomic<float> detectionLevel{0.0f};
    int windowOption = 6;
    int mode = 1;
    SpectrumPullState pullState;
    NoteThresholdTable noteThreshold;
    bool auxFlag = true;
    int auxValue = 3;
};
