/*
 * Draws a tuner dial from a pitch alone, keeping no state between calls. draw passes the pitch
 * through wrapPitch, splits it into the nearest note and a deviation, and turns five marks by that
 * deviation through drawRotatedMark. The pointer stays upright and takes its colour from the same
 * deviation. Later shapes cover earlier ones, so the order of drawing matters.
 */
#include "pages/views/TunerDial.h"

#include "ui/resources/ThemeColours.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** Text centred in the dial's name box, with the graphics turned by angle about the centre. */
void drawRotatedMark (juce::Graphics& g, int cx, int cy, int r, float angle, float innerFraction, float width,
                      const char* name)
{
    // Restores the transform on return; otherwise each mark's rotation would add to the next and
    // would tilt the pointer as well.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (angle, (float) cx, (float) cy));
    g.drawLine ((float) cx, (float) (cy - r), (float) cx, (float) cy - innerFraction * (float) r, width);
    if (name != nullptr)
        g.drawText (name,
                    juce::Rectangle<int> ((int) ((float) cx - (float) r / 2.0f), (int) ((float) cy - 0.75f * (float) r),
                                          r, (int) (0.25f * (float) r)),
                    juce::Justification::centred, false);
}
} // namespace

// Only negative pitches are moved: -25 leaves a remainder of -1 and becomes 11, still a B. A pitch
// such as 40.05 passes unchanged, and noteName reduces it to its pitch class later.
bool TunerDial::wrapPitch (float& pitch) noexcept
{
    if (! std::isfinite (pitch))
        return false;
    // A remainder rather than "add 12 until positive", which would take forever for a huge negative value.
    if (pitch < 0.0f)
        pitch = std::fmod (pitch, 12.0f) + 12.0f;
    return true;
}

juce::Colour TunerDial::pointerColour (float deviation) noexcept
{
    if (std::abs (deviation) <= 0.1f)
        return juce::Colour (0xff008000).withAlpha (0.5f);
    return juce::Colour (0xff90ee90).darker (0.4f).withAlpha (0.5f);
}

const char* TunerDial::noteName (int note) noexcept
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // modulo: -1 gives 11, "B".
    return names[((note % 12) + 12) % 12];
}

void TunerDial::draw (juce::Graphics& g, const Style& style, int cx, int cy, int r, float x)
{
    if (! wrapPitch (x))
        return;

    auto styled = [&style] (juce::Colour c)
    { return style.saturation < 0.0f ? c : c.withSaturation (style.saturation); };
    const auto fr = (float) r;
    const auto disc = juce::Rectangle<float> ((float) cx - fr, (float) cy - fr, 2.0f * fr, 2.0f * fr);

    g.setColour (styled (juce::Colour (0xfff5f5dc)));
    g.fillEllipse (disc);
    g.setColour (styled (juce::Colour (0xff808080)));
    g.drawEllipse (disc, 3.0f);
    g.setColour (styled (juce::Colour (0xff555555)));
    g.fillEllipse (disc.withSizeKeepingCentre (0.2f * fr, 0.2f * fr));

    g.setColour (styled (juce::Colours::black));
    g.setFont (juce::Font (ThemeColours::defaultTypefaceName, (float) (r / 3), juce::Font::plain));

    // For 40.25, n is 40 (E), d is 0.25 and a is -7.5 degrees. A sharp pitch turns the scale
    // anticlockwise, bringing the next higher note towards the pointer.
    const float n = std::floor (x + 0.5f);
    const float d = x - n;
    const float a = d / 12.0f * (-2.0f * pi);
    drawRotatedMark (g, cx, cy, r, a, 0.8f, 3.0f, noteName ((int) n));

    const bool named = r >= namedNeighboursFromRadius;
    const struct
    {
        // Each offset holds the 0.5 for rounding plus the semitones to the neighbour, with 11 and
        // 10 standing for -1 and -2 so that the sum stays positive. For 40.25, 11.5 gives note 51,
        // a D#, one below E.
        float turn, offset;
    } neighbours[] = {{pi / 6.0f, 1.5f}, {-pi / 6.0f, 11.5f}, {pi / 3.0f, 2.5f}, {-pi / 3.0f, 10.5f}};
    for (const auto& mark : neighbours)
        drawRotatedMark (g, cx, cy, r, a + mark.turn, 0.9f, 1.0f,
                         named ? noteName ((int) std::floor (x + mark.offset)) : nullptr);

    g.setColour (pointerColour (d));
    const float tipY = (float) cy - 0.9f * fr;
    g.drawLine ((float) (cx - 5), (float) (cy - r - 5), (float) cx, tipY, 2.0f);
    g.drawLine ((float) (cx + 5), (float) (cy - r - 5), (float) cx, tipY, 2.0f);

    if (style.drawBand)
    {
        g.setColour (juce::Colour (cy < style.componentHeight / 2 ? 0xff838383 : 0xffa0a093));
        // The band's thickness follows cy, not the radius: at cy 100 it runs from y 99 to 101.
        g.fillRect (
            juce::Rectangle<float> (0.0f, 0.99f * (float) cy, (float) style.componentWidth, 0.02f * (float) cy));
    }
}
