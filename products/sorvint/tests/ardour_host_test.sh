#!/usr/bin/env bash
# Loads the built bundle in a real host, Ardour 7, run headless: its VST3
# scanner indexes the bundle from a private ~/.vst3, then a Lua session on the
# dummy backend at 48000 Hz inserts the plug-in on a stereo track, sets a
# parameter, switches Pitch Tune on and reads the latency Ardour asks for after
# the plug-in's restart (Pitch Tune's 626 frames), rolls the transport for one
# second, saves the session, loads it again and reads the parameter and the
# latency back.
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
backend:set_sample_rate(48000)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the engine did not start")
local s = create_session("$work/session", "session", 48000)
assert(s, "no session")
assert(s:nominal_sample_rate() == 48000, "session rate")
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
assert(p:to_insert():signal_latency() == 626, "latency with Pitch Tune " .. p:to_insert():signal_latency())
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
assert(latency == 626, "the plug-in's latency with Pitch Tune reads " .. latency)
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
# The saved session keeps the plug-in's component state as a base64 chunk.
chunk=$(sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$work/session/session.ardour" | head -n 1)
printf '%s' "$chunk" | base64 -d > "$work/chunk.bin" || true
if [[ -z $chunk ]] || ! grep -aq 'ZQ01' "$work/chunk.bin"; then
    echo "the saved session holds no plug-in state with the Sorvint tag" >&2
    exit 1
fi
