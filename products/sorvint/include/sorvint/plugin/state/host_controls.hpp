#pragma once
// The parameter exchange between the host, the editor, state restores and
// the audio thread. Per host parameter: the latest normalised value stamped
// with a generation and a changed mark; the latest whole rack with its
// generation; the meters the audio thread leaves for the editor.
//
// Generations are serial numbers: "a is newer than b" when int32(a - b) > 0,
// and 0 is never used. No stored generation is left more than 2^30 behind the
// counter: the engine-lock holder re-stamps older ones, keeping their order
// against the whole racks, so a wrapped counter never makes a new write lose.
//
// Writers never wait for the audio thread; the audio thread only tries the
// hand-over and current-rack locks. Lock order: current rack, then hand-over.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "sorvint/plugin/state/breakable_lock.hpp"
#include "sorvint/plugin/state/tail_watch.hpp"

namespace sorvint {

inline constexpr std::uint32_t kOldestGenerationDistance = 1u << 30;
inline constexpr std::uint32_t kNoLatencyRead = 0xFFFFFFFFu;

// What the chain's meters read; the initial values are those of a silent rack.
struct MeterReadings {
    float input_db = -60.0f;
    float output_db = -60.0f;
    float peak_db = -60.0f;
    float reduction_db = 0.0f;
    rack::BandLevels band_levels{};
    bool clip = false;
};

// What the editor reads each frame.
struct EditorSnapshot {
    std::uint64_t meter_blocks = 0;  // meter captures so far: a change means audio reached them
    std::uint32_t meter_rate = 48000;
    rack::RackState rack;
    float input_db = -60.0f;
    float output_db = -60.0f;
    float peak_db = -60.0f;
    float reduction_db = 0.0f;
    rack::BandLevels band_levels{};
    bool clip = false;
};

struct HandOverSlot {
    std::uint32_t generation = 1;
    std::optional<rack::RackState> rack;
};

struct CurrentRack {
    std::uint32_t generation = 1;
    rack::RackState rack;
};

enum class VoiceBank : std::uint8_t { Factory = 0, User = 1 };

// The voice the rack was loaded as: what the state saves beside the rack and
// the editor shows as its current voice.
struct RackVoice {
    std::string name;
    VoiceBank bank = VoiceBank::Factory;
    // The rack as the voice gave it; none for a voice edited before the state
    // that restored it was saved.
    std::optional<rack::RackState> source;
};

// Every write takes a new generation, so a reader sees that it changed.
struct VoiceSlot {
    std::uint32_t generation = 0;
    std::optional<RackVoice> voice;
};

struct HostControls {
    // Low 32 bits: the value's float bits; high 32 bits: its generation.
    std::array<std::atomic<std::uint64_t>, rack::kParamCount> values{};
    std::array<std::atomic<std::uint8_t>, rack::kParamCount> changed{};
    std::atomic<std::uint8_t> any_changed{0};
    std::atomic<std::uint8_t> rack_pending{0};
    BreakableLock<HandOverSlot> hand_over;
    BreakableLock<CurrentRack> current;
    std::atomic<std::uint32_t> generation_counter{1};
    std::uint32_t applied_generation = 1;  // under the engine lock only
    TailWatch tail_watch;
    // Meters: written under the engine lock, read by anyone; a reader may mix
    // two blocks' readings, which is fine for display.
    std::array<std::atomic<float>, 4> levels_db{};  // input, output, peak, reduction
    std::array<std::atomic<float>, 8> band_levels{};  // centre Hz, cut dB per band
    std::atomic<bool> clip{false};
    std::atomic<std::uint64_t> meter_blocks{0};  // bumped by every capture
    std::atomic<std::uint32_t> meter_rate{48000};
    // The latency getLatencySamples answered last, and the true-peak guard's
    // share of it; kNoLatencyRead before the host first asked.
    std::atomic<std::uint32_t> host_latency{kNoLatencyRead};
    std::atomic<std::uint32_t> host_guard_latency{0};
    BreakableLock<VoiceSlot> voice;
    std::atomic<bool> state_refused{false};  // the last restore was refused; cleared by a good one

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<float>::is_always_lock_free);
};

// Serial-number order of generations.
constexpr bool generation_newer(std::uint32_t a, std::uint32_t b) noexcept {
    return static_cast<std::int32_t>(a - b) > 0;
}

// [any-thread] The default rack in every slot with generation 1. Throws
// rack::ContractFailure when the catalogue lacks a tail module's switch.
std::shared_ptr<HostControls> controls_new(std::uint32_t sample_rate);

// [any-thread] A new generation: the counter plus 1, 0 skipped.
std::uint32_t controls_next_generation(HostControls& controls) noexcept;
// Test hook: the next generation taken is `value` + 1 (0 skipped).
void controls_set_generation_counter(HostControls& controls, std::uint32_t value) noexcept;

// [any-thread] Index >= 225 is ignored. The value is cleaned first
// (sanitize_parameter_value); the slot takes a new generation by the store
// rule and is marked changed for the audio thread.
void controls_set_normalized(HostControls& controls, std::uint32_t index, float value) noexcept;
// [any-thread, waits for the current-rack lock for a module switch] As
// controls_set_normalized; true when the value switched a module whose delay
// counts in the latency, so that the current rack's latency changed.
bool controls_set_normalized_reporting_latency(HostControls& controls, std::uint32_t index, float value);
// [any-thread] As controls_set_normalized, without the changed mark (the
// value is already in the engine).
void controls_store_applied(HostControls& controls, std::uint32_t index, float value) noexcept;

// [any-thread, waits for the current-rack and hand-over locks] Publishes a
// whole rack (sanitised first) for the audio thread; true when its latency
// sources (the guard mode, the Pitch Tune module on) differ from the current
// rack's. A publish overtaken by a later one changes nothing and reports false.
bool controls_publish_rack(HostControls& controls, rack::RackState rack);

// [engine-lock holder, real-time safe] Moves a pending whole rack (with newer
// single values laid over it) and newer single values into `engine_rack`;
// true when anything changed (the caller then reconfigures the chain).
bool controls_sync_into_engine(HostControls& controls, rack::RackState& engine_rack) noexcept;

// [any-thread, waits for the current-rack lock] The current whole rack with
// newer single values laid over it.
rack::RackState controls_current_rack(HostControls& controls);

// [any-thread] 0.0 for an index >= 225; a module switch reads the current
// rack, any other parameter its slot.
double controls_normalized(HostControls& controls, std::uint32_t index);

// The slot value of a parameter, without the current rack (index < 225).
float controls_slot_value(const HostControls& controls, std::uint32_t index) noexcept;
std::uint32_t controls_slot_generation(const HostControls& controls, std::uint32_t index) noexcept;

// [engine-lock holder, real-time safe] Also counts the capture.
void controls_capture_meters(HostControls& controls, const MeterReadings& meters) noexcept;
// [any-thread]
MeterReadings controls_meters(const HostControls& controls) noexcept;
EditorSnapshot editor_snapshot(HostControls& controls);

// How long meters that no capture renewed keep their reading, in seconds: a
// host that stops calling the plug-in (a stopped transport, a host that
// renders offline and then plays the result) leaves them at rest after it.
inline constexpr double kMeterRestSeconds = 0.3;

// When the editor last saw the capture count change.
struct MeterWatch {
    std::uint64_t blocks = 0;
    std::optional<std::chrono::steady_clock::time_point> changed;  // none before the first look
};

// [editor-thread] Notes a changed capture count at `now`; once the count
// stood still for kMeterRestSeconds, the snapshot's meters read as a silent
// rack's (-60 dB, no reduction, no band cuts, no clip).
void rest_idle_meters(EditorSnapshot& snapshot, MeterWatch& watch, std::chrono::steady_clock::time_point now) noexcept;

// [any-thread, waits for the voice lock] Replaces the voice; the slot's new
// generation (0 when the lock is broken and nothing changed).
std::uint32_t controls_set_voice(HostControls& controls, std::optional<RackVoice> voice);
// [any-thread, waits for the voice lock]
VoiceSlot controls_voice(HostControls& controls);
// [any-thread, waits for the voice and current-rack locks] The voice with
// whether the current rack still equals its source.
struct VoiceState {
    RackVoice voice;
    bool edited = false;
};
std::optional<VoiceState> controls_voice_state(HostControls& controls);

// [any-thread, waits for the current-rack lock] The latency of the current
// rack at the engine's rate (the meter rate), as the chain runs it from the
// next block: the true-peak guard's look-ahead and Pitch Tune's delay.
std::uint32_t controls_latency_samples(HostControls& controls);
// [host-thread, waits for the current-rack lock] controls_latency_samples,
// remembered with its guard share as what the host has read.
std::uint32_t controls_report_latency(HostControls& controls);
// [any-thread, waits for the current-rack lock] The host has read a latency
// that is no longer the rack's.
bool controls_latency_unread(HostControls& controls);
// [any-thread, lock-free] A tail module in the current chain is switched on.
bool tail_is_infinite(const HostControls& controls) noexcept;

// A host value cleaned for its parameter: non-finite → 0, then 0..1;
// switches become 0 or 1; a module control goes through its plain value and
// back; a non-finite peak-guard value becomes the control's default; an
// index that addresses nothing gives 0.
float sanitize_parameter_value(std::uint32_t index, float value) noexcept;

}  // namespace sorvint
