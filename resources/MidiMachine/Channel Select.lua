-- Sends everything on one MIDI channel.
new_channel = 2

function OnStart (info)
    info.description = "Redirect all MIDI output to a given MIDI channel."
    info.link = "https://brevanta.example/korvane/midimachines#channel-select"
    Knob ("new_channel", 0, 1, 16, 1)
end

-- The channel each held note went out on (by its own channel and pitch), so its note-off follows it there
-- even when the knob moved in between.
local sentOn = {}

function OnNote (channel, pitch, velocity)
    local key = channel * 128 + pitch
    if velocity > 0 then
        sentOn[key] = new_channel
        Note (new_channel, pitch, velocity)
    else
        Note (sentOn[key] or new_channel, pitch, 0)
        sentOn[key] = nil
    end
end

function OnBend (channel, semitones)
    Bend (new_channel, semitones)
end

function OnControl (channel, controller, value)
    Control (new_channel, controller, value)
end
