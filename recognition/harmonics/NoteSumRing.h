#pragma once

#include <cstring>

/** The last 20 frames of one per-note harmonic sum for the notes 28..91, with one shared write index.

    A push first advances the index (modulo 20) and then writes the frame's values there, so the newest
    frame sits at the index. get (note, t) reads the value t frames before the newest (t < 20).
*/
class NoteSumRing
{
public:
    static constexpr int numFrames = 20;
    static constexpr int lowestNote = 28;
    static constexpr int numNotes = 64;

    /** Overwrites every frame with 0; the write index stays where it is. */
    void clear() noexcept { std::memset (values, 0, sizeof (values)); }

    /** Stores one frame; valuesByNote is indexed by MIDI note (entries 28..91 are read). */
    void push (const float* valuesByNote) noexcept
    {
        index = (index + 1) % numFrames;
        std::memcpy (values[index], valuesByNote + lowestNote, sizeof (values[index]));
    }

    /** The value of a note (28..91) framesBack frames before the newest one (0..19). */
    float get (int note, int framesBack) const noexcept
    {
        return values[(index - framesBack % numFrames + numFrames) % numFrames][note - lowestNote];
    }

    int getIndex() const noexcept { return index; }

private:
    float values[numFrames][numNotes] = {};
    int index = 0;
};
