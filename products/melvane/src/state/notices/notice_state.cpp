/*
 * Keeps at most one notice and works out its age. Setting a notice replaces the one before it, and
 * update_notice passes it to the toolkit's timeout, clears it on expiry and returns the seconds
 * since it was set or last hovered.
 */
#include "app/state/notices/notice_state.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace app {

namespace {

constexpr std::array<std::string_view, 4> kKindNames = {"Info", "Success", "Warning", "Error"};
constexpr float kHoveredAgeSeconds = 0.25f;

}  // namespace

// The names are indexed by the enum's value, so their order must follow it; at() throws for a
// value past the fourth.
std::string_view notice_kind_name(NoticeKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

void set_notice(NoticeState& state, NoticeKind kind, std::string text, NoticeClock::time_point now) {
    // clear_notice leaves the serial alone, so a notice set after a clear still gets a new key.
    ++state.notice_serial;
    state.notice = Notice{std::move(text), kind, {}};
    state.notice_since = now;
    state.notice_hovered = false;
}

void set_error_notice(NoticeState& state, std::string text, std::string detail, NoticeClock::time_point now) {
    set_notice(state, NoticeKind::Error, std::move(text), now);
    // Must follow set_notice, which creates the notice and leaves its detail empty.
    state.notice->detail = std::move(detail);
}

void set_notice_text(NoticeState& state, std::string_view text, NoticeClock::time_point now) {
    set_notice(state, NoticeKind::Warning, std::string(text), now);
}

void clear_notice(NoticeState& state) {
    state.notice.reset();
    state.notice_since.reset();
    state.notice_hovered = false;
}

float update_notice(NoticeState& state, kavri::KitContext& context, NoticeClock::time_point now) {
    if (!state.notice) {
        (void)kavri::expire_status_message(state.status_timeout, context, std::nullopt);
        return 0.0f;
    }
    if (state.notice_hovered) {
        (void)kavri::expire_status_message(state.status_timeout, context, std::nullopt);
        // Each hovered update restarts the age, so once the hover ends it counts from about zero
        // again; until then the fixed age is returned.
        state.notice_since = now;
        return kHoveredAgeSeconds;
    }
    // The serial makes a repeated text a new message: "7:Error".
    const kavri::StatusMessage shown{
        state.notice->text, fmt::format("{}:{}", state.notice_serial, notice_kind_name(state.notice->kind))};
    if (kavri::expire_status_message(state.status_timeout, context, shown)) {
        clear_notice(state);
        return 0.0f;
    }
    if (!state.notice_since) return 0.0f;
    return std::chrono::duration<float>(now - *state.notice_since).count();
}

}  // namespace app
