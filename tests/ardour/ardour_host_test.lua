-- Runs inside ardour7-lua: `probe`, `create DIR NAME` or `verify DIR NAME`.
-- create: a session with one track holding Lumvara, audio through it, parameters set by name, saved.
-- verify: a fresh process reloads that session and expects the same values.

local phase, sessionDir, sessionName = arg[1], arg[2], arg[3]
local trackName = "Lumvara Host"

-- Ardour exposes a VST3 parameter as its normalised value, so each case names the linear range it
-- maps onto; the level check below confirms the mapping for Input Gain from the audio itself.
local cases = {
    { name = "Input Gain",     value = -6.0, lo = -24, hi = 24,  tolerance = 0.005, unit = "dB" },
    { name = "Master Recycle", value = 12.3, lo = 0,   hi = 70,  tolerance = 0.005, unit = "%" },
    { name = "Slot 1 Mix",     value = 37.5, lo = 0,   hi = 100, tolerance = 0.05,  unit = "%" },
    { name = "Mix Law",        value = 1,    lo = 0,   hi = 2,   tolerance = 0.01,  unit = "(choice \"-3 dB\")" },
}
-- Never touched: must come back at its default, not take a neighbour's value.
local untouched = { name = "Output Gain", value = 0.0, lo = -24, hi = 24, tolerance = 0.005, unit = "dB" }

local function fail (message)
    print ("ardour_host: FAIL: " .. message)
    error (message, 0)
end

local function check (condition, message)
    if not condition then fail (message) end
end

local function startEngine ()
    local listed = false
    for b in AudioEngine:available_backends ():iter () do listed = listed or b.name == "None (Dummy)" end
    check (listed, "Ardour lists no \"None (Dummy)\" backend: hide-dummy-backend=0 in its config was not honoured")
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    check (not backend:isnil (), "Ardour's dummy backend could not be selected")
    -- The dummy backend's own generator feeds a steady sine into every physical input.
    check (backend:set_device_name ("Sine Wave") == 0, "the dummy backend has no \"Sine Wave\" generator")
end

local function findTrack ()
    local route = Session:route_by_name (trackName)
    check (not route:isnil (), "no track named \"" .. trackName .. "\" in the session")
    local track = route:to_track ()
    check (not track:isnil (), "\"" .. trackName .. "\" is not a track")
    return track
end

local function findPlugin (track)
    local proc = track:nth_plugin (0)
    check (not proc:isnil (), "the track holds no plug-in")
    check (proc:display_name () == "Lumvara", "the track's plug-in is \"" .. proc:display_name () .. "\", not Lumvara")
    return proc
end

-- Index of the parameter labelled `name`, as ARDOUR.LuaAPI.*_processor_param count them.
local function parameterIndex (proc, name)
    local plugin = proc:to_insert ():plugin (0)
    local found, n = nil, 0
    for port = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (port) then
            if plugin:parameter_is_input (port) and plugin:parameter_label (port) == name then
                check (found == nil, "more than one parameter is labelled \"" .. name .. "\"")
                found = n
            end
            n = n + 1
        end
    end
    check (found ~= nil, "Lumvara shows the host no parameter labelled \"" .. name .. "\"")
    return found
end

local function readValue (proc, c)
    local normalised = ARDOUR.LuaAPI.get_processor_param (proc, parameterIndex (proc, c.name), true)
    return c.lo + normalised * (c.hi - c.lo), normalised
end

local function setValue (proc, c)
    local normalised = (c.value - c.lo) / (c.hi - c.lo)
    check (ARDOUR.LuaAPI.set_processor_param (proc, parameterIndex (proc, c.name), normalised),
           "Ardour refused to set \"" .. c.name .. "\"")
    print (string.format ("ardour_host: set %-15s to %g %s (normalised %.6f)", c.name, c.value, c.unit, normalised))
end

local function expectValue (proc, c, when)
    local value, normalised = readValue (proc, c)
    print (string.format ("ardour_host: %s: %-15s = %g %s (normalised %.6f)", when, c.name, value, c.unit, normalised))
    check (math.abs (value - c.value) <= c.tolerance,
           string.format ("%s: \"%s\" reads %g %s, expected %g %s", when, c.name, value, c.unit, c.value, c.unit))
end

-- Loudest sample over half a second at the track's post-fader meter, in dBFS.
local function outputPeakDb (track)
    local meter = track:peak_meter ()
    local streams = meter:input_streams ()
    meter:reset_max ()
    sleep (0.5)
    local peak = -math.huge
    -- The meter lists MIDI channels before audio ones.
    for ch = 0, streams:n_audio () - 1 do
        peak = math.max (peak, meter:meter_level (streams:n_midi () + ch, ARDOUR.MeterType.MeterMaxPeak))
    end
    return peak
end

local function expectLevelStep (track, before, expectedStepDb, what)
    sleep (0.3) -- past the plug-in's gain smoothing
    local after = outputPeakDb (track)
    print (string.format ("ardour_host: output peak %.2f dBFS -> %.2f dBFS after %s", before, after, what))
    check (math.abs ((after - before) - expectedStepDb) < 0.5,
           string.format ("after %s the output moved by %.2f dB, expected %.1f dB", what, after - before, expectedStepDb))
end

local function roll (seconds)
    local start = Session:transport_sample ()
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    sleep (seconds)
    check (Session:transport_rolling (), "the transport did not start rolling")
    local rolled = Session:transport_sample () - start
    print (string.format ("ardour_host: transport rolled %d samples (%.2f s at %d Hz)", rolled,
                          rolled / Session:nominal_sample_rate (), Session:nominal_sample_rate ()))
    check (rolled > 0, "the transport position did not move while rolling")
end

local function stop ()
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    sleep (0.3)
    check (not Session:transport_rolling (), "the transport did not stop")
end

local function probe ()
    local names = {}
    for b in AudioEngine:available_backends ():iter () do names[#names + 1] = b.name end
    print ("ardour_host: audio backends: " .. table.concat (names, ", "))
    print ("ardour_host: probe ok")
end

local function create ()
    startEngine ()
    check (create_session (sessionDir, sessionName, 48000) ~= nil, "could not create a session in " .. sessionDir)
    print ("ardour_host: created session " .. sessionDir .. " on backend " .. AudioEngine:current_backend_name ())

    local tracks = Session:new_audio_track (2, 2, nil, 1, trackName, -1, ARDOUR.TrackMode.Normal, true)
    check (tracks:size () == 1, "could not add an audio track")
    local track = tracks:front ()
    -- Ardour connects new tracks to the hardware inputs from a thread of its own.
    for _ = 1, 50 do
        if track:input ():nth (0):physically_connected () then break end
        sleep (0.05)
    end
    check (track:input ():nth (0):physically_connected (), "the track's input is not fed by the dummy backend")
    -- Listen to the live input while rolling, so the plug-in sees the generator rather than an empty playlist.
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

    local proc = ARDOUR.LuaAPI.new_plugin (Session, "Lumvara", ARDOUR.PluginType.VST3, "")
    check (not proc:isnil (), "Ardour does not know a VST3 plug-in called Lumvara (was the bundle scanned?)")
    check (track:add_processor_by_index (proc, 0, nil, true) == 0, "could not add Lumvara to the track")
    local plugin = proc:to_insert ():plugin (0)
    print (string.format ("ardour_host: added %s by %s to \"%s\" (%d parameters)", plugin:name (),
                          plugin:get_info ().creator, trackName, plugin:parameter_count ()))

    roll (1.0)
    local baseline = outputPeakDb (track)
    check (baseline > -60, string.format ("no signal through Lumvara: output peak %.1f dBFS", baseline))
    setValue (proc, cases[1])
    expectLevelStep (track, baseline, cases[1].value, "Input Gain " .. cases[1].value .. " dB")

    for i = 2, #cases do setValue (proc, cases[i]) end
    roll (0.5)
    stop ()
    for _, c in ipairs (cases) do expectValue (proc, c, "before save") end

    check (Session:save_state ("", false, false, false, false, false) == 0, "saving the session failed")
    print ("ardour_host: saved " .. sessionDir .. "/" .. sessionName .. ".ardour")
    close_session ()
    print ("ardour_host: closed the session")
    print ("ardour_host: create ok")
end

local function verify ()
    startEngine ()
    check (load_session (sessionDir, sessionName) ~= nil, "could not load the session in " .. sessionDir)
    print ("ardour_host: reloaded session " .. sessionDir .. " in a fresh process")
    local track = findTrack ()
    local proc = findPlugin (track)

    for _, c in ipairs (cases) do expectValue (proc, c, "after reload") end
    expectValue (proc, untouched, "after reload")

    -- The restored gain must reach the audio, not only the host's view of the parameter.
    roll (0.5)
    setValue (proc, { name = "Master Recycle", value = 0, lo = 0, hi = 70, unit = "%" })
    sleep (0.3)
    local restored = outputPeakDb (track)
    setValue (proc, { name = "Input Gain", value = 0, lo = -24, hi = 24, unit = "dB" })
    expectLevelStep (track, restored, -cases[1].value, "Input Gain back to 0 dB")
    stop ()

    close_session ()
    print ("ardour_host: verify ok")
end

local phases = { probe = probe, create = create, verify = verify }
check (phases[phase] ~= nil, "unknown phase " .. tostring (phase))
phases[phase] ()
