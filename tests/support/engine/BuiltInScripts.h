#pragma once

// The texts of the built-in MIDI Machines whose behaviour depends on channels, controllers and bends,
// shared by the tests of the binding and of the machine that runs them.
namespace korvane::test::builtInScripts
{
inline const char* const channelSelect = R"lua(
new_channel = 2

function OnStart (info)
    info.description = "Redirect all MIDI output to a given MIDI channel."
    info.link = "https://brevanta.example/midi-machines/channel-select"
    Knob ("new_channel", 0, 1, 16, 1)
end

function OnNote (channel, pitch, velocity)
    Note (new_channel, pitch, velocity)
end

function OnBend (channel, semitones)
    Bend (new_channel, semitones)
end

function OnControl (channel, controller, value)
    Control (new_channel, controller, value)
end
)lua";

inline const char* const channelSplit = R"lua(
split_pitch = 50
lows_channel = 1
highs_channel = 2

function OnStart (info)
    info.description = "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on low and high strings."
    info.link = "https://brevanta.example/midi-machines/channel-split"
    Knob ("split_pitch", 0, 40, 64, 1)
    Knob ("lows_channel", 0, 1, 16, 1)
    Knob ("highs_channel", 0, 1, 16, 1)
end

function OnNote (channel, pitch, velocity)
    if pitch < split_pitch then
        Note (lows_channel, pitch, velocity)
    else
        Note (highs_channel, pitch, velocity)
    end
end

-- Bends are dropped: each string's instrument keeps its own pitch.
function OnBend (channel, semitones)
end
)lua";

inline const char* const autoVibrato = R"lua(
cents = 20
freq = 4

function OnStart (info)
    info.description = "This example machine will create an auto-vibrato effect"
    info.link = "https://brevanta.example/midi-machines/auto-vibrato"
    Knob ("cents", 0, 0, 200, 5)
    Knob ("freq", 0, 0, 10)
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        Bend (note.channel, math.sin (note.duration / 1000 * freq * 2 * math.pi) * cents / 100)
    end
end
)lua";

inline const char* const autoModWheel = R"lua(
cc = 1
amount = 20
freq = 4

function OnStart (info)
    info.description = "This example machine will act as it was constantly moving the mod wheel on a MIDI controller for any given CC value"
    info.link = "https://brevanta.example/midi-machines/auto-mod-wheel"
    Knob ("cc", 0, 0, 127, 1)
    Knob ("amount", 1, 0, 100, 5)
    Knob ("freq", 1, 0, 10)
end

function OnFrame (notes)
    for i, note in ipairs (notes) do
        Control (note.channel, cc, 63 + 64 * math.sin (note.duration / 1000 * freq * 2 * math.pi) * amount / 100)
    end
end
)lua";

} // namespace korvane::test::builtInScripts
