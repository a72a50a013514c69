#include "vst3host/hosted_insert.hpp"

#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/block_processing.hpp"
#include "vst3host/runtime/program_lists.hpp"

namespace vst3host {

namespace {

Vst3HostError poisoned_plugin_lock() { return Vst3HostError::state_encoding("plugin mutex poisoned"); }

std::expected<StoredPluginState, Vst3HostError> capture_under(PoisonableMutex<HostedProcessor>::Guard& guard) {
    if (guard.poisoned()) return std::unexpected(poisoned_plugin_lock());
    PluginObjects& plugin = *guard->plugin;
    return capture_stored_state(guard->class_record.uid, plugin.component(), plugin.separate_controller(), false);
}

}  // namespace

HostedInsert new_hosted_insert(HostedProcessor processor) {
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
    auto guard = insert.processor->try_lock();
    if (!guard || guard->poisoned()) return;
    reset_processor_state(**guard);
}

std::vector<PluginPresetInfo> list_insert_presets(const HostedInsert& insert) {
    auto guard = insert.processor->lock();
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

std::optional<std::expected<StoredPluginState, Vst3HostError>> try_capture_insert_state(const HostedInsert& insert) {
    auto guard = insert.processor->try_lock();
    if (!guard) return std::nullopt;
    return capture_under(*guard);
}

}  // namespace vst3host
