/*
 * Turns held notes, a dragged rotation and a major/minor choice into a painted circle of fifths.
 * Live events and recorded frames both end in setNoteState, which keeps the sounding notes, their
 * mask and the estimated root in step. Mouse input runs through beginDrag, dragTo and endDrag in
 * that order, changing rotation and the key together. drawWheel only reads this state, so the
 * screen and the video renderer share it, one led by the engine's position, the other by the
 * frame's time.
 */
#include "pages/views/ChordWheelVisualization.h"

#include "app/controller/KorvaneInterface.h"
#include "engine/core/CadenzorEngine.h"
#include "pages/views/TunerDial.h"
#include "recognition/tracks/TrackFrame.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The second remainder is needed because % keeps the sign of a negative value: -1 gives -1, then
// 11.
int mod12 (int value) noexcept
{
    return ((value % 12) + 12) % 12;
}

// Indexed by place on the page, clockwise from the top, as these words stay put while the wheel
// turns. Places 6 to 10 lie outside the key; drawRotatedText skips null.
const char* const qualityLabels[12] = {"major", "major", "minor", "minor", "minor", "diminished",
                                       nullptr, nullptr, nullptr, nullptr, nullptr, "major"};
const char* const majorNumerals[12] = {"I",     "V",     "II",    "VI",    "III",   "VII",
                                       nullptr, nullptr, nullptr, nullptr, nullptr, "IV"};
const char* const minorNumerals[12] = {"III", "VII",   "IV",   "I",     "V",     "II",
                                       "#VI", nullptr, "#VII", nullptr, nullptr, "VI"};

/** The angles of wedge t (radians clockwise from 12 o'clock); the ends of the out-of-key arc, at
    narrowStart and narrowEnd, leave a wider gap. */
juce::Point<float> wedgeAngles (int t, int narrowStart, int narrowEnd, float rotation) noexcept
{
    // A wedge spans 0.49 of a 30 degree step on either side of its middle, leaving 0.6 degrees
    // between neighbours; a side cut to 0.4 widens that gap to 3.3.
    const float from = ((float) t - (t == narrowStart ? 0.4f : 0.49f)) / 12.0f * twoPi + rotation;
    const float to = ((float) t + (t == narrowEnd ? 0.4f : 0.49f)) / 12.0f * twoPi + rotation;
    return {from, to};
}

void fillWedge (juce::Graphics& g, int cx, int cy, float radius, juce::Point<float> angles, float hole)
{
    juce::Path path;
    path.addPieSegment ((float) cx - radius, (float) cy - radius, 2.0f * radius, 2.0f * radius, angles.x, angles.y,
                        hole);
    g.fillPath (path);
}

/** Text centred in the box (cx - r / 2, cy - r, r, 20) with the graphics turned by angle about the centre. */
void drawRotatedText (juce::Graphics& g, int cx, int cy, int r, float angle, const char* text)
{
    if (text == nullptr)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::rotation (angle, (float) cx, (float) cy));
    g.drawText (text, juce::Rectangle<int> (cx - r / 2, cy - r, r, 20), juce::Justification::centred, false);
}

juce::Colour hsb (float hue, float saturation, float brightness)
{
    return juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);
}

// The hue steps back a twelfth per position: 0 gives 4/12 (green), 4 gives 0 (red) and 5 wraps to
// 11/12.
float hueOfPosition (int t) noexcept
{
    return (float) mod12 (28 - t) / 12.0f;
}
} // namespace

const int ChordWheelVisualization::fifths[12] = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5};

// Integer divisions round down. With S = 400 the note wedges reach 80 and the dark ring 100; the
// ring's hole ends at 70, so it laps over the note wedges when painted after them.
ChordWheelGeometry ChordWheelGeometry::forBox (int x, int y, int w, int h) noexcept
{
    ChordWheelGeometry m;
    const int s = juce::jmin (w, h);
    m.size = s;
    m.cx = x + w / 2;
    m.cy = y + h / 2;
    m.discRadius = 0.44f * (float) s;
    m.outerRadius = (int) (0.435f * (float) s);
    m.innerRadius = s / 5;
    m.centreRadius = (float) s / 10.2f;
    m.ringRadius = s / 4;
    m.nameRadius = s / 2 - (s / 2) / 4;
    m.nameHeight = (s / 2) / 7;
    m.qualityBase = (int) (0.525f * (float) s);
    // The outer words sit in the ring between the disc and the view's edge, small enough that neighbours
    // such as "minor" and "diminished" keep apart.
    m.qualityRadius = s / 2 - 1;
    m.qualityHeight = s / 20;
    m.numeralRadius = s / 4;
    m.numeralHeight = (s / 4) / 7;
    m.keyNameHeight = s / 16;
    m.keyTypeHeight = s / 14;
    return m;
}

ChordWheelVisualization::ChordWheelVisualization (KorvaneInterface& controllerToUse)
    : Visualization (controllerToUse, true, true)
{
    setTooltip ("Interactive Circle-of-Fifths. Drag the wheel around to change key.");
    keyTypeList.reset (addList (this, "Select key type", "keyType"));
    keyTypeList->addItem ("Major", 1);
    keyTypeList->addItem ("Minor", 2);
    keyTypeList->setSelectedId (1, true);
}

ChordWheelVisualization::~ChordWheelVisualization()
{
    // The Timer base is destroyed after this class's members, so ticking has to end before they
    // go.
    stopTimer();
}

//==============================================================================
void ChordWheelVisualization::visibilityChanged()
{
    updateTicking();
}

void ChordWheelVisualization::updateTicking()
{
    // The timer walks a recorded track; without one it would only wake the program.
    if (getTrack() != nullptr)
        tickWhileVisible (*this, *this, refreshMs);
    else
        stopTimer();
}

void ChordWheelVisualization::timerCallback()
{
    if (auto* engine = controller->getEngine())
        advanceTo ((int) engine->getPositionMs());
}

void ChordWheelVisualization::listChanged (KVList* list)
{
    if (list == keyTypeList.get())
        minor = keyTypeList->comboBox->getSelectedId() == 2;
    repaint();
}

void ChordWheelVisualization::resized()
{
    keyTypeList->setBounds (4, 4, 75, 21);
}

void ChordWheelVisualization::paint (juce::Graphics& g)
{
    drawWheel (g, 0, 5, getWidth(), getHeight());
}

//==============================================================================
float ChordWheelVisualization::mouseAngle (juce::Point<float> position, int width, int height) noexcept
{
    // Swapping the usual y, x order puts zero below the centre; a point to the right gives pi / 2.
    // The jump from pi to -pi at the top shifts rotation by a full turn, which changes neither
    // picture nor key.
    return std::atan2 (position.x - (float) (width / 2), position.y - (float) (height / 2));
}

int ChordWheelVisualization::keyPositionWhileDragging (float wheelRotation) noexcept
{
    // Rounds to the nearest twelfth of a turn. Turning clockwise brings earlier positions to the
    // top, hence the minus: rotation pi / 6 gives c = 1 and position 11, F.
    const int c = (int) std::floor (wheelRotation * 0.5f / pi * 12.0f + 0.5f);
    return mod12 (-c);
}

int ChordWheelVisualization::keyPositionOnRelease (float wheelRotation) noexcept
{
    // The negative divisor replaces the negation, so in exact arithmetic only half steps read
    // differently from dragging: at -pi / 12 that gives 0 and this gives 1.
    const int c = (int) std::floor (wheelRotation / (-twoPi) * 12.0f + 0.5f);
    return mod12 (c);
}

void ChordWheelVisualization::setKeyPosition (int position)
{
    keyPosition = mod12 (position);
    keyPitchClass = fifths[keyPosition];
}

void ChordWheelVisualization::beginDrag (juce::Point<float> position)
{
    // Adding the present rotation makes a dragTo at the same point give it back, so the wheel does
    // not jump when grabbed.
    dragAnchor = mouseAngle (position, getWidth(), getHeight()) + rotation;
}

void ChordWheelVisualization::dragTo (juce::Point<float> position)
{
    rotation = dragAnchor - mouseAngle (position, getWidth(), getHeight());
    setKeyPosition (keyPositionWhileDragging (rotation));
    repaint();
}

void ChordWheelVisualization::endDrag (juce::Point<float> position)
{
    dragAnchor = mouseAngle (position, getWidth(), getHeight());
    // The key has to be read before rotation is overwritten. The factor is -pi / 6, one step:
    // position 2 settles at -60 degrees, which puts its wedge at the top.
    setKeyPosition (keyPositionOnRelease (rotation));
    rotation = (float) (keyPosition * -0.5235987755982988);
    repaint();
}

void ChordWheelVisualization::mouseDown (const juce::MouseEvent& e)
{
    beginDrag (e.position);
}

void ChordWheelVisualization::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position);
}

void ChordWheelVisualization::mouseUp (const juce::MouseEvent& e)
{
    endDrag (e.position);
}

//==============================================================================
void ChordWheelVisualization::noteEvent (CadenzorPlayer*, int, int note, int velocity)
{
    setNoteState (note, velocity > 0);
}

void ChordWheelVisualization::setNoteState (int note, bool sounding)
{
    // A note outside the range would index past noteState; an unchanged one needs no new estimate
    // or repaint.
    if (note < 0 || note >= 128 || noteState[note] == sounding)
        return;
    noteState[note] = sounding;

    // The root is estimated from the notes a guitar's chords use; higher and lower ones only light up.
    noteMask = {};
    for (int i = 0; i < 48; ++i)
        if (noteState[NoteSet::lowestNote + i])
            noteMask.mask |= std::uint64_t{1} << i;
    root = rootOfHeldNotes (noteMask);
    repaint();
}

// Starts again from C major with no note held, so nothing from the previous track stays lit.
// updateTicking has to follow the base call, as it asks getTrack() whether there is anything to
// walk.
void ChordWheelVisualization::setTrack (Track::Ptr track)
{
    TrackTraverser::setTrack (track);
    dragAnchor = 0.0f;
    keyPitchClass = keyPosition = 0;
    rotation = 0.0f;
    minor = false;
    for (auto& state : noteState)
        state = false;
    noteMask = {};
    root = -1;
    updateTicking();
}

void ChordWheelVisualization::frameNoteReached (TrackNote& note, TrackFrame& frame, int, int)
{
    // Computed without the tuning record's 8-bit wrap, so a note beyond the MIDI range is left out
    // instead of lighting some other note.
    if (note.string >= TrackNote::maxStrings)
        return;
    const int pitch = frame.tuning.openNote[note.string] + note.fret + frame.tuning.transpose;
    setNoteState (pitch, note.velocity != 0);
}

void ChordWheelVisualization::prepareToRender (VideoRenderSource& source, int width, int height)
{
    setBounds (0, 0, width, height);
    // The base version skips the reset done in setTrack above, so the key, mode and rotation carry
    // over into the video; renderFrame supplies the time.
    TrackTraverser::setTrack (source.getRecordedTrack());
}

void ChordWheelVisualization::renderFrame (juce::Graphics& g, int, int timeMs)
{
    advanceTo (timeMs);
    drawWheel (g, 1820 - getWidth(), 780 - getHeight(), getWidth(), getHeight());
}

//==============================================================================
int ChordWheelVisualization::rootOfHeldNotes (NoteSet notes) noexcept
{
    // Counting notes is not enough: 40 and 52 are two notes but one pitch class, and give no root.
    if (notes.count() < 2)
        return -1;
    int classes = 0;
    notes.forEach ([&classes] (int note) { classes |= 1 << (note % 12); });
    if (__builtin_popcount ((unsigned) classes) < 2)
        return -1;
    return estimateRoot (notes);
}

// Scores each pitch class in three passes and takes the highest. For G, C, E from the bass up, G
// starts with 2, C and E with 1; the second pass moves a point from G to C; the third adds one for
// C's full triad, so C wins with 3.
int ChordWheelVisualization::estimateRoot (NoteSet notes) noexcept
{
    const auto lowest = notes.lowestNotes (6);
    if (lowest.isEmpty())
        return -1;

    const int bass = lowest.lowest() % 12;
    bool present[12] = {};
    lowest.forEach ([&present] (int note) { present[note % 12] = true; });
    auto has = [&present] (int pc) { return present[mod12 (pc)]; };

    int score[12] = {};
    // The bass gets 2. Another present class gets 1 if its fifth is present or the bass is its
    // major or minor third.
    for (int k = 0; k < 12; ++k)
        score[k] = k == bass ? 2 : (has (k) && (has (k + 7) || bass == mod12 (k + 4) || bass == mod12 (k + 3))) ? 1 : 0;

    // A root a fourth below another present note is more likely that note's fifth.
    for (int k = 0; k < 12; ++k)
        if (score[k] > 0 && has (k + 5))
        {
            --score[k];
            if (k == bass)
                ++score[mod12 (k + 5)];
        }

    for (int k = 0; k < 12; ++k)
    {
        int c = score[k];
        if (c == 0 && has (k + 7))
        {
            // A class without points can still be suggested by its fifth, even when silent itself,
            // unless it lies 2, 5 or 8 semitones above the bass or the class a semitone below it
            // is present.
            const int fromBass = mod12 (k - bass);
            if (fromBass != 2 && fromBass != 5 && fromBass != 8 && ! has (k + 11))
                score[k] = c = 1;
        }
        if (has (k) && has (k + 7) && (has (k + 4) || has (k + 3)))
            score[k] = c + 1;
    }

    int best = 0;
    // Strictly greater, so a tie goes to the lower pitch class: E, G, C from the bass up leaves C
    // and E at 2 each and returns C.
    for (int k = 1; k < 12; ++k)
        if (score[k] > score[best])
            best = k;
    return best;
}

const char* ChordWheelVisualization::noteName (int pitchClass, bool flat) noexcept
{
    static const char* const flats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"};
    return flat ? flats[mod12 (pitchClass)] : TunerDial::noteName (pitchClass);
}

int ChordWheelVisualization::getHighlightPosition() const noexcept
{
    // Three fifths are 21 semitones, 9 within the octave, which matches the 9 that getKeyName
    // adds.
    return minor ? mod12 (keyPosition + 3) : keyPosition;
}

const char* ChordWheelVisualization::getKeyName() const noexcept
{
    return noteName (keyPitchClass + (minor ? 9 : 0), keyPosition >= 6);
}

void ChordWheelVisualization::drawWheel (juce::Graphics& g, int x, int y, int w, int h)
{
    bool held[12] = {};
    for (int n = 0; n < 128; ++n)
        held[n % 12] = held[n % 12] || noteState[n];

    const auto m = ChordWheelGeometry::forBox (x, y, w, h);
    // These are wheel positions and move with the key: for G, position 1, they are 7 and 11.
    const int outOfKeyStart = mod12 (keyPosition + 6), outOfKeyEnd = mod12 (keyPosition + 10);
    const int highlight = getHighlightPosition();
    const bool flatNames = keyPosition >= 6;
    auto isOutOfKey = [this] (int t) { return mod12 (t - keyPosition) >= 6 && mod12 (t - keyPosition) <= 10; };

    g.setColour (juce::Colours::black);
    g.fillEllipse ((float) m.cx - m.discRadius, (float) m.cy - m.discRadius, 2.0f * m.discRadius, 2.0f * m.discRadius);

    for (int t = 0; t < 12; ++t)
    {
        const float hue = hueOfPosition (t);
        const int pc = fifths[t];
        const auto angles = wedgeAngles (t, outOfKeyStart, outOfKeyEnd, rotation);

        const auto outer = pc == root       ? hsb (hue, 0.5f, 1.0f)
                           : isOutOfKey (t) ? hsb (hue, 0.3f, 0.25f)
                                            : hsb (hue, 0.5f, 0.5f);
        g.setColour (outer);
        // A hole of 0 runs the highlighted slice to the centre; the note wedge has to be painted
        // after it to stay visible.
        fillWedge (g, m.cx, m.cy, (float) m.outerRadius, angles, t == highlight ? 0.0f : m.outerHole);

        g.setColour (held[pc] ? hsb (hue, 0.5f, 1.0f) : outer);
        fillWedge (g, m.cx, m.cy, (float) m.innerRadius, angles, m.innerHole);
    }

    g.setColour (hsb (hueOfPosition (highlight), 0.5f, 0.5f));
    g.fillEllipse ((float) m.cx - m.centreRadius, (float) m.cy - m.centreRadius, 2.0f * m.centreRadius,
                   2.0f * m.centreRadius);

    g.setColour (juce::Colour (0xffd3d3d3));
    g.setFont (juce::Font ((float) m.keyNameHeight));
    g.drawText (getKeyName(), juce::Rectangle<int> (m.cx - 30, m.cy - 20, 60, 16), juce::Justification::centred, false);
    g.setFont (juce::Font ("bebas", (float) m.keyTypeHeight, juce::Font::plain));
    g.drawText (minor ? "minor" : "major", juce::Rectangle<int> (m.cx - 30, m.cy, 60, 16), juce::Justification::centred,
                false);

    g.setColour (juce::Colour (0xff202020));
    // Drawn without rotation, so its wide gaps line up with those of the coloured wedges once the
    // wheel has snapped.
    for (int t = 0; t < 12; ++t)
        fillWedge (g, m.cx, m.cy, (float) m.ringRadius, wedgeAngles (t, 6, 10, 0.0f), m.ringHole);

    g.setFont (juce::Font ((float) m.nameHeight));
    for (int i = 0; i < 12; ++i)
        drawRotatedText (g, m.cx, m.cy, m.nameRadius, rotation + (float) i * pi / 6.0f,
                         noteName (fifths[i], flatNames));

    g.setColour (juce::Colour (0xff555555));
    g.setFont (juce::Font ("bebas", (float) m.qualityHeight, juce::Font::plain));
    for (int j = 0; j < 12; ++j)
        drawRotatedText (g, m.cx, m.cy, m.qualityRadius, (float) j * pi / 6.0f, qualityLabels[j]);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) m.numeralHeight));
    for (int j = 0; j < 12; ++j)
        drawRotatedText (g, m.cx, m.cy, m.numeralRadius, (float) j * pi / 6.0f,
                         (minor ? minorNumerals : majorNumerals)[j]);
}
