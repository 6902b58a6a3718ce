#pragma once

#include "pages/views/VideoRenderer.h"
#include "pages/views/Visualization.h"
#include "recognition/records/NoteSet.h"
#include "ui/widgets/KVList.h"

#include <memory>

/** The measures of the chord wheel drawn in a box: every radius and text height follows the box's
    smaller side S. */
struct ChordWheelGeometry
{
    int size = 0;            ///< S
    int cx = 0, cy = 0;      ///< the centre
    float discRadius = 0;    ///< the black disc
    int outerRadius = 0;     ///< the outer wedges
    float outerHole = 0.38f; ///< inner proportion of the outer wedges
    int innerRadius = 0;     ///< the inner (note) wedges
    float innerHole = 0.5f;
    float centreRadius = 0; ///< the key's disc in the middle
    int ringRadius = 0;     ///< the dark ring
    float ringHole = 0.7f;
    int nameRadius = 0, nameHeight = 0;
    int qualityBase = 0, qualityRadius = 0, qualityHeight = 0;
    int numeralRadius = 0, numeralHeight = 0;
    int keyNameHeight = 0, keyTypeHeight = 0;

    static ChordWheelGeometry forBox (int x, int y, int w, int h) noexcept;
};

/** The "Circle of Fifths" view: twelve coloured wedges in fifths order around a black disc.

    Drag the wheel round to choose the key; on release it snaps so the key's wedge is at the top, the
    key's seven positions in medium colours and the others dark. The wedges of the pitch classes that
    sound light up in their inner ring, and the outer wedge of the chord root estimated from the held
    notes lights brightly. A list in the top left switches between major and minor keys.
    Message thread only; notes cost no allocation.
*/
class ChordWheelVisualization : public Visualization,
                                public VideoRenderer,
                                public juce::Timer,
                                public KVListListener,
                                public juce::SettableTooltipClient
{
public:
    static constexpr int refreshMs = 40;
    /** Pitch class of each wheel position, C at the top and clockwise in fifths. */
    static const int fifths[12];

    explicit ChordWheelVisualization (KorvaneInterface& controller);
    ~ChordWheelVisualization() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    void setTrack (Track::Ptr track) override;
    void frameNoteReached (TrackNote& note, TrackFrame& frame, int frameIndex, int noteIndex) override;
    void noteEvent (CadenzorPlayer* player, int samplePosition, int note, int velocity) override;
    void timerCallback() override;
    void listChanged (KVList* list) override;
    void prepareToRender (VideoRenderSource& source, int width, int height) override;
    void renderFrame (juce::Graphics& g, int unused, int timeMs) override;

    //==============================================================================
    /** The drag of the wheel, by mouse positions in the wheel's coordinates. */
    void beginDrag (juce::Point<float> position);
    void dragTo (juce::Point<float> position);
    void endDrag (juce::Point<float> position);

    /** The mouse angle about the centre of a box: 0 straight below, growing counter-clockwise. */
    static float mouseAngle (juce::Point<float> position, int width, int height) noexcept;
    /** The wheel position nearest the top for a rotation, as read while dragging. */
    static int keyPositionWhileDragging (float rotation) noexcept;
    /** The same as read on release, where the wheel snaps to it. */
    static int keyPositionOnRelease (float rotation) noexcept;

    /** The chord root (pitch class) of a set of notes, from its lowest six; -1 for an empty set. */
    static int estimateRoot (NoteSet notes) noexcept;
    /** The root the wheel shows for held notes: -1 unless at least two notes of two pitch classes are held. */
    static int rootOfHeldNotes (NoteSet notes) noexcept;

    /** Draws the wheel in the box (x, y, w, h). */
    void drawWheel (juce::Graphics& g, int x, int y, int w, int h);

    /** A note name by pitch class, sharp ("C#") or flat ("Db", and "Cb" for B). */
    static const char* noteName (int pitchClass, bool flat) noexcept;

    //==============================================================================
    int getKeyPosition() const noexcept { return keyPosition; }
    int getKeyPitchClass() const noexcept { return keyPitchClass; }
    float getRotation() const noexcept { return rotation; }
    bool isMinor() const noexcept { return minor; }
    int getRoot() const noexcept { return root; }
    NoteSet getNoteMask() const noexcept { return noteMask; }
    bool isNoteSounding (int note) const noexcept { return note >= 0 && note < 128 && noteState[note]; }
    /** The position drawn as a full slice: the key, or in minor its relative minor three positions on. */
    int getHighlightPosition() const noexcept;
    /** The name in the centre: the key's, or in minor the relative minor's ("A" for C). */
    const char* getKeyName() const noexcept;

private:
    /** Runs the timer while the wheel is visible and has a track to walk, stops it otherwise. */
    void updateTicking();

    /** Sets one note's state and estimates the root again. */
    void setNoteState (int note, bool sounding);
    void setKeyPosition (int position);

    float dragAnchor = 0.0f;
    bool noteState[128] = {};
    int keyPosition = 0;
    int keyPitchClass = 0;
    float rotation = 0.0f;
    bool minor = false;
    std::unique_ptr<KVList> keyTypeList;
    int root = -1;
    NoteSet noteMask;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordWheelVisualization)
};
