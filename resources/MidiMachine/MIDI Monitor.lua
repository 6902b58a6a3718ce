-- Prints every incoming event in the console and passes it on unchanged.
function OnStart (info)
    info.description = "This example machine will print out incomming Midi events in the console"
    info.link = "https://brevanta.example/korvane/midimachines#midi-monitor"
end

function OnNote (channel, pitch, velocity)
    if velocity > 0 then
        Print ("NoteOn: pitch", pitch, "velocity", velocity)
    else
        Print ("NoteOff: pitch", pitch)
    end
    Note (channel, pitch, velocity)
end

function OnBend (channel, semitones)
    Print ("Bend: " .. semitones .. " semitones")
    Bend (channel, semitones)
end

function OnControl (channel, controller, value)
    Print ("Control: " .. controller, value)
    Control (channel, controller, value)
end
