-- Follows the loudness and the brightness of the playing with two controllers.
loudness_cc = 7
loudness_amount = 1.0
loudness_inverse = 1
brightness_cc = 1
brightness_amount = 1.0
brightness_inverse = 1

function OnStart (info)
    info.description = "This example machine will send out control change streams to respond to brightness and loudness dynamics."
    info.link = "https://brevanta.example/korvane/midimachines#dynamics"
    Knob ("loudness_cc", 0, 0, 127, 1)
    Knob ("loudness_amount", 0, 0, 2, 0.1)
    List ("loudness_inverse", 0, "No", "Yes")
    Knob ("brightness_cc", 1, 0, 127, 1)
    Knob ("brightness_amount", 1, 0, 2, 0.1)
    List ("brightness_inverse", 1, "No", "Yes")
end

-- 127 times the scaled level, limited to 0..1; the inverse counts down from 1 instead.
local function controllerValue (level, amount, inverse)
    level = level * amount
    if math.floor (inverse + 0.5) == 2 then
        level = math.max (0, 1 - level)
    else
        level = math.min (1, level)
    end
    return math.floor (127 * level)
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        Control (note.channel, loudness_cc, controllerValue (note.loudness, loudness_amount, loudness_inverse))
        Control (note.channel, brightness_cc, controllerValue (note.brightness, brightness_amount, brightness_inverse))
    end
end
