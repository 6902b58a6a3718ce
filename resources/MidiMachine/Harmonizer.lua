-- Plays every note and, when it lies in the chosen major key, the rest of its chord at the same moment.
Include ("Helpers/Chords.lua")
Include ("Helpers/Scales.lua")

major_key = 1

function OnStart (info)
    info.description = "This example machine will create chord harmonies from single notes in a given major key"
    info.link = "https://brevanta.example/korvane/midimachines#harmonizer"
    List ("major_key", 0, table.unpack (NoteNames))
end

function OnNote (channel, pitch, velocity)
    Note (channel, pitch, velocity)
    for index, chordPitch in ipairs (MajorKeyChordNotes (math.floor (major_key + 0.5), pitch)) do
        Note (channel, chordPitch, velocity)
    end
end
