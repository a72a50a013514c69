#pragma once
// The main window's one transient notice: what it says, when it was set, and
// when the status bar lets it go (5 seconds after it was set or last hovered).
//
// [UI thread]

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/status_message.hpp"

namespace app {

enum class NoticeKind : std::uint8_t {
    Info = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
};

// "Info", "Success", "Warning", "Error".
std::string_view notice_kind_name(NoticeKind kind);

struct Notice {
    std::string text;
    NoticeKind kind = NoticeKind::Info;
    std::string detail;  // the technical text behind a plain one, for the hover text; empty: none
};

using NoticeClock = std::chrono::steady_clock;

struct NoticeState {
    std::optional<Notice> notice;
    std::optional<NoticeClock::time_point> notice_since;  // set, or last hovered
    std::uint64_t notice_serial = 0;                      // bumped by every set, never reset
    bool notice_hovered = false;                          // written by the views
    kavri::StatusMessageTimer status_timeout;
};

// Replaces the notice, bumps the serial, stamps `now` and clears the hover flag.
void set_notice(NoticeState& state, NoticeKind kind, std::string text, NoticeClock::time_point now);
// An error notice of the plain `text` with the technical `detail` kept for
// its hover text; otherwise as set_notice.
void set_error_notice(NoticeState& state, std::string text, std::string detail, NoticeClock::time_point now);
// set_notice with a copy of `text` and the kind Warning.
void set_notice_text(NoticeState& state, std::string_view text, NoticeClock::time_point now);
// Drops the notice, its time stamp and the hover flag (the dismiss action).
void clear_notice(NoticeState& state);

// The notice step of a frame: expires the notice through the status-bar
// time-out on the context's frame clock (asking for the repaint that ends it)
// and returns its age in seconds for the views' fade: 0 without a notice,
// 0.25 while hovered (the display time then starts again), else the time
// since `notice_since`.
float update_notice(NoticeState& state, kavri::KitContext& context, NoticeClock::time_point now);

}  // namespace app
