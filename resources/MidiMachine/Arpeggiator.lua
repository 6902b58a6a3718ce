-- Plays every note and, when it lies in the chosen major key, the rest of its chord one note after the other.
Include ("Helpers/Chords.lua")
Include ("Helpers/Scales.lua")

major_key = 1
delay = 250

function OnStart (info)
    info.description = "This example machine will create arpeggiated chords from single notes in a given major key"
    info.link = "https://brevanta.example/korvane/midimachines#arpeggiator"
    List ("major_key", 0, table.unpack (NoteNames))
    Knob ("delay", 1, 0, 2000, 50)
end

function OnNote (channel, pitch, velocity)
    Note (channel, pitch, velocity)

    -- A note-off ends each chord note after the same delay its note-on had, so a short note cannot leave
    -- a chord note sounding.
    for index, chordPitch in ipairs (MajorKeyChordNotes (math.floor (major_key + 0.5), pitch)) do
        Note (channel, chordPitch, velocity, index * delay)
    end
end
