-- Chord shapes shared by the example machines: semitones above the chord's root.
-- Include ("Helpers/Chords.lua") to use them.

Chords = {
    Major = {0, 4, 7},
    Minor = {0, 3, 7},
    Diminished = {0, 3, 8},
}

ChordNames = {"Major", "Minor", "Diminished"}

-- The pitch of note number index (1 to 3) of the chord on root.
function MajorChordNote (root, index)
    return root + Chords.Major[index]
end

function MinorChordNote (root, index)
    return root + Chords.Minor[index]
end

function DiminishedChordNote (root, index)
    return root + Chords.Diminished[index]
end

-- The chord on each degree of a major key: major on 1, 4 and 5, minor on 2, 3 and 6, diminished on 7.
MajorKeyChords = {
    MajorChordNote, MinorChordNote, MinorChordNote, MajorChordNote, MajorChordNote, MinorChordNote,
    DiminishedChordNote,
}

-- The pitches of the second and third notes of the chord that pitch starts in the major key (1 for C,
-- 2 for C#, ...); an empty list when the pitch is not in the key. Uses Helpers/Scales.lua.
function MajorKeyChordNotes (key, pitch)
    local degree = ScaleDegree (1, key, pitch)
    if degree == nil then
        return {}
    end
    local chordNote = MajorKeyChords[degree]
    return {chordNote (pitch, 2), chordNote (pitch, 3)}
end
