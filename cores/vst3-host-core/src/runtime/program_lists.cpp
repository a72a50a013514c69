/*
 * Lists a plug-in's built-in programs and loads one into a running processor. A selection by index
 * or name reads the list afresh, fetches the program's data, wraps it as stored state and passes
 * it to restore_running_state, the same path that serves saved states. Listing treats missing
 * support as an empty result, whereas selecting reports an error.
 */
#include "vst3host/runtime/program_lists.hpp"

#include <algorithm>
#include <array>

#include "vst3/units.h"
#include "vst3host/base64.hpp"
#include "vst3host/com/host_stream.hpp"
#include "vst3host/model/plugin_ref.hpp"
#include "vst3host/model/text_fields.hpp"

namespace vst3host {

namespace {

// The controller is asked first and the component only as a fallback; the result is empty if
// neither offers the interface.
PluginRef<Vst3IUnitInfo> unit_info_of(Vst3IComponent* component, Vst3IEditController* controller) {
    if (auto units = query_plugin_interface<Vst3IUnitInfo>(controller, vst3::kIidIUnitInfo)) return units;
    return query_plugin_interface<Vst3IUnitInfo>(component, vst3::kIidIUnitInfo);
}

std::string string128_text(const vst3_string128& text) { return text_from_string128(std::span<const char16_t>(text)); }

std::expected<FactoryPresetSelection, Vst3HostError> select_preset(HostedProcessor& processor,
                                                                   const PluginPresetInfo& preset) {
    PluginObjects& plugin = *processor.plugin;
    auto data = read_program_data(plugin.component(), plugin.controller(), preset.list_id,
                                  static_cast<std::int32_t>(preset.index));
    if (!data) return std::unexpected(std::move(data.error()));
    // The data is encoded as stored state under this class's uid, which restore_running_state
    // checks against when decoding. The selection is returned only once the restore has succeeded.
    FactoryPresetSelection selection{preset, {processor.class_record.uid, base64_encode(*data), std::nullopt}};
    if (auto restored = restore_running_state(processor, selection.state); !restored) {
        return std::unexpected(std::move(restored.error()));
    }
    return selection;
}

}  // namespace

// Reads the first program list only. No unit interface, no list or a failed list query gives an
// empty result; a count above `program_limit` is an error.
std::expected<std::vector<PluginPresetInfo>, Vst3HostError> read_program_lists(Vst3IComponent* component,
                                                                              Vst3IEditController* controller,
                                                                              std::int32_t program_limit) {
    std::vector<PluginPresetInfo> presets;
    const PluginRef<Vst3IUnitInfo> units = unit_info_of(component, controller);
    if (!units) return presets;
    Vst3IUnitInfo* u = units.get();
    Vst3ProgramListInfo list{};
    if (u->vtbl->get_program_list_count(u) < 1 || u->vtbl->get_program_list_info(u, 0, &list) != VST3_RESULT_OK) {
        return presets;
    }
    if (list.program_count > program_limit) {
        return std::unexpected(Vst3HostError::unsupported_program_count(list.program_count));
    }
    for (std::int32_t i = 0; i < list.program_count; ++i) {
        vst3_string128 name{};
        // A program without a readable name is skipped, but the others keep the plug-in's
        // numbering. If program 1 of 0 to 2 fails, the entries have indices 0 and 2, so an index
        // is not a position in the vector.
        if (u->vtbl->get_program_name(u, list.id, i, name) != VST3_RESULT_OK) continue;
        PluginPresetInfo preset{static_cast<std::uint64_t>(i), list.id, string128_text(name), {}, false};
        vst3_string128 category{};
        // The category is optional; without it the preset stays uncategorised and is not marked as
        // a user preset.
        if (u->vtbl->get_program_info(u, list.id, i, "Category", category) == VST3_RESULT_OK) {
            preset.category = string128_text(category);
            preset.is_user = equals_ascii_case(preset.category, "User");
        }
        presets.push_back(std::move(preset));
    }
    return presets;
}

// Errors become an empty list here, so a plug-in with too many programs looks the same as one with
// none.
std::vector<PluginPresetInfo> list_insert_presets(Vst3IComponent* component, Vst3IEditController* controller) {
    auto presets = read_program_lists(component, controller, kInsertProgramLimit);
    return presets ? std::move(*presets) : std::vector<PluginPresetInfo>{};
}

std::expected<StateBytes, Vst3HostError> read_program_data(Vst3IComponent* component, Vst3IEditController* controller,
                                                           std::int32_t list_id, std::int32_t program_index) {
    // The component is tried first here, the reverse of the order in unit_info_of.
    PluginRef<Vst3IProgramListData> data =
        query_plugin_interface<Vst3IProgramListData>(component, vst3::kIidIProgramListData);
    if (!data) data = query_plugin_interface<Vst3IProgramListData>(controller, vst3::kIidIProgramListData);
    if (!data) return std::unexpected(Vst3HostError::abi_call_failed("query IProgramListData", VST3_NO_INTERFACE));
    HostRef<HostStream> stream = empty_stream();
    if (!stream) return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::StateExceedsCapacity));
    Vst3IProgramListData* d = data.get();
    // The plug-in writes into the host's stream, whose bytes are returned only if the call
    // succeeds.
    if (const vst3_tresult r = d->vtbl->get_program_data(d, list_id, program_index, stream->stream());
        r != VST3_RESULT_OK) {
        return std::unexpected(Vst3HostError::abi_call_failed("IProgramListData::getProgramData", r));
    }
    return stream_bytes(*stream);
}

std::expected<FactoryPresetSelection, Vst3HostError> select_factory_preset(HostedProcessor& processor,
                                                                           std::uint64_t index) {
    const std::vector<PluginPresetInfo> presets =
        list_insert_presets(processor.plugin->component(), processor.plugin->controller());
    // Searched by the stored index rather than by subscript, because skipped programs leave gaps.
    const PluginPresetInfo* preset = find_preset_by_index(presets, index);
    if (preset == nullptr) {
        return std::unexpected(Vst3HostError::state_encoding("unknown factory preset index " + std::to_string(index)));
    }
    return select_preset(processor, *preset);
}

std::expected<FactoryPresetSelection, Vst3HostError> select_factory_preset_by_name(HostedProcessor& processor,
                                                                                   std::string_view name) {
    const std::vector<PluginPresetInfo> presets =
        list_insert_presets(processor.plugin->component(), processor.plugin->controller());
    // ASCII case is ignored and the first match wins, so of two presets named "Lead" and "LEAD"
    // the later one can be reached only by index.
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [name](const PluginPresetInfo& p) { return equals_ascii_case(p.name, name); });
    if (preset == presets.end()) {
        return std::unexpected(Vst3HostError::state_encoding("factory preset `" + std::string(name) + "` not found"));
    }
    return select_preset(processor, *preset);
}

std::expected<void, Vst3HostError> restore_running_state(HostedProcessor& processor, const StoredPluginState& stored) {
    auto snapshot = decode_stored_state(processor.class_record.uid, stored, false);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    PluginObjects& plugin = *processor.plugin;
    const bool separate = plugin.separate_controller() != nullptr;
    // Nothing to apply: there is no component state, and controller state counts only when the
    // controller is a separate object.
    if (!snapshot->component_state && (!separate || !snapshot->controller_state)) return {};
    // Refused before anything is changed; a processor with this kind of layout takes new state by
    // being replaced.
    if (std::holds_alternative<AudioLayoutRequest>(processor.audio_layout)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::RestoreThroughReplacement));
    }
    HostComponentHandler& handler = processor.handler();
    // Counted before the restore, so the discard below can tell edits that were already waiting
    // from those the plug-in reports while restoring.
    const std::size_t queued_before = handler.pending_edit_count();
    // Raised before the plug-in sees the new state, and not lowered again if the restore fails.
    handler.raise_mapping_generation();
    if (processor.event_inputs) handler.raise_layout_generation();
    auto restored = restore_processor_state(*snapshot, plugin.component(), plugin.controller(), separate);
    if (!restored) return restored;
    // Edits made against the old state would overwrite restored values, so they are dropped, but
    // only after success; a failed restore leaves them queued.
    processor.pending_edits.clear();
    handler.discard_parameter_edits(queued_before);
    return {};
}

}  // namespace vst3host
