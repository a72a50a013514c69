#pragma once
// Factory presets of a hosted plug-in: its first program list read through
// IUnitInfo, one program's data through IProgramListData, a preset selected
// on a running instance, and a stored state loaded into one.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3host/discovery/plugin_presets.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/plugin_state.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace vst3host {

// Program counts the probe child and the insert layer accept.
inline constexpr std::int32_t kProbeProgramLimit = 8192;
inline constexpr std::int32_t kInsertProgramLimit = 2147483647;

// [main-thread] The programs of list 0 in the plug-in's order, read through
// IUnitInfo of `controller` (null when there is none), else of `component`.
// No IUnitInfo, no list or an unreadable list info give an empty list; a
// program whose name does not read is left out; an unreadable "Category"
// gives an empty category. Error: kind 4 for more programs than
// `program_limit`.
[[nodiscard]] std::expected<std::vector<PluginPresetInfo>, Vst3HostError> read_program_lists(
    Vst3IComponent* component, Vst3IEditController* controller, std::int32_t program_limit);

// [main-thread] read_program_lists with kInsertProgramLimit; any failure
// gives an empty list.
std::vector<PluginPresetInfo> list_insert_presets(Vst3IComponent* component, Vst3IEditController* controller);

// [main-thread] The bytes getProgramData writes for program `program_index`
// of list `list_id`, through IProgramListData of the component, else of the
// controller. Errors: kind 7 "query IProgramListData" (kNoInterface) when
// neither answers it, kind 7 "IProgramListData::getProgramData".
[[nodiscard]] std::expected<StateBytes, Vst3HostError> read_program_data(Vst3IComponent* component,
                                                                         Vst3IEditController* controller,
                                                                         std::int32_t list_id,
                                                                         std::int32_t program_index);

// The preset chosen and the state now loaded, for the caller to keep.
struct FactoryPresetSelection {
    PluginPresetInfo preset;
    StoredPluginState state;  // the program's data as component state, no controller state
};

// [main-thread] Loads the program whose index is `index` into the running
// instance. Errors: kind 50 "unknown factory preset index <index>", those of
// read_program_data and restore_running_state.
[[nodiscard]] std::expected<FactoryPresetSelection, Vst3HostError> select_factory_preset(HostedProcessor& processor,
                                                                                       std::uint64_t index);

// [main-thread] The same for the first program named `name` in any ASCII
// case. Error: kind 50 "factory preset `<name>` not found".
[[nodiscard]] std::expected<FactoryPresetSelection, Vst3HostError> select_factory_preset_by_name(
    HostedProcessor& processor, std::string_view name);

// [main-thread] Decodes `stored` for the instance's class and writes it into
// the component and controller. The instance must be prepared again for MIDI
// controllers afterwards, and, with an event input selection, activated
// again. Edits the plug-in queued before the load are discarded, those it
// queued while loading stay. Errors: those of decode_stored_state and
// restore_processor_state; kind 35 for a requested audio layout.
[[nodiscard]] std::expected<void, Vst3HostError> restore_running_state(HostedProcessor& processor,
                                                                       const StoredPluginState& stored);

}  // namespace vst3host
