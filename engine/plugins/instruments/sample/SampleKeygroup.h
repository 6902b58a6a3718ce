#pragma once

/** One keygroup of a sample engine's table: the notes it serves and where its looped recording lies.

    Playback runs from pos and, once it passes the loop's last index, jumps back by loop samples; the
    sample after the loop's last index is read for interpolation, so every recording is followed by at
    least one more sample.
*/
struct SampleKeygroup
{
    int root; /**< MIDI note at which the recording sounds unshifted. */
    int high; /**< Highest note the keygroup serves, before any hardness shift. */
    int pos;  /**< Index of the recording's first sample. */
    int end;  /**< Index of the loop's last sample. */
    int loop; /**< Loop length in samples. */
};
