/*
 * Turns a session error into one line of text for the user and defines how the error is copied and
 * moved. The wording is picked by the alternative the variant holds, and wrapped lower-level
 * errors supply their own text. Durations of an overlong take go through duration_text, and
 * too_long_seconds derives such second counts from frame counts.
 */
#include "engine/model/session_error.hpp"

#include <fmt/format.h>

#include "overloaded.hpp"

namespace engine {

using detail::Overloaded;

// Leading zero units are dropped but inner ones stay: 59 gives "59 s", 125 gives "2 min 5 s" and
// 3600 gives "1 h 0 min 0 s".
std::string duration_text(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    if (hours > 0) return fmt::format("{} h {} min {} s", hours, minutes, seconds % 60);
    if (minutes > 0) return fmt::format("{} min {} s", minutes, seconds % 60);
    return fmt::format("{} s", seconds);
}

std::pair<std::uint64_t, std::uint64_t> too_long_seconds(std::uint64_t frames, std::uint64_t longest_frames,
                                                         std::uint32_t rate) {
    // The take rounds up and the limit rounds down, so a take even one frame over the limit never
    // shows the same length as it. At 48000 Hz, 480001 frames against 480000 gives 11 s and 10 s.
    // The rate must not be zero.
    return {frames / rate + (frames % rate != 0 ? 1 : 0), longest_frames / rate};
}

SessionError::SessionError(const SessionError& other) = default;
SessionError::SessionError(SessionError&& other) noexcept(std::is_nothrow_move_constructible_v<Value>) = default;
// Through a copy and the move: the variant's own copy assignment is as heavy
// again as both.
SessionError& SessionError::operator=(const SessionError& other) { return *this = SessionError(other); }
SessionError& SessionError::operator=(SessionError&& other) noexcept(std::is_nothrow_move_assignable_v<Value>) =
    default;
SessionError::~SessionError() = default;

std::string SessionError::message() const {
    using E = SessionError;
    // There is no catch-all case, so a new alternative needs its own lambda here. std::visit wants
    // one return type from all of them, which is why plain literals are wrapped in std::string.
    return std::visit(
        Overloaded{
            [](const E::Invalid& e) { return "invalid project: " + e.text; },
            [](const E::Missing& e) { return "project object does not exist: " + e.text; },
            [](const E::Revision& e) {
                return fmt::format("project edit expected revision {}, current revision is {}", e.expected, e.actual);
            },
            [](const E::RevisionExhausted&) { return std::string("project revision range exhausted"); },
            [](const E::NothingToUndo&) { return std::string("nothing to undo"); },
            [](const E::NothingToRedo&) { return std::string("nothing to redo"); },
            [](const E::SaveDestination&) { return std::string("project needs a save destination"); },
            [](const E::FileChanged& e) { return "project file at " + e.path.string() + " changed after it was opened"; },
            [](const E::AssetMissing& e) {
                return "audio asset " + format_id_hyphenated(e.asset) + " is missing at " + e.path.string();
            },
            [](const E::AssetChanged& e) {
                return "audio asset bytes differ from the recorded identity at " + e.path.string();
            },
            [](const E::Cancelled&) { return std::string("project operation cancelled"); },
            [](const E::StaleRecovery&) {
                return std::string("the recovery file does not contain newer edits for this project");
            },
            [](const E::RecoveryRequired&) { return std::string("use recovery to open an autosave file"); },
            [](const E::Io& e) { return e.error.message(); },
            [](const E::Bundle& e) { return e.error.message(); },
            [](const E::Json& e) { return e.error.message(); },
            [](const E::Audio& e) { return e.error.message(); },
            [](const E::TakeTooLong& e) {
                return "this take lasts " + duration_text(e.take_seconds) + ", longer than the " +
                       duration_text(e.longest_seconds) + " that fit in memory";
            },
        },
        value);
}

}  // namespace engine
