/*
 * Translates host parameters between normalised values, plain values and text, and describes them
 * for the host. An index is decoded into an address whose operation selects the rule: a module
 * control's spec, the fixed master level range, or a peak guard control. Text that cannot be read
 * gives no value, while the numeric conversions return their input where they have no rule. The
 * functions keep no state, and display text is made on a copy of the rack.
 */
#include "sorvint/plugin/state/controller_parameters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/parameter/host_parameters.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/plugin/abi/text_fields.hpp"

namespace sorvint {

namespace {

using rack::ParamOperation;

// Returns null when the module has no control with that number, so each caller tests the pointer
// before using it.
const rack::ParamSpec* control_of(const rack::ParamAddress& a) noexcept {
    const rack::ModuleSpec& spec = rack::module_spec_of(static_cast<rack::ModuleKind>(a.kind));
    return a.control < spec.controls.size() ? &spec.controls[a.control] : nullptr;
}

std::string_view unit_text(rack::Unit unit) noexcept {
    switch (unit) {
        case rack::Unit::Db: return "dB";
        case rack::Unit::Hz: return "Hz";
        case rack::Unit::Ms: return "ms";
        case rack::Unit::S: return "s";
        case rack::Unit::Percent: return "%";
        case rack::Unit::Ratio: return ":1";
        case rack::Unit::Semitones: return "st";
        case rack::Unit::Cents: return "ct";
        case rack::Unit::Degrees: return "\u00B0";
        case rack::Unit::None: break;
    }
    return "";
}

// Both tables are indexed by the value of guard_control, so their order must follow that
// enumeration and each other.
constexpr std::string_view kGuardShortTitles[4] = {"Ceiling", "Release", "Hold", "Auto Release"};
constexpr std::string_view kGuardUnits[4] = {"dB", "ms", "ms", "%"};

// For a peak guard address the kind field holds the control number. Capping it at 3 keeps it
// inside the four-entry tables above: a kind of 7 reads as 3.
fx::PeakGuardControl guard_control(const rack::ParamAddress& a) noexcept {
    return static_cast<fx::PeakGuardControl>(std::min<std::uint8_t>(a.kind, 3));
}

bool is_ascii_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// A module's switch and its controls share the module's unit; the master level, the master switch
// and the peak guard all fall to the master unit.
std::int32_t parameter_unit_id(std::uint32_t index) noexcept {
    const rack::ParamAddress a = rack::param_address_decode(index);
    if (a.operation == ParamOperation::ModuleSwitch || a.operation == ParamOperation::ModuleControl) {
        return rack::module_unit_id(static_cast<rack::ModuleKind>(a.kind));
    }
    return rack::kMasterUnitId;
}

void fill_parameter_info(std::uint32_t index, Vst3ParameterInfo& info) {
    const rack::ParamAddress a = rack::param_address_decode(index);
    const std::string title = rack::param_title_text(index);
    // The full title serves as the short one unless a case below replaces it, as it does for the
    // master parameters.
    std::string short_title = title;
    std::string_view units;
    // Zero steps describe a continuous parameter and one step an on/off switch.
    std::int32_t steps = 0;
    std::int32_t flags = VST3_PARAM_CAN_AUTOMATE;
    switch (a.operation) {
        case ParamOperation::ModuleSwitch:
            short_title = std::string(rack::module_display_name(static_cast<rack::ModuleKind>(a.kind))) + " on";
            steps = 1;
            break;
        case ParamOperation::ModuleControl:
            if (const rack::ParamSpec* spec = control_of(a)) {
                short_title = std::string(spec->label);
                if (spec->value_kind == rack::ValueKind::Choice) {
                    // Four options need 3 steps. The empty case is tested first because size() - 1
                    // would wrap on an unsigned zero.
                    steps = spec->options.empty() ? 0 : static_cast<std::int32_t>(spec->options.size() - 1);
                    flags |= VST3_PARAM_IS_LIST;
                } else {
                    units = unit_text(spec->unit);
                }
            }
            break;
        case ParamOperation::MasterLevel: units = "dB"; break;
        case ParamOperation::MasterSwitch: steps = 1; break;
        case ParamOperation::PeakGuardControl:
            short_title = std::string(kGuardShortTitles[static_cast<std::size_t>(guard_control(a))]);
            units = kGuardUnits[static_cast<std::size_t>(guard_control(a))];
            break;
        case ParamOperation::None: break;
    }
    info.id = index;
    copy_to_utf16_field(title, info.title, 128);
    copy_to_utf16_field(short_title, info.short_title, 128);
    copy_to_utf16_field(units, info.units, 128);
    info.step_count = steps;
    info.default_normalized_value = static_cast<double>(rack::param_default_normalized(index));
    info.unit_id = parameter_unit_id(index);
    info.flags = flags;
}

// The rack is taken by value on purpose: the parameter is set on this copy and formatted from it,
// so the caller's rack keeps its own value.
std::string parameter_display_text(std::uint32_t index, float normalized, rack::RackState rack) {
    rack::param_set_normalized(index, rack, normalized);
    return rack::param_display_text(index, rack);
}

std::optional<double> param_value_from_text(std::uint32_t index, std::string_view text) {
    // Surrounding spaces are expected to be gone already, as get_param_value_by_string ensures;
    // the switch words below are compared whole.
    if (text.empty()) return std::nullopt;
    const rack::ParamAddress a = rack::param_address_decode(index);
    switch (a.operation) {
        case ParamOperation::ModuleSwitch:
        case ParamOperation::MasterSwitch: {
            std::string lower(text);
            for (char& c : lower) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            // Any other text, "off" included, reads as 0.0, so a switch refuses only empty text.
            return lower == "1" || lower == "on" || lower == "true" ? 1.0 : 0.0;
        }
        case ParamOperation::ModuleControl: {
            const rack::ParamSpec* spec = control_of(a);
            if (spec == nullptr) return std::nullopt;
            const auto plain = rack::param_spec_parse_text(*spec, text);
            if (!plain) return std::nullopt;
            return static_cast<double>(rack::param_spec_normalize(*spec, *plain));
        }
        case ParamOperation::MasterLevel: {
            // Trailing letters are dropped as a unit, then the space before them: "-6 dB" becomes
            // "-6".
            std::string_view number = text;
            while (!number.empty() && is_ascii_letter(number.back())) number.remove_suffix(1);
            number = trim(number);
            // std::from_chars does not accept a leading plus sign, so "+3" would fail without
            // this.
            if (!number.empty() && number.front() == '+') number.remove_prefix(1);
            double value = 0.0;
            const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            // The number must use up the whole text: "-6 3" stops after the -6 and is refused.
            if (number.empty() || ec != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
                return std::nullopt;
            }
            // The level runs from -24 to +12 dB, 36 dB in all: -6 gives 18 / 36 = 0.5, and +20 is
            // held to 1.0.
            return std::clamp((value + 24.0) / 36.0, 0.0, 1.0);
        }
        case ParamOperation::PeakGuardControl: {
            const auto control = guard_control(a);
            const auto plain = fx::parse_peak_guard_control_text(fx::peak_guard_control_spec(control), text);
            if (!plain) return std::nullopt;
            return static_cast<double>(fx::peak_guard_control_to_normalized(control, *plain));
        }
        case ParamOperation::None: break;
    }
    return std::nullopt;
}

std::optional<std::string> utf16_field_to_utf8(const vst3_char16* text, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && text[length] != 0) ++length;
    // Reaching the capacity means no terminator was found, so the text is refused instead of being
    // cut short.
    if (length == capacity) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // The length test comes first, so a high surrogate at the very end is refused without
            // looking past the text.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            // Joins a surrogate pair and steps over its second unit: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        append_utf8(out, cp);
    }
    return out;
}

double normalized_param_to_plain(std::uint32_t index, double normalized) noexcept {
    // Indexes beyond the rack's parameters are passed through before any decoding.
    if (index >= rack::kParamCount) return normalized;
    const rack::ParamAddress a = rack::param_address_decode(index);
    const auto v = static_cast<float>(normalized);
    switch (a.operation) {
        case ParamOperation::ModuleControl:
            if (const rack::ParamSpec* spec = control_of(a)) return rack::param_spec_denormalize(*spec, v);
            return normalized;
        // Inverse of the level mapping used for text: 0.5 gives 18 - 24 = -6 dB. The clamp keeps
        // the result between -24 and +12.
        case ParamOperation::MasterLevel: return static_cast<float>(std::clamp(v, 0.0f, 1.0f) * 36.0f - 24.0f);
        case ParamOperation::PeakGuardControl: return fx::peak_guard_control_from_normalized(guard_control(a), v);
        // For switches the plain and the normalised value are the same number.
        default: return normalized;
    }
}

double plain_param_to_normalized(std::uint32_t index, double plain) noexcept {
    if (index >= rack::kParamCount) return plain;
    const rack::ParamAddress a = rack::param_address_decode(index);
    const auto p = static_cast<float>(plain);
    switch (a.operation) {
        case ParamOperation::ModuleControl:
            if (const rack::ParamSpec* spec = control_of(a)) return rack::param_spec_normalize(*spec, p);
            return plain;
        // The clamp comes after the scaling: 30 dB gives 54 / 36 = 1.5 and is held to 1.0.
        case ParamOperation::MasterLevel: return std::clamp((p + 24.0f) / 36.0f, 0.0f, 1.0f);
        case ParamOperation::PeakGuardControl: return fx::peak_guard_control_to_normalized(guard_control(a), p);
        default: return plain;
    }
}

}  // namespace sorvint
