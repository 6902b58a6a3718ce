-- Repeats every note a number of times, each echo later and quieter than the one before.
delay = 500
decay = 0.5
number_of_notes = 5

-- How many echoes each held note (by channel and pitch) started, so its note-off ends those and no more.
local started = {}

function OnStart (info)
    info.description = "This example machine creates a delay/echo effect with a given delay time, decay factor and number of echoes"
    info.link = "https://brevanta.example/korvane/midimachines#midi-delay-effect"
    Knob ("delay", 0, 0, 2500)
    Knob ("decay", 0, 0, 1)
    Knob ("number_of_notes", 0, 0, 10, 1)
end

local function send (channel, pitch, velocity, echo)
    if echo == 1 then
        Note (channel, pitch, velocity)
    else
        Note (channel, pitch, velocity, (echo - 1) * delay)
    end
end

function OnNote (channel, pitch, velocity)
    local key = channel * 128 + pitch

    if velocity == 0 then
        for echo = 1, started[key] or 0 do
            send (channel, pitch, 0, echo)
        end
        started[key] = nil
        return
    end

    -- An echo whose velocity falls below 1 would be a note-off: the echoes stop there.
    local count = 0
    for echo = 1, math.floor (number_of_notes + 0.5) do
        local echoVelocity = math.floor (velocity * decay ^ (echo - 1))
        if echoVelocity < 1 then
            break
        end
        send (channel, pitch, echoVelocity, echo)
        count = echo
    end
    started[key] = math.max (started[key] or 0, count)
end
