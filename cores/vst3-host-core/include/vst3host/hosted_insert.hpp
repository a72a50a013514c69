#pragma once
// HostedInsert: a track's hosted plug-in as the engine keeps it, the hosted
// processor behind the lock that the UI thread (editors, state, presets) and
// the render path share, with the insert's bypass byte and wet mix; and the
// operations that take that lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "vst3host/discovery/plugin_presets.hpp"
#include "vst3host/editor/editor_view.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"
#include "vst3host/plugin_state.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/offline_bounce.hpp"
#include "vst3host/runtime/process_clock.hpp"

namespace vst3host {

// Copies share the processor and the bypass byte; a copy keeps the processor
// alive after its track dropped the insert.
struct HostedInsert {
    ClassRecord class_record;
    SharedHostedProcessor processor;              // never null
    std::shared_ptr<std::atomic<bool>> bypassed;  // never null; false for a new insert
    float wet_mix = 1.0f;                         // 0..1
};

// The processor moved behind a new lock, with its class record, bypass false
// and wet mix 1.0.
HostedInsert new_hosted_insert(HostedProcessor processor);

// The processor's lock, waiting for it. Error: kind 47 when it is poisoned.
// [any-thread]
[[nodiscard]] std::expected<PoisonableMutex<HostedProcessor>::Guard, Vst3HostError> lock_insert_processor(
    const HostedInsert& insert);

// [UI-thread or job-thread] Activates the processor at `sample_rate` with
// blocks of up to `max_block_frames` under its lock. Errors: kind 50 "plugin
// mutex poisoned"; those of activate_processor.
[[nodiscard]] std::expected<void, Vst3HostError> activate_insert(const HostedInsert& insert, double sample_rate,
                                                                 std::size_t max_block_frames);

// [any-thread] Resets the processor when its lock is free at once and not
// poisoned; otherwise does nothing.
void reset_insert_if_idle(const HostedInsert& insert);

// [UI-thread] The plug-in's presets read under the lock; empty when the lock
// is poisoned or the list does not read.
std::vector<PluginPresetInfo> list_insert_presets(const HostedInsert& insert);

// [UI-thread] Loads the preset at `index` under the lock. Errors: kind 50
// "plugin mutex poisoned"; those of select_factory_preset.
[[nodiscard]] std::expected<PluginPresetInfo, Vst3HostError> select_insert_preset(const HostedInsert& insert,
                                                                                  std::uint64_t index);

// [UI-thread] The stored state of the insert under the lock, read leniently,
// with the controller's state when it is a separate object. Errors: kind 50
// "plugin mutex poisoned"; those of capture_stored_state.
[[nodiscard]] std::expected<StoredPluginState, Vst3HostError> capture_insert_state(const HostedInsert& insert);

// [UI-thread] capture_insert_state when the lock is free at once: none when
// it is held elsewhere; otherwise that result.
[[nodiscard]] std::optional<std::expected<StoredPluginState, Vst3HostError>> try_capture_insert_state(
    const HostedInsert& insert);

// [any-thread] One stereo block through the insert in place: nothing (and no
// lock) when it is bypassed or its mix is 0 or below; otherwise min(left,
// right) frames under the processor's lock, blended with a dry copy by
// mix_insert_output when the mix is below kFullWetMix. Errors: kind 47 for a
// poisoned lock; the runtime's, returned unchanged (the channels then hold
// what it left).
[[nodiscard]] std::expected<void, Vst3HostError> process_insert_block(const HostedInsert& insert,
                                                                      std::span<float> left, std::span<float> right,
                                                                      const ProcessClock& clock);

// [job-thread] process_insert_block with the default transport, no
// automation and no events.
[[nodiscard]] std::expected<void, Vst3HostError> process_insert_offline(const HostedInsert& insert,
                                                                        std::span<float> left,
                                                                        std::span<float> right);

// [job-thread, processor locked] A whole render buffer through the insert's
// processor in place, lined up with the input: the plug-in is reset, its
// latency L refreshed, the input processed followed by L frames of silence
// and the first L output frames dropped, so both channels keep
// min(left, right) frames; a mix below kFullWetMix then blends with the dry
// input. Errors: those of refresh_latency and process_stereo_block.
[[nodiscard]] std::expected<void, Vst3HostError> process_insert_aligned(HostedProcessor& processor, float wet_mix,
                                                                        std::vector<float>& left,
                                                                        std::vector<float>& right);

// [UI-thread] The insert's recipe and state under its lock. Errors: kind 47
// for a poisoned lock; those of snapshot_processor.
[[nodiscard]] std::expected<InsertSnapshot, Vst3HostError> snapshot_insert(const HostedInsert& insert);

// [job-thread] A new offline processor from the snapshot's recipe and state,
// at `sample_rate` with blocks of up to `max_block_frames`, its MIDI mapping
// prepared as the live one's was. Errors: those of create_hosted_processor
// and map_midi_controllers.
[[nodiscard]] std::expected<HostedProcessor, Vst3HostError> create_insert_replacement(const InsertSnapshot& snapshot,
                                                                                     double sample_rate,
                                                                                     std::size_t max_block_frames);

}  // namespace vst3host
