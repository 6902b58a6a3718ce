-- Doubles every note an octave lower, more quietly.
velocity_multiplier = 0.5

function OnStart (info)
    info.description = "This example machine will add a note one octave lower for any played note."
    info.link = "https://brevanta.example/korvane/midimachines#add-bass-note"
    Knob ("velocity_multiplier", 0, 0, 2, 0.01)
end

function OnNote (channel, pitch, velocity)
    Note (1, pitch, velocity)

    local bassVelocity = math.floor (velocity * velocity_multiplier + 0.5)
    -- A note-on whose bass velocity rounds to 0 sends no bass note (velocity 0 would be a note-off).
    if velocity == 0 or bassVelocity > 0 then
        Note (1, pitch - 12, bassVelocity)
    end
end
