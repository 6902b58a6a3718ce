-- Lets through only the notes of a chosen scale.
Include ("Helpers/Scales.lua")

root = 1
scale = 1

function OnStart (info)
    info.description = "This example machine will filter out any note not in a given scale"
    info.link = "https://brevanta.example/korvane/midimachines#scale-filter"
    List ("root", 0, table.unpack (NoteNames))
    List ("scale", 0, table.unpack (ScaleNames))
end

function OnNote (channel, pitch, velocity)
    -- Note-offs always pass: a note let through before the scale or root changed must still end.
    if velocity == 0 or ScaleDegree (math.floor (scale + 0.5), math.floor (root + 0.5), pitch) ~= nil then
        Note (channel, pitch, velocity)
    end
end
