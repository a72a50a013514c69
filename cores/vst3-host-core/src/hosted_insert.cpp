/*
 * Wraps a hosted processor as an insert that can be shared between threads. The processor sits
 * behind a shared mutex that can be poisoned, and the functions taking a HostedInsert lock it and
 * check for poisoning before they use the plug-in. Block processing works in place and blends the
 * dry signal back in when the mix is partial. A snapshot of one processor can later be turned into
 * a fresh replacement with the same recipe and state.
 */
#include "vst3host/hosted_insert.hpp"

#include "vst3host/insert_mix.hpp"
#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/block_processing.hpp"
#include "vst3host/runtime/midi_mapping.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace vst3host {

namespace {

Vst3HostError poisoned_plugin_lock() { return Vst3HostError::state_encoding("plugin mutex poisoned"); }

// Expects a guard that already holds the lock, so the blocking and the non-blocking capture share
// the same poisoning check and read the plug-in under one lock.
std::expected<StoredPluginState, Vst3HostError> capture_under(PoisonableMutex<HostedProcessor>::Guard& guard) {
    if (guard.poisoned()) return std::unexpected(poisoned_plugin_lock());
    PluginObjects& plugin = *guard->plugin;
    return capture_stored_state(guard->class_record.uid, plugin.component(), plugin.separate_controller(), false);
}

}  // namespace

HostedInsert new_hosted_insert(HostedProcessor processor) {
    // Copied out first, because the processor itself is moved into the shared mutex in the next
    // statement.
    ClassRecord record = processor.class_record;
    return HostedInsert{std::move(record), std::make_shared<PoisonableMutex<HostedProcessor>>(std::move(processor)),
                        std::make_shared<std::atomic<bool>>(false), 1.0f};
}

std::expected<PoisonableMutex<HostedProcessor>::Guard, Vst3HostError> lock_insert_processor(
    const HostedInsert& insert) {
    auto guard = insert.processor->lock();
    if (guard.poisoned()) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::SharedProcessorUnavailable));
    }
    return guard;
}

std::expected<void, Vst3HostError> activate_insert(const HostedInsert& insert, double sample_rate,
                                                   std::size_t max_block_frames) {
    auto guard = insert.processor->lock();
    if (guard.poisoned()) return std::unexpected(poisoned_plugin_lock());
    return activate_processor(*guard, sample_rate, max_block_frames);
}

void reset_insert_if_idle(const HostedInsert& insert) {
    // Does not wait: if another thread holds the processor, the reset is skipped and not made up
    // for later.
    auto guard = insert.processor->try_lock();
    if (!guard || guard->poisoned()) return;
    reset_processor_state(**guard);
}

std::vector<PluginPresetInfo> list_insert_presets(const HostedInsert& insert) {
    auto guard = insert.processor->lock();
    // An empty list can mean a poisoned lock as well as a plug-in without presets.
    if (guard.poisoned()) return {};
    PluginObjects& plugin = *guard->plugin;
    return list_insert_presets(plugin.component(), plugin.controller());
}

std::expected<PluginPresetInfo, Vst3HostError> select_insert_preset(const HostedInsert& insert, std::uint64_t index) {
    auto guard = insert.processor->lock();
    if (guard.poisoned()) return std::unexpected(poisoned_plugin_lock());
    auto selected = select_factory_preset(*guard, index);
    if (!selected) return std::unexpected(std::move(selected.error()));
    return std::move(selected->preset);
}

std::expected<StoredPluginState, Vst3HostError> capture_insert_state(const HostedInsert& insert) {
    auto guard = insert.processor->lock();
    return capture_under(guard);
}

// The two layers differ: nullopt means the processor was busy and a later try may work, while an
// inner error means the lock was poisoned or the capture failed.
std::optional<std::expected<StoredPluginState, Vst3HostError>> try_capture_insert_state(const HostedInsert& insert) {
    auto guard = insert.processor->try_lock();
    if (!guard) return std::nullopt;
    return capture_under(*guard);
}

std::expected<void, Vst3HostError> process_insert_block(const HostedInsert& insert, std::span<float> left,
                                                        std::span<float> right, const ProcessClock& clock) {
    const float mix = insert.wet_mix;
    // Written as a negated comparison so that a NaN mix also counts as dry. A bypassed or fully
    // dry insert leaves the audio untouched and never takes the lock.
    if (insert.bypassed->load(std::memory_order_relaxed) || !(mix > 0.0f)) return {};
    auto guard = lock_insert_processor(insert);
    if (!guard) return std::unexpected(std::move(guard.error()));
    // With 512 left and 500 right samples, 500 are processed and the last 12 on the left stay as
    // they were.
    const std::size_t frames = std::min(left.size(), right.size());
    left = left.first(frames);
    right = right.first(frames);
    if (mix >= kFullWetMix) return process_stereo_block(**guard, left, right, {}, {}, clock);
    // Processing overwrites the buffers, so a partial mix must save the dry signal beforehand; a
    // full wet mix has returned already and skips the copies.
    const std::vector<float> dry_left(left.begin(), left.end());
    const std::vector<float> dry_right(right.begin(), right.end());
    if (auto processed = process_stereo_block(**guard, left, right, {}, {}, clock); !processed) return processed;
    mix_insert_output(left, right, dry_left, dry_right, mix);
    return {};
}

std::expected<void, Vst3HostError> process_insert_offline(const HostedInsert& insert, std::span<float> left,
                                                          std::span<float> right) {
    return process_insert_block(insert, left, right, ProcessClock());
}

// Takes no lock, so the caller must have sole use of the processor. The output is shifted to line
// up with the input, which keeps the dry and wet signals in step when they are mixed.
std::expected<void, Vst3HostError> process_insert_aligned(HostedProcessor& processor, float wet_mix,
                                                          std::vector<float>& left, std::vector<float>& right) {
    const std::size_t frames = std::min(left.size(), right.size());
    left.resize(frames);
    right.resize(frames);
    reset_processor_state(processor);
    auto latency = refresh_latency(processor);
    if (!latency) return std::unexpected(std::move(latency.error()));
    std::vector<float> dry_left;
    std::vector<float> dry_right;
    if (wet_mix < kFullWetMix) {
        dry_left = left;
        dry_right = right;
    }
    // Silence is added so that the delayed end of the signal comes out too. With 1000 frames and a
    // latency of 64, 1064 are processed, the first 64 are dropped below, and the 1000 left match
    // the dry copy.
    left.resize(frames + *latency, 0.0f);
    right.resize(frames + *latency, 0.0f);
    if (auto processed = process_stereo_block(processor, left, right, {}, {}, ProcessClock()); !processed) {
        return processed;
    }
    left.erase(left.begin(), left.begin() + *latency);
    right.erase(right.begin(), right.begin() + *latency);
    if (wet_mix < kFullWetMix) mix_insert_output(left, right, dry_left, dry_right, wet_mix);
    return {};
}

std::expected<InsertSnapshot, Vst3HostError> snapshot_insert(const HostedInsert& insert) {
    // The lock is held until the snapshot is complete, so other lock holders cannot change the
    // processor halfway.
    auto guard = lock_insert_processor(insert);
    if (!guard) return std::unexpected(std::move(guard.error()));
    return snapshot_processor(**guard);
}

std::expected<HostedProcessor, Vst3HostError> create_insert_replacement(const InsertSnapshot& snapshot,
                                                                       double sample_rate,
                                                                       std::size_t max_block_frames) {
    const ProcessorRecipe& recipe = snapshot.recipe;
    auto made = create_hosted_processor(recipe.module, recipe.class_record, recipe.host_name, recipe.audio_layout,
                                        ProcessSettings{sample_rate, max_block_frames, true}, recipe.output_capture,
                                        recipe.event_inputs, snapshot.state);
    if (!made) return std::unexpected(std::move(made.error()));
    // The mapping is applied to the finished processor, so it comes after creation. If it fails,
    // the new processor is dropped and the caller gets the error, not a partly configured
    // replacement.
    if (recipe.midi_mapping) {
        if (auto mapped = map_midi_controllers(*made, *recipe.midi_mapping); !mapped) {
            return std::unexpected(std::move(mapped.error()));
        }
    }
    return made;
}

}  // namespace vst3host
