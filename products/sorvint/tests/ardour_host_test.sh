#!/usr/bin/env bash
# Loads the built bundle in a real host, Ardour 7, run headless: its VST3
# scanner indexes the bundle from a private ~/.vst3, then a Lua session on the
# dummy backend at 44100 Hz and 1024 frames inserts the plug-in on a stereo
# track, sets a parameter, switches Pitch Tune on and reads the latency Ardour
# asks for after the plug-in's restart (Pitch Tune's 576 frames); compares the
# level of a strict-I/O mono track (one plug-in pin fed) with a track feeding
# both pins; checks a choice parameter's steps; finds the factory and user
# voices among Ardour's presets, loads a true-peak voice while rolling (latency
# 384 without a reload) and a factory voice; saves the session, loads it again
# and reads the parameter, the latency and the voice's name back.
# Usage: ardour_host_test.sh <Sorvint.vst3 folder>. Exit 77 when Ardour is missing.
set -euo pipefail
bundle=$1
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [[ ! -x $scanner ]] || ! command -v ardour7-lua >/dev/null; then
    echo "Ardour 7 is not installed" >&2
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvint-host-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
# A user voice in true-peak mode, in the plug-in's own bank.
export SORVINT_DATA_HOME=$work/data
presets="$SORVINT_DATA_HOME/Quelor Software/Sorvint/presets"
mkdir -p "$presets"
cp "$(dirname "$0")/../../../engines/sorvint-engine/tests/golden/true-peak-dynamic-eq.zqpreset.json" \
   "$presets/Loud Guard.zqpreset.json"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its scan cache only when it is newer than the module, in whole
# seconds: date the fresh copy back.
find "$HOME/.vst3" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$HOME/.vst3/Sorvint.vst3"
cache=$(find "$XDG_CACHE_HOME/ardour7/vst" -name '*.v3i' | head -n 1)
if ! grep -q 'name="Sorvint"' "$cache" || ! grep -q 'n_inputs="2" n_outputs="2"' "$cache"; then
    echo "the scanner did not report a class with 2 inputs and 2 outputs:" >&2
    cat "$cache" >&2
    exit 1
fi

cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

cat > "$work/session.lua" <<LUA
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Sine Wave")
backend:set_sample_rate(44100)
backend:set_buffer_size(1024)
assert(AudioEngine:start(false) == 0, "the engine did not start")
local s = create_session("$work/session", "session", 44100)
assert(s, "no session")
assert(s:nominal_sample_rate() == 44100, "session rate")
local track = s:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "Sorvint", ARDOUR.PluginType.VST3, "")
assert(not p:isnil(), "the plug-in was not found")
assert(track:add_processor_by_index(p, 0, nil, true) == 0, "the insert failed")
local plugin = p:to_insert():plugin(0)
assert(plugin:parameter_count() == 225, "parameter count " .. plugin:parameter_count())
local level = -1
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_label(i) == "Master / Level" then level = i end
end
assert(level >= 0, "no master level parameter")
assert(ARDOUR.LuaAPI.set_processor_param(p, level, -6.0), "the parameter was refused")
local value = ARDOUR.LuaAPI.get_processor_param(p, level, true)
assert(math.abs(value + 6.0) < 0.01, "master level reads " .. value)
assert(p:to_insert():signal_latency() == 0, "latency before Pitch Tune " .. p:to_insert():signal_latency())
local pitch = -1
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_label(i) == "Pitch Tune / Enabled" then pitch = i end
end
assert(pitch >= 0, "no Pitch Tune switch")
assert(ARDOUR.LuaAPI.set_processor_param(p, pitch, 1.0), "the Pitch Tune switch was refused")
ARDOUR.LuaAPI.usleep(100000)
-- Reading the value back hands it to the controller, which delivers the restart.
assert(ARDOUR.LuaAPI.get_processor_param(p, pitch, true) == 1.0, "Pitch Tune did not switch on")
assert(p:to_insert():signal_latency() == 576, "latency with Pitch Tune " .. p:to_insert():signal_latency())

-- A mono track with strict I/O feeds one of the plug-in's two pins; one
-- without feeds both. The default rack gives them the same level.
local function fed_track(name, strict)
  local t = s:new_audio_track(1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                              ARDOUR.TrackMode.Normal, true):front()
  t:set_strict_io(strict)
  local insert = ARDOUR.LuaAPI.new_plugin(s, "Sorvint", ARDOUR.PluginType.VST3, "")
  assert(t:add_processor_by_index(insert, 0, nil, true) == 0, "the insert on " .. name .. " failed")
  t:input():disconnect_all(nil)
  t:input():audio(0):connect("system:capture_1")
  t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  return t, insert
end
local mono, mono_insert = fed_track("Mono", true)
local dual = fed_track("Dual", false)
ARDOUR.LuaAPI.usleep(1500000)
local mono_db = mono:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
local dual_db = dual:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
print(string.format("mono track %.2f dBFS, dual-fed track %.2f dBFS", mono_db, dual_db))
assert(dual_db > -40, "no signal through the dual-fed track: " .. dual_db)
assert(math.abs(mono_db - dual_db) < 0.1, "the mono track is at " .. mono_db .. " against " .. dual_db)

-- A choice steps through its named options.
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_label(i) == "Breath Gate / Mode" then
    local _, t = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    assert(t[2].integer_step and t[2].upper == 2, "the gate mode is no three-step choice")
  end
end

-- The voices among Ardour's presets: factory ones, then the user bank's.
local voices = mono_insert:to_insert():plugin(0)
for _, name in ipairs({"Studio Lead", "Hyperpop Snap", "Lo-Fi Cassette", "Loud Guard"}) do
  local preset = voices:preset_by_label(name)
  assert(preset and preset.uri ~= "", "no preset " .. name)
end
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
assert(mono_insert:to_insert():signal_latency() == 0, "latency before the true-peak voice")
assert(voices:load_preset(voices:preset_by_label("Loud Guard")), "the true-peak voice did not load")
-- The restart waits for Ardour's next call that is not under its own lock.
assert(s:save_state("", false, false, false, false, false) == 0, "the session was not saved")
ARDOUR.LuaAPI.usleep(300000)
assert(s:transport_rolling(), "the transport stopped")
assert(mono_insert:to_insert():signal_latency() == 384,
       "latency with the true-peak voice " .. mono_insert:to_insert():signal_latency())
local before = {}
for i = 0, voices:parameter_count() - 1 do before[i] = ARDOUR.LuaAPI.get_processor_param(mono_insert, i, true) end
assert(voices:load_preset(voices:preset_by_label("Hyperpop Snap")), "the factory voice did not load")
assert(s:save_state("", false, false, false, false, false) == 0, "the session was not saved")
local changed = 0
for i = 0, voices:parameter_count() - 1 do
  if ARDOUR.LuaAPI.get_processor_param(mono_insert, i, true) ~= before[i] then changed = changed + 1 end
end
print("the factory voice changed " .. changed .. " of Ardour's controls")
assert(changed > 0, "loading a voice changed none of Ardour's controls")
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
assert(s:transport_rolling(), "the transport did not roll")
assert(s:transport_sample() > 24000, "the transport stood still")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(200000)
assert(s:save_state("", false, false, false, false, false) == 0, "the session was not saved")
close_session()
-- The saved session again: the plug-in's restored state carries the level.
local again = load_session("$work/session", "session")
assert(again, "the saved session did not load")
local vocal = again:route_by_name("Vocal")
assert(not vocal:isnil(), "no Vocal track after loading")
local restored = vocal:nth_plugin(0)
assert(not restored:isnil(), "no plug-in after loading")
local reread = ARDOUR.LuaAPI.get_processor_param(restored, level, true)
assert(math.abs(reread + 6.0) < 0.01, "master level after loading reads " .. reread)
assert(ARDOUR.LuaAPI.get_processor_param(restored, pitch, true) == 1.0, "Pitch Tune is off after loading")
local latency = restored:to_insert():signal_latency()
assert(latency == 576, "the plug-in's latency with Pitch Tune reads " .. latency)
close_session()
AudioEngine:stop(false)
print("sorvint host session done")
LUA

log=$work/session.log
cd "$work"
timeout 120 ardour7-lua "$work/session.lua" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
if grep -q '^Error' "$log" || ! grep -q 'sorvint host session done' "$log"; then
    cat "$log" >&2
    exit 1
fi
grep -E 'dBFS|controls' "$log" || true
# The saved session keeps the plug-in's component state as a base64 chunk.
chunk=$(sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$work/session/session.ardour" | sed -n 1p)
printf '%s' "$chunk" | base64 -d > "$work/chunk.bin" || true
if [[ -z $chunk ]] || ! grep -aq 'ZQ01' "$work/chunk.bin"; then
    echo "the saved session holds no plug-in state with the Sorvint tag" >&2
    exit 1
fi
# The Mono track's state names the voice it was loaded as.
route_chunk=$(awk '/<Route .*name="Mono"/,/<\/Route>/' "$work/session/session.ardour" |
              sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' | sed -n 1p)
printf '%s' "$route_chunk" | base64 -d > "$work/voice.bin" || true
if ! grep -aq 'ZQVN' "$work/voice.bin" || ! grep -aq 'Hyperpop Snap' "$work/voice.bin"; then
    echo "the Mono track's saved state does not name its voice" >&2
    exit 1
fi
