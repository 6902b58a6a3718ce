#pragma once

#include "engine/plugins/effects/convolution/FloatBuffer.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The steps that turn an impulse-response file into the samples a convolver is built from.

    They run when a ConvolverProcessor is prepared, on the control side: reading one channel,
    resampling it to the device rate, lengthening the channels to one length, the loudness-normalising
    gain and the optional envelope.
*/
struct ImpulseResponseLoading
{
    /** The longest impulse file accepted, in seconds at the file's own rate. */
    static constexpr double maximumSeconds = 10.0;

    /** Whatever rate a file claims, it holds no more samples than this many seconds at 768 kHz. */
    static constexpr double maximumSecondsAtHighestRate = 10.0 * 768000.0;

    /** The largest sum of absolute sample values accepted: far above any recorded impulse (10 s of
        full-scale samples at 768 kHz sum to under 1e7), and low enough that convolving loud input with it
        stays well inside the float range. */
    static constexpr double maximumAbsoluteSum = 1.0e20;

    /** Reads one channel of an audio file (any of JUCE's basic formats) and sets sampleRate to the
        file's rate. Returns null when the file is the empty file or lacks that channel, leaving error
        empty; returns null with an error text when the file is missing, unreadable, claims an
        impossible rate, is longer than maximumSeconds, holds a sample that is not a finite number or samples whose
        absolute sum exceeds maximumAbsoluteSum. */
    static FloatBuffer::Ptr readImpulseChannel (const juce::File& file, int channel, double& sampleRate,
                                                juce::String& error);

    /** Resamples a buffer from one rate to another; the result has ceil (length x toRate / fromRate)
        samples. Equal rates give back the same buffer; null stays null. */
    static FloatBuffer::Ptr resampleImpulse (const FloatBuffer::Ptr& buffer, double fromRate, double toRate);

    /** Lengthens every buffer that is shorter than the longest one with zeros. */
    static void padImpulsesToLongest (std::vector<FloatBuffer::Ptr>& buffers);

    /** The gain that keeps the energy of the loudest buffer at 1 at most: min (1, 1 / sqrt (energy))
        over the buffers; silent buffers do not count. */
    static float impulseNormalisationGain (const std::vector<FloatBuffer::Ptr>& buffers);

    /** Fades the start in over fadeInFraction of the samples with the curve (i / L)^fadeInExponent
        and shapes the rest with the fade-out curve of fadeOutShape; all zeros leave the samples as they are. */
    static void applyImpulseEnvelope (float* samples, int count, double fadeInFraction, double fadeInExponent,
                                      double fadeOutShape) noexcept;
};
