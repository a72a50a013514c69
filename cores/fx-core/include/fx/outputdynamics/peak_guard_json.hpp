#pragma once
// JSON of the peak-guard record: {"mode", "ceilingDb", "releaseMs", "holdMs",
// "adaptivePercent"} in this order, "mode" ("live" or "truePeak") left out
// when it is "live". Every key may be missing and takes its default; a key
// given twice fails. Whether an unknown key fails or is skipped is the
// caller's rule: a closed document passes json::Extra::Refuse, a reader of
// records that a newer build wrote passes json::Extra::Skip. [any-thread]

#include <expected>
#include <string_view>

#include "fx/outputdynamics/controls.hpp"
#include "json/json.hpp"

namespace fx {

// The mode as its bare variant name; another JSON type fails naming
// "variant identifier", another name with json-core's unknown-variant text.
struct GuardModeCodec {
    [[nodiscard]] static std::expected<GuardMode, json::Error> read(json::Value v);
    static void write(json::Writer& w, GuardMode mode);
};

// The record's one declaration. A larger record that holds it declares
// `peak_guard_settings_record(Extra::Refuse)` as its field's codec.
constexpr auto peak_guard_settings_record(json::Extra extra) {
    return json::record<PeakGuardSettings>(
        "PeakGuardSettings", extra, json::skip_if_default("mode", &PeakGuardSettings::mode, GuardModeCodec{}),
        json::defaulted("ceilingDb", &PeakGuardSettings::ceiling_db),
        json::defaulted("releaseMs", &PeakGuardSettings::release_ms),
        json::defaulted("holdMs", &PeakGuardSettings::hold_ms),
        json::defaulted("adaptivePercent", &PeakGuardSettings::auto_release_percent));
}

void write_peak_guard_settings(json::Writer& w, const PeakGuardSettings& settings);

// From a value (a document of its own, or the object nested in a larger one).
[[nodiscard]] std::expected<PeakGuardSettings, json::Error> read_peak_guard_settings(json::Value v, json::Extra extra);

// From text on the path that keeps repeated keys visible.
[[nodiscard]] std::expected<PeakGuardSettings, json::Error> peak_guard_settings_from_text(std::string_view text,
                                                                                          json::Extra extra);

}  // namespace fx
