-- Bends every sounding note up and down around its pitch.
cents = 20
freq = 4

function OnStart (info)
    info.description = "This example machine will create an auto-vibrato effect"
    info.link = "https://brevanta.example/korvane/midimachines#auto-vibrato"
    Knob ("cents", 0, 0, 200, 5)
    Knob ("freq", 0, 0, 10)
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        Bend (note.channel, math.sin (note.duration / 1000 * freq * 2 * math.pi) * cents / 100)
    end
end
