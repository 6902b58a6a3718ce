#pragma once

#include "engine/core/CadenzorEngineObserver.h"
#include "recognition/records/AnalysisFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The polyphonic tuner: one dial per sounding string, or one large dial while a single note sounds.

    It keeps a copy of the engine's last analysed frame; every 33 ms while it is visible it takes each
    sounding note's pitch (the note number while the note is young, then the median of its newest pitch
    samples), smooths it per string and remembers the last shown pitch of every note, so a string that
    jumps to another note starts from where that note last stood. Message thread only; a frame costs a
    fixed-size copy and nothing is allocated per frame.
*/
class PolyTuneVisualization : public juce::Component,
                              public juce::ComponentListener,
                              public CadenzorEngineObserver,
                              public juce::Timer
{
public:
    static constexpr int numStrings = 6;
    /** Notes above this are not followed. */
    static constexpr int numFollowedNotes = 92;
    /** A step in pitch larger than this (semitones) jumps to the remembered pitch instead of gliding. */
    static constexpr float jumpThreshold = 1.33f;
    static constexpr int refreshMs = 33;

    /** Registers with the engine; the refresh starts when the tuner becomes visible. */
    explicit PolyTuneVisualization (CadenzorEngine* engine);
    ~PolyTuneVisualization() override;

    //==============================================================================
    void componentVisibilityChanged (juce::Component& component) override;
    void noteEvent (CadenzorPlayer* player, int samplePosition, int note, int velocity) override;
    void frameAnalysed (CadenzorPlayer* player, const AnalysisFrame& frame, const juce::MidiBuffer& notes,
                        juce::MidiBuffer& extra) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    /** One refresh of the pitches from the last frame; true when the dials it draws changed (false when
        no frame arrived since the previous refresh, or the frame left every dial as it was). */
    bool updatePitches();
    /** Puts every string to silence and every note's remembered pitch on the note itself. */
    void resetPitches();
    /** Of the remembered pitches of the three notes around x, the one nearest x (ties: the higher of the
        note and the one above it, then the one below). */
    float nearestTuningTarget (float x) const noexcept;

    /** Where the small dial of string s stands in a tuner of that size (the highest string top left). */
    static juce::Point<int> stringDialCentre (int width, int height, int s) noexcept;
    static constexpr int smallDialRadius = 48;
    static constexpr int largeDialRadius = 160;
    /** A string dial's radius in a view of that size: at most smallDialRadius, less where the view is narrower. */
    static int getStringDialRadius (int width, int height) noexcept;

    float getShownPitch (int s) const noexcept { return s >= 0 && s < numStrings ? shownPitch[s] : 0.0f; }
    float getRawPitch (int s) const noexcept { return s >= 0 && s < numStrings ? rawPitch[s] : 0.0f; }
    float getNotePitch (int note) const noexcept { return note >= 0 && note < 128 ? notePitch[note] : 0.0f; }
    void setNotePitch (int note, float pitch) noexcept
    {
        if (note >= 0 && note < 128)
            notePitch[note] = pitch;
    }
    bool isNoteOn (int note) const noexcept { return note >= 0 && note < numFollowedNotes && noteOn[note]; }

private:
    /** The frame's note is one the tuner follows: sounding and on one of the six strings. */
    bool isFollowed (const FrameNote& note) const noexcept;

    /** What paint draws: each dial's string (-1 for the large dial) and pitch, in drawing order. A string
        with two of the frame's notes is drawn twice, as ever. */
    struct Dial
    {
        int string = 0;
        float pitch = 0.0f;
        bool operator== (const Dial& other) const noexcept { return string == other.string && pitch == other.pitch; }
    };
    struct Dials
    {
        static constexpr int capacity = (int) NoteTracker::maxNotes;
        Dial dials[capacity];
        int count = 0;
        bool operator== (const Dials& other) const noexcept
        {
            return count == other.count && std::equal (dials, dials + count, other.dials);
        }
    };
    Dials getDials() const noexcept;

    Dials refreshedDials; ///< the dials as the last refresh left them

    float notePitch[128] = {};
    float rawPitch[numStrings] = {};
    float shownPitch[numStrings] = {};
    bool noteOn[numFollowedNotes] = {};
    AnalysisFrame frame;
    bool frameReceived = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyTuneVisualization)
};
