-- Follows the brightness of the picking with a controller.
cc = 7
amount = 1.0
inverse = 1

function OnStart (info)
    info.description = "This example machine will send out control change events to respond to palm mutes."
    info.link = "https://brevanta.example/korvane/midimachines#palm-mute-dynamics"
    Text (0, "Sends a controller that follows the brightness of the picking: palm-muted notes and notes picked "
             .. "near the neck are dull and send low values, open notes picked near the bridge send high ones. "
             .. "Choose Inverse to turn the envelope upside down.")
    Knob ("cc", 1, 0, 127, 1)
    Knob ("amount", 1, 0, 2, 0.1)
    List ("inverse", 1, "No", "Yes")
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        local level = note.brightness * amount
        if math.floor (inverse + 0.5) == 2 then
            level = math.max (0, 1 - level)
        else
            level = math.min (1, level)
        end
        Control (note.channel, cc, math.floor (127 * level))
    end
end
