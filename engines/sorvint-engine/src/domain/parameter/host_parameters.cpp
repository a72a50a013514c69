/*
 * Gives a host access to the rack's parameters by id: reading, writing, defaults, titles and
 * display text. Apart from param_plain_to_normalized, which takes a decoded address, the functions
 * decode the id and branch on its operation. Module controls are scaled and shown through their
 * ParamSpec, peak guard controls through the fx functions, the master level linearly in dB, and
 * switches as 0 or 1. Only param_set_normalized changes the RackState. An address without a
 * control reads as 0 or a dash, and writing to it changes nothing.
 */
#include "rack/domain/parameter/host_parameters.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "domain/parameter/number_text.hpp"
#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/parameter/control_mapping.hpp"

namespace rack {

namespace {

constexpr std::string_view kNone = "\u2014";
constexpr float kMasterSpanDb = kMasterLevelMaxDb - kMasterLevelMinDb;

// The control an address names, or null when its module has no such control.
const ParamSpec* control_spec(const ParamAddress& address) {
    const auto kind = static_cast<ModuleKind>(address.kind);
    // The kind is checked first, so module_spec_of is not asked about an invalid one.
    if (!is_valid_kind(kind)) return nullptr;
    const auto controls = module_spec_of(kind).controls;
    // Callers index the module's values only after a non-null result, which makes this the bounds
    // check for those accesses.
    return address.control < controls.size() ? &controls[address.control] : nullptr;
}

// The address field that holds the module kind elsewhere holds the guard control's number for
// PeakGuardControl.
fx::PeakGuardControl guard_control(const ParamAddress& address) {
    return static_cast<fx::PeakGuardControl>(address.kind);
}

float switch_value(std::uint8_t on) { return on != 0 ? 1.0f : 0.0f; }

// The finite test has to come first, because std::clamp lets NaN through.
float unit_interval(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

}  // namespace

float param_get_normalized(ParamId id, const RackState& rack) noexcept {
    const ParamAddress address = param_address_decode(id);
    switch (address.operation) {
        case ParamOperation::ModuleSwitch:
            // The kind is used as an index without a check here, so param_address_decode must
            // yield ModuleSwitch only for modules the rack holds.
            return switch_value(rack.modules[address.kind].enabled);
        case ParamOperation::ModuleControl: {
            const ParamSpec* spec = control_spec(address);
            return spec ? param_spec_normalize(*spec, rack.modules[address.kind].values[address.control]) : 0.0f;
        }
        case ParamOperation::MasterLevel:
            // Linear in dB and not limited here: the result stays within 0 to 1 only while the
            // stored level is within its limits, as param_set_normalized leaves it.
            return (rack.master_level_db - kMasterLevelMinDb) / kMasterSpanDb;
        case ParamOperation::MasterSwitch:
            return switch_value(rack.master_switch);
        case ParamOperation::PeakGuardControl: {
            const auto control = guard_control(address);
            return fx::peak_guard_control_to_normalized(control, fx::peak_guard_control_value(rack.guard, control));
        }
        case ParamOperation::None:
            break;
    }
    return 0.0f;
}

void param_set_normalized(ParamId id, RackState& rack, float normalized) noexcept {
    const ParamAddress address = param_address_decode(id);
    // NaN and infinity become 0, which turns a switch off and puts a module control or the master
    // level at its low end. A finite value is not limited yet; the branches below do that.
    const float n = std::isfinite(normalized) ? normalized : 0.0f;
    switch (address.operation) {
        case ParamOperation::ModuleSwitch:
            // The halfway point counts as on: 0.5 enables the module, 0.49 disables it.
            rack.modules[address.kind].enabled = n >= 0.5f ? 1 : 0;
            break;
        case ParamOperation::ModuleControl:
            if (const ParamSpec* spec = control_spec(address)) {
                rack.modules[address.kind].values[address.control] = param_spec_denormalize(*spec, n);
                // The whole rack is sanitized after a control write, not just the value written.
                // An address without a control skips both steps.
                rack_sanitize(rack);
            }
            break;
        case ParamOperation::MasterLevel: {
            const float level = n * kMasterSpanDb + kMasterLevelMinDb;
            // A level write also sanitizes the guard settings, which the two switch writes do not.
            fx::sanitize_peak_guard_settings(rack.guard);
            // A position beyond 0 to 1 ends at the nearer limit. If the product overflows to
            // infinity, the level becomes 0 dB instead.
            rack.master_level_db =
                std::isfinite(level) ? std::clamp(level, kMasterLevelMinDb, kMasterLevelMaxDb) : 0.0f;
            break;
        }
        case ParamOperation::MasterSwitch:
            rack.master_switch = n >= 0.5f ? 1 : 0;
            break;
        case ParamOperation::PeakGuardControl: {
            // A non-finite value maps to the control's default.
            const auto control = guard_control(address);
            fx::set_peak_guard_control(rack.guard, control,
                                       fx::peak_guard_control_from_normalized(control, normalized));
            break;
        }
        case ParamOperation::None:
            break;
    }
}

// Needs no rack, since the plain value comes from the caller. NaN differs by operation: a module
// control takes the position of its default, because param_spec_normalize replaces it, while the
// master level gives 0.
float param_plain_to_normalized(const ParamAddress& address, float plain) noexcept {
    switch (address.operation) {
        case ParamOperation::ModuleControl: {
            const ParamSpec* spec = control_spec(address);
            return spec ? unit_interval(param_spec_normalize(*spec, plain)) : 0.0f;
        }
        case ParamOperation::MasterLevel:
            return unit_interval((plain - kMasterLevelMinDb) / kMasterSpanDb);
        case ParamOperation::PeakGuardControl:
            return unit_interval(fx::peak_guard_control_to_normalized(guard_control(address), plain));
        default:
            // Covers both switches and None. NaN fails the comparison and gives 0.
            return plain >= 0.5f ? 1.0f : 0.0f;
    }
}

float param_default_normalized(ParamId id) noexcept {
    const ParamAddress address = param_address_decode(id);
    switch (address.operation) {
        case ParamOperation::ModuleSwitch:
            // A module's switch default comes from its catalogue entry, not from any rack.
            return switch_value(module_spec_of(static_cast<ModuleKind>(address.kind)).default_enabled);
        case ParamOperation::ModuleControl: {
            const ParamSpec* spec = control_spec(address);
            return spec ? param_spec_normalize(*spec, spec->default_value) : 0.0f;
        }
        case ParamOperation::MasterLevel:
            // The position of 0 dB: (0 - min) / span, the same scale as in param_get_normalized.
            return -kMasterLevelMinDb / kMasterSpanDb;
        case ParamOperation::MasterSwitch:
            return 1.0f;
        case ParamOperation::PeakGuardControl: {
            const auto control = guard_control(address);
            // The default goes through the same conversion as a live guard value, so the two
            // positions can be compared directly.
            return fx::peak_guard_control_to_normalized(control, fx::peak_guard_control_spec(control).default_value);
        }
        case ParamOperation::None:
            break;
    }
    return 0.0f;
}

std::string param_title_text(ParamId id) {
    const ParamAddress address = param_address_decode(id);
    switch (address.operation) {
        case ParamOperation::ModuleSwitch:
            return fmt::format("{} / Enabled", module_display_name(static_cast<ModuleKind>(address.kind)));
        case ParamOperation::ModuleControl: {
            const ParamSpec* spec = control_spec(address);
            // An address whose control does not exist still gets a title, with a question mark in
            // place of the label.
            return fmt::format("{} / {}", module_display_name(static_cast<ModuleKind>(address.kind)),
                               spec ? spec->label : std::string_view("?"));
        }
        case ParamOperation::MasterLevel:
            return "Master / Level";
        case ParamOperation::MasterSwitch:
            return "Master / Limiter";
        case ParamOperation::PeakGuardControl:
            return fmt::format("Master / Peak Guard / {}", fx::peak_guard_control_spec(guard_control(address)).label);
        case ParamOperation::None:
            break;
    }
    return std::string(kNone);
}

std::string param_display_text(ParamId id, const RackState& rack) {
    const ParamAddress address = param_address_decode(id);
    switch (address.operation) {
        case ParamOperation::ModuleSwitch:
            return rack.modules[address.kind].enabled != 0 ? "On" : "Off";
        case ParamOperation::ModuleControl: {
            const ParamSpec* spec = control_spec(address);
            // The stored value is passed on as it is. param_value_text limits numbers itself and
            // shows a dash for a choice index outside the options.
            return spec ? param_value_text(*spec, rack.modules[address.kind].values[address.control])
                        : std::string(kNone);
        }
        case ParamOperation::MasterLevel:
            return detail::fixed_text(rack.master_level_db, 1, true) + " dB";
        case ParamOperation::MasterSwitch:
            return rack.master_switch != 0 ? "On" : "Off";
        case ParamOperation::PeakGuardControl: {
            const auto control = guard_control(address);
            // The text depends on the guard's mode as well as on the value, so a mode change can
            // alter what an untouched control shows.
            return fx::format_peak_guard_control(control, fx::peak_guard_control_value(rack.guard, control),
                                                 rack.guard.mode != fx::GuardMode::Live);
        }
        case ParamOperation::None:
            break;
    }
    // Reached for None and for an operation outside the enumerators, so the caller gets a dash
    // instead of an empty string.
    return std::string(kNone);
}

}  // namespace rack
