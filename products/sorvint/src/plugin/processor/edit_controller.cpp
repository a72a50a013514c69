// The IEditController, IUnitInfo and IProgramListData tables of the
// component object. The one program list, "Voices", holds the factory
// presets and then the user bank, listed anew by every call that needs it.
//
// Sections: IEditController; IUnitInfo; program list;
// IProgramListData; tables.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/preset/factory_presets.hpp"
#include "rack/domain/preset/preset_document.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/plugin/abi/text_fields.hpp"
#include "sorvint/plugin/processor/component.hpp"
#include "sorvint/plugin/processor/component_slots.hpp"
#include "sorvint/plugin/state/controller_parameters.hpp"
#include "sorvint/plugin/state/plugin_state.hpp"
#include "sorvint/state/preset_bank.hpp"

namespace sorvint {

using namespace slots;

namespace {

// Unit ids equal their indexes, 0 to 22, so this one bound serves both the index check in
// get_unit_info and the id check in select_unit.
constexpr std::int32_t kUnitCount = 23;

// ---- program list ----
constexpr vst3_program_list_id kVoicesListId = 0;
// The program-change parameter: one past the rack's parameters, in the root
// unit, whose list it selects from.
constexpr vst3_param_id kProgramChangeId = rack::kParamCount;

// One entry of the list: a factory preset, or a file of the user bank.
struct Program {
    // Also the key by which a program is found again: the text parser and current_program match on
    // names, not on stored positions.
    std::string name;
    // A view, not a copy, so it must point at text that outlives the Program, as the literal
    // "User" does.
    std::string_view category;
    // Set only for a user preset; program_rack and load_program tell the two kinds apart by its
    // presence.
    std::optional<BankEntry> user;
};

// The program at `index` (not negative); the bank is listed only for the user part.
std::optional<Program> program_at(std::int32_t index) {
    // Callers refuse negative indexes first, because a negative value would wrap to a huge
    // position here.
    const auto position = static_cast<std::size_t>(index);
    if (position < rack::kFactoryPresetCount) {
        const std::string_view name = rack::factory_preset_names()[position];
        return Program{std::string(name), rack::factory_category_text(rack::factory_preset_category(name)),
                       std::nullopt};
    }
    std::vector<BankEntry> bank = list_user_presets();
    // Cannot wrap, since positions below the factory count have already returned. If there were
    // 100 factory presets and 3 user files, index 102 would give 2, the last file, and 103 would
    // find nothing.
    const std::size_t user = position - rack::kFactoryPresetCount;
    // The bank can shrink between a caller's count and this listing, so an index that was in range
    // a moment ago may still end here.
    if (user >= bank.size()) return std::nullopt;
    // Braced initialisers are evaluated left to right, so the stem is copied before the entry is
    // moved from. Putting the move first could leave the name empty.
    return Program{bank[user].stem, "User", std::move(bank[user])};
}

// A program's rack, built from the default rack; nothing when it cannot be read.
std::optional<rack::RackState> program_rack(const Program& program) {
    // Factory racks are fetched by name. A user file is read only now, so one that was deleted or
    // damaged after the listing yields nothing.
    if (!program.user) return rack::factory_preset_rack(program.name);
    const auto document = read_preset_file(program.user->path);
    if (!document) return std::nullopt;
    const auto rack = rack::rack_from_preset_document(*document);
    if (!rack) return std::nullopt;
    return *rack;
}

// Lists the bank on each call, so two calls can disagree. Code that turns an index into a
// normalised value should take one count and use it throughout.
std::size_t program_count() { return rack::kFactoryPresetCount + list_user_presets().size(); }

// Spreads the positions evenly over 0 to 1: in a list of 5, index 2 gives 2 / 4 = 0.5. A list of
// one maps to 0, which avoids dividing by zero.
double program_normalized(std::size_t index, std::size_t count) {
    return count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.0;
}

// Inverse of program_normalized, rounding to the nearest position: with 5 programs, 0.6 becomes
// 2.4 and then 2. For a list that is not empty the result stays below count.
std::size_t program_index(double normalized, std::size_t count) {
    // The finite test has to come before the clamp, because std::clamp lets NaN through and lround
    // has no defined result for it. Infinities also become 0, not the nearer end.
    const double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
    return count > 1 ? static_cast<std::size_t>(std::lround(v * static_cast<double>(count - 1))) : 0;
}

// The list position of the rack's voice; 0 without one or for a voice the
// list no longer holds.
std::size_t current_program(HostControls& controls) {
    // The voice is looked up by bank and name on each call, because a user preset's position
    // shifts when files are added or removed before it.
    const VoiceSlot slot = controls_voice(controls);
    if (!slot.voice) return 0;
    if (slot.voice->bank == VoiceBank::Factory) {
        const auto names = rack::factory_preset_names();
        const auto at = std::find(names.begin(), names.end(), slot.voice->name);
        return at == names.end() ? 0 : static_cast<std::size_t>(at - names.begin());
    }
    const std::vector<BankEntry> bank = list_user_presets();
    for (std::size_t i = 0; i < bank.size(); ++i) {
        // User positions start after the factory presets, the same layout that program_at takes
        // apart.
        if (bank[i].stem == slot.voice->name) return rack::kFactoryPresetCount + i;
    }
    return 0;
}

// The host picked a program: its rack is published with its voice, and the
// host re-reads every value (it set only the program parameter itself).
void load_program(ComponentObject& o, double normalized) {
    // The position comes from one listing and the program from a second, so the lookup can fail
    // even for a clamped value.
    const auto program = program_at(static_cast<std::int32_t>(program_index(normalized, program_count())));
    if (!program) return;
    const auto rack = program_rack(*program);
    // Both early returns come before anything is published, so a program that cannot be read
    // leaves the current rack and voice as they were.
    if (!rack) return;
    HostControls& controls = *o.controls;
    // Publishing is the left operand so that it happens whether or not the component is active;
    // only the latency restart depends on the active flag.
    if (controls_publish_rack(controls, *rack) && o.active.load()) {
        queue_host_notification(*o.link, HostNotification{NotificationKind::RestartLatency, 0, 0.0});
    }
    // Done after publishing, so that the rack stored with the voice is the one the controls now
    // hold, not the one being replaced.
    controls_set_voice(controls, RackVoice{program->name, program->user ? VoiceBank::User : VoiceBank::Factory,
                                           controls_current_rack(controls)});
    queue_host_notification(*o.link, HostNotification{NotificationKind::RestartValues, 0, 0.0});
}

void fill_program_change_info(Vst3ParameterInfo& info) {
    // Clears the fields that are not set below, such as the units and the default value, so
    // nothing from the host's buffer remains.
    info = Vst3ParameterInfo{};
    info.id = kProgramChangeId;
    copy_to_utf16_field("Voice", info.title, 128);
    copy_to_utf16_field("Voice", info.short_title, 128);
    // Steps are the gaps between programs, one fewer than their number: 5 programs have 4 steps,
    // which matches the spacing of program_normalized.
    info.step_count = static_cast<std::int32_t>(program_count() - 1);
    info.unit_id = VST3_ROOT_UNIT_ID;
    // Unlike the rack's parameters, this one is not flagged as automatable.
    info.flags = VST3_PARAM_IS_PROGRAM_CHANGE | VST3_PARAM_IS_LIST;
}

// ---- IEditController ----
vst3_tresult VST3_API set_state(void* p, Vst3IBStream* stream) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        const vst3_tresult result = set_state_body(o, stream);
        // Drained only after the new state has been accepted; when it is refused, queued
        // notifications stay for a later call.
        if (result == VST3_RESULT_OK) drain_host_notifications(*o.link);
        return result;
    });
}

vst3_tresult VST3_API get_state(void* p, Vst3IBStream* stream) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        // Pending notifications go out before the state is written to the stream.
        drain_host_notifications(*o.link);
        return get_state_body(o, stream);
    });
}

std::int32_t VST3_API get_parameter_count(void*) noexcept {
    return static_cast<std::int32_t>(rack::param_count()) + 1;  // and the program change
}

// False for the program change as well, so each caller here has to test for kProgramChangeId
// before or beside this check.
bool valid_id(vst3_param_id id) noexcept { return id < rack::kParamCount; }

vst3_tresult VST3_API get_parameter_info(void*, std::int32_t index, Vst3ParameterInfo* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (info == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
        // Index and id are the same number throughout, and the program change, one past the rack's
        // parameters, takes the last index.
        if (static_cast<vst3_param_id>(index) == kProgramChangeId) {
            fill_program_change_info(*info);
            return VST3_RESULT_OK;
        }
        if (!valid_id(static_cast<vst3_param_id>(index))) return VST3_INVALID_ARGUMENT;
        fill_parameter_info(static_cast<std::uint32_t>(index), *info);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_param_string_by_value(void* p, vst3_param_id id, vst3_param_value value,
                                                vst3_char16* text) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        if (text == nullptr) return VST3_INVALID_ARGUMENT;
        if (id == kProgramChangeId) {
            // Yields nothing if the bank shrank between the count and the lookup; the host is then
            // shown a dash instead of an error.
            const auto program = program_at(static_cast<std::int32_t>(program_index(value, program_count())));
            copy_to_utf16_field(program ? program->name : std::string("\u2014"), text, 128);
            return VST3_RESULT_OK;
        }
        if (!valid_id(id)) return VST3_INVALID_ARGUMENT;
        // The value is formatted against a copy of the current rack, so asking for the text of a
        // value does not set it.
        const std::string shown =
            parameter_display_text(id, static_cast<float>(value), controls_current_rack(*o.controls));
        copy_to_utf16_field(shown, text, 128);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_param_value_by_string(void*, vst3_param_id id, vst3_char16* text,
                                                vst3_param_value* value) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (text == nullptr || value == nullptr || (!valid_id(id) && id != kProgramChangeId)) {
            return VST3_INVALID_ARGUMENT;
        }
        // Refuses text with no terminator within 128 units, and text with unpaired surrogates.
        const auto utf8 = utf16_field_to_utf8(text, 128);
        if (!utf8) return VST3_INVALID_ARGUMENT;
        // A view into utf8, which must stay alive and unchanged for as long as trimmed is used.
        std::string_view trimmed = *utf8;
        // The range from tab to carriage return covers the characters 9 to 13, so line feeds,
        // vertical tabs and form feeds count as space too.
        const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!trimmed.empty() && space(trimmed.front())) trimmed.remove_prefix(1);
        while (!trimmed.empty() && space(trimmed.back())) trimmed.remove_suffix(1);
        if (id == kProgramChangeId) {
            // Taken once, so that the loop bound and the normalised result rest on the same list
            // length.
            const std::size_t count = program_count();
            for (std::size_t i = 0; i < count; ++i) {
                const auto program = program_at(static_cast<std::int32_t>(i));
                // The match is exact, including case, and the first hit wins: a factory preset is
                // found before a user preset of the same name. An entry that vanished during the
                // search is skipped.
                if (program && program->name == trimmed) {
                    *value = program_normalized(i, count);
                    return VST3_RESULT_OK;
                }
            }
            return VST3_RESULT_FALSE;
        }
        const auto parsed = param_value_from_text(id, trimmed);
        // On failure the host's value is left untouched.
        if (!parsed) return VST3_RESULT_FALSE;
        *value = *parsed;
        return VST3_RESULT_OK;
    });
}

// The program change's plain value is the program's list position.
vst3_param_value VST3_API normalized_param_to_plain(void*, vst3_param_id id, vst3_param_value value) noexcept {
    return guarded(value, [&] {
        // In a list of 5, a value of 0.5 gives the plain value 2.
        if (id == kProgramChangeId) return static_cast<double>(program_index(value, program_count()));
        // The sorvint:: prefix is needed: unqualified, the name would find this three-argument
        // table entry, which hides the two-argument function meant here.
        return sorvint::normalized_param_to_plain(id, value);
    });
}

vst3_param_value VST3_API plain_param_to_normalized(void*, vst3_param_id id, vst3_param_value value) noexcept {
    return guarded(value, [&] {
        if (id != kProgramChangeId) return sorvint::plain_param_to_normalized(id, value);
        const std::size_t count = program_count();
        // Rounds before clamping, so fractions go to the nearest program: in a list of 5, 2.6
        // becomes 3 and then 0.75, while 9 is held to 4 and gives 1.0.
        const double position = std::isfinite(value) ? std::clamp(std::round(value), 0.0, count - 1.0) : 0.0;
        return program_normalized(static_cast<std::size_t>(position), count);
    });
}

vst3_param_value VST3_API get_param_normalized(void* p, vst3_param_id id) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(0.0, [&] {
        if (id == kProgramChangeId) return program_normalized(current_program(*o.controls), program_count());
        if (!valid_id(id)) return 0.0;
        // Reading a rack parameter is one of the host calls that deliver what an earlier program
        // change left queued. The program parameter returns above without draining.
        drain_host_notifications(*o.link);
        return controls_normalized(*o.controls, id);
    });
}

vst3_tresult VST3_API set_param_normalized(void* p, vst3_param_id id, vst3_param_value value) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(VST3_RESULT_FALSE, [&] {
        // Hosts pick a program under their own locks (Ardour 7 holds the one its
        // restartComponent takes): the restarts wait for the next host call.
        if (id == kProgramChangeId) {
            // Returns without reaching the drain at the end of this function, which is what keeps
            // the queued restarts waiting.
            load_program(o, value);
            return VST3_RESULT_OK;
        }
        if (!valid_id(id)) return VST3_INVALID_ARGUMENT;
        // The setter must stay on the left of the &&, otherwise an inactive component would skip
        // the change itself and not just the latency notification.
        if (controls_set_normalized_reporting_latency(*o.controls, id, static_cast<float>(value)) &&
            o.active.load()) {
            queue_host_notification(*o.link, HostNotification{NotificationKind::RestartLatency, 0, 0.0});
        }
        // Delivers the restart queued just above, along with anything still waiting from an
        // earlier program change.
        drain_host_notifications(*o.link);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API set_component_handler(void* p, Vst3IComponentHandler* handler) noexcept {
    ComponentObject& o = object<kController>(p);
    return guarded(VST3_RESULT_FALSE, [&] { return sorvint::set_component_handler(*o.link, handler); });
}

// There is a view only while the link is open and a view maker and an
// editor-state constructor are registered.
void* VST3_API create_view(void* p, const char*) noexcept {
    const ComponentObject& o = object<kController>(p);
    return guarded<void*>(nullptr, [&]() -> void* {
        const EditorViewMaker maker = registered_editor_view_maker();
        // With no maker registered the host gets a null view. The explicit void* return type lets
        // both branches share one type.
        return maker != nullptr ? maker(o, registered_editor_state()) : nullptr;
    });
}

// ---- IUnitInfo ----
std::int32_t VST3_API get_unit_count(void*) noexcept { return kUnitCount; }

vst3_tresult VST3_API get_unit_info(void*, std::int32_t index, Vst3UnitInfo* info) noexcept {
    if (index < 0 || index >= kUnitCount || info == nullptr) return VST3_INVALID_ARGUMENT;
    info->id = index;
    // The tree is flat: unit 0 is the root and each other unit is its direct child.
    info->parent_unit_id = index == 0 ? VST3_NO_PARENT_UNIT_ID : VST3_ROOT_UNIT_ID;
    // Stays in place for an index that is neither the master unit nor a module's unit.
    std::string_view name = "Sorvint";
    if (index == rack::kMasterUnitId) {
        name = "Master";
    } else if (const auto kind = rack::unit_module_kind(index)) {
        name = rack::module_display_name(*kind);
    }
    copy_to_utf16_field(name, info->name, 128);
    // The 0 given to the root is the value of kVoicesListId. Only the root carries the list, so
    // the program-change parameter has to sit in that unit to select from it.
    info->program_list_id = index == 0 ? 0 : VST3_NO_PROGRAM_LIST_ID;
    return VST3_RESULT_OK;
}

std::int32_t VST3_API get_program_list_count(void*) noexcept { return 1; }

vst3_tresult VST3_API get_program_list_info(void*, std::int32_t index, Vst3ProgramListInfo* info) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (index != 0 || info == nullptr) return VST3_INVALID_ARGUMENT;
        // The count reflects the bank at this moment; a later get_program_name lists it again and
        // refuses an index that no longer exists.
        const std::vector<BankEntry> bank = list_user_presets();
        info->id = kVoicesListId;
        copy_to_utf16_field("Voices", info->name, 128);
        info->program_count = static_cast<std::int32_t>(rack::kFactoryPresetCount + bank.size());
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_program_name(void*, vst3_program_list_id list, std::int32_t index,
                                       vst3_char16* name) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        // The negative check belongs here because program_at expects an index that is not
        // negative.
        if (list != kVoicesListId || name == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
        const auto program = program_at(index);
        if (!program) return VST3_INVALID_ARGUMENT;
        copy_to_utf16_field(program->name, name, 128);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API get_program_info(void*, vst3_program_list_id list, std::int32_t index, const char* attribute,
                                       vst3_char16* value) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (list != kVoicesListId || attribute == nullptr || value == nullptr || index < 0) {
            return VST3_INVALID_ARGUMENT;
        }
        const std::string_view id(attribute);
        // The attribute name arrives as raw bytes from the host, so malformed text is turned away
        // before it is compared.
        if (!json::is_valid_utf8(id)) return VST3_RESULT_FALSE;
        const auto program = program_at(index);
        if (!program) return VST3_INVALID_ARGUMENT;
        // Three attribute names share one answer, the category. The test follows the program
        // lookup, so a bad index is reported as an invalid argument even when the attribute is
        // unknown.
        if (id != "Style" && id != "Category" && id != "Instrument") return VST3_RESULT_FALSE;
        copy_to_utf16_field(program->category, value, 128);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API has_program_pitch_names(void*, vst3_program_list_id, std::int32_t) noexcept {
    return VST3_RESULT_FALSE;
}

vst3_tresult VST3_API get_program_pitch_name(void*, vst3_program_list_id, std::int32_t, std::int16_t,
                                             vst3_char16*) noexcept {
    return VST3_INVALID_ARGUMENT;
}

vst3_unit_id VST3_API get_selected_unit(void* p) noexcept { return object<kUnits>(p).selected_unit.load(); }

vst3_tresult VST3_API select_unit(void* p, vst3_unit_id id) noexcept {
    if (id < 0 || id >= kUnitCount) return VST3_INVALID_ARGUMENT;
    // Stored only after the range check, so get_selected_unit reports a unit that get_unit_info
    // can describe, provided the initial value is one too.
    object<kUnits>(p).selected_unit.store(id);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API get_unit_by_bus(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      vst3_unit_id* unit) noexcept {
    // The bus and channel arguments play no part: whatever is asked about belongs to the root
    // unit.
    if (unit == nullptr) return VST3_INVALID_ARGUMENT;
    *unit = VST3_ROOT_UNIT_ID;
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API set_unit_program_data(void*, std::int32_t, std::int32_t, Vst3IBStream*) noexcept {
    return VST3_INVALID_ARGUMENT;
}

// ---- IProgramListData ----
vst3_tresult VST3_API program_data_supported(void*, vst3_program_list_id list) noexcept {
    // Covers reading only; set_program_data does not accept data for any list.
    return list == kVoicesListId ? VST3_RESULT_TRUE : VST3_RESULT_FALSE;
}

vst3_tresult VST3_API get_program_data(void*, vst3_program_list_id list, std::int32_t index,
                                       Vst3IBStream* stream) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        if (list != kVoicesListId || stream == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
        const auto program = program_at(index);
        if (!program) return VST3_INVALID_ARGUMENT;
        const auto rack = program_rack(*program);
        // A different result from the one above: here the program exists in the list but its rack
        // could not be read.
        if (!rack) return VST3_RESULT_FALSE;
        // Encodes the program's own rack, so a host can fetch any program's data without loading
        // it or disturbing the current rack.
        return write_state_stream(stream, plugin_state_encode(*rack));
    });
}

vst3_tresult VST3_API set_program_data(void*, vst3_program_list_id, std::int32_t, Vst3IBStream*) noexcept {
    return VST3_NOT_IMPLEMENTED;
}

// Entries are matched to slots by position, in the interface's order: the base interface, then
// initialize and terminate, then the controller's own methods. Swapping two with the same
// signature, such as the two plain and normalised conversions, would still compile.
constexpr Vst3IEditControllerVtbl kControllerTable{query_interface<kController>,
                                                   add_ref<kController>,
                                                   release<kController>,
                                                   initialize<kController>,
                                                   terminate<kController>,
                                                   set_state,  // setComponentState: the same entry
                                                   set_state,
                                                   get_state,
                                                   get_parameter_count,
                                                   get_parameter_info,
                                                   get_param_string_by_value,
                                                   get_param_value_by_string,
                                                   normalized_param_to_plain,
                                                   plain_param_to_normalized,
                                                   get_param_normalized,
                                                   set_param_normalized,
                                                   set_component_handler,
                                                   create_view};

// There is no initialize or terminate here, since IUnitInfo extends the base interface directly;
// the unit methods start right after release.
constexpr Vst3IUnitInfoVtbl kUnitTable{query_interface<kUnits>,
                                       add_ref<kUnits>,
                                       release<kUnits>,
                                       get_unit_count,
                                       get_unit_info,
                                       get_program_list_count,
                                       get_program_list_info,
                                       get_program_name,
                                       get_program_info,
                                       has_program_pitch_names,
                                       get_program_pitch_name,
                                       get_selected_unit,
                                       select_unit,
                                       get_unit_by_bus,
                                       set_unit_program_data};

constexpr Vst3IProgramListDataVtbl kProgramTable{query_interface<kPrograms>, add_ref<kPrograms>,
                                                 release<kPrograms>,        program_data_supported,
                                                 get_program_data,          set_program_data};

}  // namespace

// The tables have static storage, so these references stay valid for as long as the library is
// loaded. The entries themselves are reachable from outside only through them.
const Vst3IEditControllerVtbl& edit_controller_table() noexcept { return kControllerTable; }
const Vst3IUnitInfoVtbl& unit_info_table() noexcept { return kUnitTable; }
const Vst3IProgramListDataVtbl& program_list_data_table() noexcept { return kProgramTable; }

}  // namespace sorvint
