-- Moves a controller up and down while notes sound, as a hand on the mod wheel would.
cc = 1
amount = 20
freq = 4

function OnStart (info)
    info.description = "This example machine will act as it was constantly moving the mod wheel on a MIDI controller for any given CC value"
    info.link = "https://brevanta.example/korvane/midimachines#auto-mod-wheel"
    Knob ("cc", 0, 0, 127, 1)
    Knob ("amount", 1, 0, 100, 5)
    Knob ("freq", 1, 0, 10)
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        local value = 63 + 64 * math.sin (note.duration / 1000 * freq * 2 * math.pi) * amount / 100
        -- At full amount the swing reaches -1 and 127: a controller only has 0 to 127.
        Control (note.channel, cc, math.max (0, math.min (127, math.floor (value))))
    end
end
