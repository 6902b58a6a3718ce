-- Strikes every held note again and again at a tempo, each strike quieter by the decay.
bpm = 720
decay = 1.0

function OnStart (info)
    info.description = "This example machine will fire notes at a specified tempo and velocity decay"
    info.link = "https://brevanta.example/korvane/midimachines#machine-gun"
    Knob ("bpm", 0, 10, 1000, 10)
    Knob ("decay", 0, 0.5, 1.0, 0.01)
end

-- The strikes are on channel 1, so the played notes go there too: the note-off of a played note then
-- ends its latest strike.
function OnNote (channel, pitch, velocity)
    Note (1, pitch, velocity)
end

function OnFrame (notes)
    local period = 60000 / math.max (bpm, 1)
    for i, note in ipairs (notes) do
        if note.duration > period then
            Note (note.channel, note.pitch, 0)
            -- A strike that decays to nothing ends the note rather than sending a note-off as a note-on.
            local velocity = math.floor (note.velocity * decay)
            if velocity > 0 then
                Note (1, note.pitch, velocity)
            end
        end
    end
end
