-- Scales shared by the example machines: semitones above the root, each ending with the octave.
-- Include ("Helpers/Scales.lua") to use them.

Scales = {
    {0, 2, 4, 5, 7, 9, 11, 12},
    {0, 2, 3, 5, 7, 8, 10, 12},
    {0, 2, 3, 5, 7, 8, 11, 12},
    {0, 2, 3, 5, 7, 9, 11, 12},
    {0, 2, 3, 5, 7, 9, 10, 12},
    {0, 2, 3, 5, 6, 8, 10, 12},
    {0, 2, 3, 5, 6, 8, 9, 11, 12},
    {0, 3, 4, 7, 8, 11, 12},
    {0, 1, 3, 4, 5, 6, 8, 10, 12},
    {0, 1, 3, 4, 5, 7, 8, 10, 12},
    {0, 2, 4, 5, 7, 9, 10, 12},
    {0, 2, 4, 6, 7, 9, 11, 12},
    {0, 2, 4, 6, 7, 8, 10, 12},
    {0, 2, 4, 6, 8, 9, 10, 12},
    {0, 2, 4, 6, 7, 9, 10, 12},
    {0, 3, 5, 6, 7, 10, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
}

ScaleNames = {
    "Major", "Minor", "Harmonic Minor", "Melodic Minor", "Dorian", "Locrian", "Diminished", "Augmented",
    "Spanish", "Flamenco", "Mixolydian", "Lydian", "Lydian Minor", "Lydian Augmented", "Lydian Dominant",
    "Blues", "Chromatic",
}

-- The note names a key or root list offers; item 1 is C.
NoteNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}

-- The step number (1 onwards) of pitch in scale number scaleIndex on root (1 for C, 2 for C#, ...),
-- or nil when the pitch is not in that scale.
function ScaleDegree (scaleIndex, root, pitch)
    local steps = Scales[scaleIndex]
    if steps == nil then
        return nil
    end
    for i = 1, #steps - 1 do
        if (steps[i] + root - 1) % 12 == pitch % 12 then
            return i
        end
    end
    return nil
end
