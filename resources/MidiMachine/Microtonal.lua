-- Plays the guitar's notes in a scale read from a Scala file: each note is moved to the nearest MIDI pitch
-- of its scale step and bent the rest of the way, on a channel of its own so each note bends apart.
scala_file = ""
root = 40

-- The loaded scale: the ratio of each step above the root, the last one the period (normally 2/1).
local scale = nil

-- What each of the 16 channels plays: {played = input pitch, sent = output pitch}, or nil when free.
local channels = {}

function OnStart (info)
    info.description = "This MIDI Machine makes it possible to play Microtonal Music!"
    info.link = "https://brevanta.example/korvane/midimachines#microtonal"
    Text (0, "Plays microtonal music from a scale in a Scala file (.scl). Thousands of such scales are in the "
             .. "Scala scale archive on the web. Type the full path of the file below, then enable pitch bend on "
             .. "the synthesizer and set its pitch bend range to 12 semitones.")
    File ("scala_file", 1)
    Knob ("root", 1, 28, 64, 1)
end

local function trim (text)
    return (text:gsub ("^%s+", ""):gsub ("%s+$", ""))
end

-- The ratio of one pitch line ("701.955" cents, "3/2" or "2"), or nil and a reason.
local function parsePitch (line)
    local value = line:match ("^(%S+)")

    local ratio
    if value:find (".", 1, true) then
        local cents = tonumber (value)
        if cents == nil then
            return nil, "the pitch \"" .. value .. "\", which is no number of cents"
        end
        ratio = 2 ^ (cents / 1200)
    else
        local a, b = value:match ("^(%d+)/(%d+)$")
        if a == nil then
            a, b = value:match ("^(%d+)$"), "1"
        end
        if a == nil or tonumber (b) == 0 then
            return nil, "the pitch \"" .. value .. "\", which is neither cents nor a ratio"
        end
        ratio = tonumber (a) / tonumber (b)
    end

    if not (ratio > 0 and ratio < math.huge) then
        return nil, "the pitch \"" .. value .. "\", which is not above zero"
    end
    return ratio
end

-- Reads the scale from the file's lines; a file that does not give all its pitches is refused and the
-- scale stays as it was.
function OnFileLoaded (name, lines)
    local title, count = nil, nil
    local steps = {}

    -- The name given is the control's; the file's own name is not known here.
    for i, line in ipairs (lines) do
        -- Blank lines are read over like comments: a file's last line break makes one.
        if line:sub (1, 1) ~= "!" and (title == nil or trim (line) ~= "") then
            if title == nil then
                title = trim (line)
            elseif count == nil then
                count = tonumber (trim (line):match ("^(%S*)"))
                if count == nil or count ~= math.floor (count) then
                    Print ("Microtonal: the Scala file does not give its number of notes; the scale was not changed")
                    return
                elseif count < 1 then
                    Print ("Microtonal: the Scala file has no pitches; the scale was not changed")
                    return
                end
            elseif #steps < count then
                local ratio, reason = parsePitch (trim (line))
                if ratio == nil then
                    Print ("Microtonal: the Scala file has " .. reason .. "; the scale was not changed")
                    return
                end
                steps[#steps + 1] = ratio
            end
        end
    end

    if count == nil then
        Print ("Microtonal: the Scala file does not give its number of notes; the scale was not changed")
        return
    end
    if #steps < count then
        Print ("Microtonal: the Scala file has only " .. #steps .. " of its " .. count
               .. " pitches; the scale was not changed")
        return
    end
    scale = steps
end

-- The MIDI pitch (a fraction) of the played pitch in the loaded scale.
local function scalePitch (pitch)
    local n = #scale
    local step = pitch - 1 - math.floor (root + 0.5)
    local ratio = scale[step % n + 1] * scale[n] ^ math.floor (step / n)
    return math.floor (root + 0.5) + 12 * math.log (ratio, 2)
end

local function endNote (channel)
    Note (channel, channels[channel].sent, 0)
    channels[channel] = nil
end

local function channelPlaying (pitch)
    for channel = 1, 16 do
        if channels[channel] ~= nil and channels[channel].played == pitch then
            return channel
        end
    end
    return nil
end

function OnNote (channel, pitch, velocity)
    local held = channelPlaying (pitch)

    if velocity == 0 then
        if held ~= nil then
            endNote (held)
        else
            Note (channel, pitch, 0)
        end
        return
    end

    if scale == nil then
        Note (channel, pitch, velocity)
        return
    end

    -- A pitch struck again while it sounds ends its old note first, so no channel is left holding it.
    if held ~= nil then
        endNote (held)
    end

    local target = scalePitch (pitch)
    local sent = math.floor (target + 0.5)
    if sent < 0 or sent > 127 then
        return
    end

    for free = 1, 16 do
        if channels[free] == nil then
            channels[free] = {played = pitch, sent = sent}
            Bend (free, target - sent)
            Note (free, sent, velocity)
            return
        end
    end
    -- All sixteen channels hold a note: this one is dropped.
end

-- The scale's pitches are made with bends, so the guitar's own bends would detune them.
function OnBend (channel, semitones)
end
