#pragma once

/** The level attributed in one frame to harmonic k (columns 1..11) of each MIDI note (rows 0..91).
    Column 0 and the rows below note 28 are not read. */
struct HarmonicLevelTable
{
    static constexpr int numRows = 92;
    static constexpr int numColumns = 12;

    float level[numRows][numColumns] = {};

    /** Zeroes rows 28..91, as the attribution does before filling the rows of the set's notes. */
    void clearNoteRows() noexcept
    {
        for (int row = 28; row < numRows; ++row)
            for (int k = 0; k < numColumns; ++k)
                level[row][k] = 0.0f;
    }
};
