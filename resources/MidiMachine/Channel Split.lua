-- Sends the low strings to one channel and the high strings to another, for two instruments at once.
split_pitch = 50
lows_channel = 1
highs_channel = 2

function OnStart (info)
    info.description = "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on low and high strings."
    info.link = "https://brevanta.example/korvane/midimachines#channel-split"
    Knob ("split_pitch", 0, 40, 64, 1)
    Knob ("lows_channel", 0, 1, 16, 1)
    Knob ("highs_channel", 0, 1, 16, 1)
end

-- The channel each held note went out on (by its own channel and pitch), so its note-off follows it there
-- even when a knob moved in between.
local sentOn = {}

function OnNote (channel, pitch, velocity)
    local key = channel * 128 + pitch
    if velocity > 0 then
        sentOn[key] = pitch < split_pitch and lows_channel or highs_channel
        Note (sentOn[key], pitch, velocity)
    else
        Note (sentOn[key] or (pitch < split_pitch and lows_channel or highs_channel), pitch, 0)
        sentOn[key] = nil
    end
end

-- Bends are dropped: each instrument keeps its own pitch.
function OnBend (channel, semitones)
end
