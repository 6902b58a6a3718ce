#pragma once

#include <juce_graphics/juce_graphics.h>

/** The tuners' dial: a disc whose scale of note names turns with the measured pitch under a fixed
    pointer at the top, one semitone per 30 degrees, the pointer dark green within a tenth of a semitone.
    @code
    TunerDial::draw (g, TunerDial::polyStyle (getHeight()), 53, 53, 48, 40.05f); // E, 5 cents sharp
    @endcode
*/
struct TunerDial
{
    /** How a tuner draws its dial. */
    struct Style
    {
        /** Below 0 the colours stand as they are; otherwise the face, outline, hub and scale colours take
            this saturation. */
        float saturation = -1.0f;
        /** Draws the horizontal band through the centre, across a component of the given size. */
        bool drawBand = true;
        int componentWidth = 0;
        int componentHeight = 0;
    };

    static Style polyStyle (int componentWidth, int componentHeight) noexcept
    {
        return {-1.0f, true, componentWidth, componentHeight};
    }
    static Style monoStyle() noexcept { return {0.1f, false, 0, 0}; }

    /** The pitch brought into 0..12 the way the scale reads it (same note name and deviation); false for a
        pitch that is not finite, which draws nothing. */
    static bool wrapPitch (float& pitch) noexcept;
    /** The pointer's colour for a deviation (pitch minus its nearest note). */
    static juce::Colour pointerColour (float deviation) noexcept;
    /** "C" to "B" by pitch class; any integer is taken modulo 12. */
    static const char* noteName (int note) noexcept;

    /** Draws the dial of radius r around (cx, cy) showing pitch (MIDI note units). */
    static void draw (juce::Graphics& g, const Style& style, int cx, int cy, int r, float pitch);

    /** Dials this large also name two neighbours on each side. */
    static constexpr int namedNeighboursFromRadius = 101;
};
