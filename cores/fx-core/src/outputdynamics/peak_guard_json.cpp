/*
 * Reads and writes PeakGuardSettings and GuardMode as JSON. Text is parsed first and its value
 * handed to read_peak_guard_settings, which picks one of two constant records that differ only in
 * their json::Extra rule. Errors travel back as the unexpected side of the result.
 */
#include "fx/outputdynamics/peak_guard_json.hpp"

#include <array>

namespace fx {

namespace {

constexpr std::array<json::EnumName<GuardMode>, 2> kGuardModeNames{{
    {"live", GuardMode::Live},
    {"truePeak", GuardMode::TruePeak},
}};

constexpr auto kClosedRecord = peak_guard_settings_record(json::Extra::Refuse);
constexpr auto kOpenRecord = peak_guard_settings_record(json::Extra::Skip);

}  // namespace

std::expected<GuardMode, json::Error> GuardModeCodec::read(json::Value v) {
    // The kind is tested before the name lookup, so a number or an object gets an error about its
    // type, not about a wrong name.
    if (v.kind() != json::Kind::String) return std::unexpected(json::invalid_type(v, "variant identifier"));
    return json::read_enum(v, kGuardModeNames);
}

void GuardModeCodec::write(json::Writer& w, GuardMode mode) { w.value(json::enum_name(mode, kGuardModeNames)); }

void write_peak_guard_settings(json::Writer& w, const PeakGuardSettings& settings) { kClosedRecord.write(w, settings); }

std::expected<PeakGuardSettings, json::Error> read_peak_guard_settings(json::Value v, json::Extra extra) {
    return extra == json::Extra::Refuse ? kClosedRecord.read(v) : kOpenRecord.read(v);
}

std::expected<PeakGuardSettings, json::Error> peak_guard_settings_from_text(std::string_view text, json::Extra extra) {
    return json::read_text(text, [extra](json::Value v) { return read_peak_guard_settings(v, extra); });
}

}  // namespace fx
