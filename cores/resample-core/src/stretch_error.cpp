/*
 * Turns a StretchError into a readable sentence or a debug string that starts with the kind's
 * name. Both look the kind up in one constant table, except for UnsupportedRatio, whose output
 * also carries the source frames stored in the error.
 */
#include "resample/stretch_error.hpp"

#include <fmt/format.h>

namespace resample {

namespace {

struct CaseText {
    std::string_view name;
    std::string_view text;
};

// Indexed by StretchError::Kind. UnsupportedRatio's text is built around its range.
constexpr CaseText kCases[] = {
    {"InvalidMap", "a time map must start at (0, 0) and increase in at least one coordinate per segment"},
    {"InvalidMarker", "warp marker index or position is outside the editable map"},
    {"SampleRate", "WSOLA requires a sample rate between 8000 and 192000 Hz"},
    {"SourceFormat", "time map source length, prepared sample rate and finite mono/stereo PCM must agree"},
    {"RenderRange", "requested render range lies outside the time map"},
    {"UnsupportedRatio", ""},
    {"Capacity", "stretch result exceeds memory or integer position limits"},
    {"Cancelled", "time stretch cancelled"},
};

// The index is not range-checked, so a new kind needs its entry at the same position as in the
// enum.
const CaseText& case_of(const StretchError& error) { return kCases[static_cast<std::size_t>(error.kind)]; }

}  // namespace

std::string message(const StretchError& error) {
    if (error.kind == StretchError::Kind::UnsupportedRatio) {
        return fmt::format("time stretch on source frames {}..{} exceeds the supported 1/4 to 4 times duration",
                           error.start, error.end);
    }
    return std::string(case_of(error).text);
}

std::string debug_name(const StretchError& error) {
    if (error.kind == StretchError::Kind::UnsupportedRatio) {
        // Doubled braces print as single ones: frames 0 to 480 give UnsupportedRatio { start: 0,
        // end: 480 }.
        return fmt::format("UnsupportedRatio {{ start: {}, end: {} }}", error.start, error.end);
    }
    return std::string(case_of(error).name);
}

}  // namespace resample
