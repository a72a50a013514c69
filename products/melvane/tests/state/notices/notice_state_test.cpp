/*
 * Steps a notice through headless frames to check when it expires, how setting it again or
 * hovering moves that moment, and how its kinds are named. NoticeFrames feeds the same number of
 * seconds to the frame clock and to the notice's clock, so a test that sets a notice at
 * frames.at(t) can expect step(t) to return an age of 0.
 */
#include "app/state/notices/notice_state.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "kavri/testing/headless_context.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

// One notice step per frame at `seconds` on both clocks: the kit's frame
// clock and the notice's steady clock (offset from a fixed origin).
class NoticeFrames {
public:
    float step(double seconds) {
        // Starts at -1, which no test expects, so a frame whose body did not run cannot pass for
        // age 0.
        float age = -1.0f;
        headless.frame_at(seconds, [&] {
            age = update_notice(state, headless.kit(), at(seconds));
        });
        return age;
    }
    NoticeClock::time_point at(double seconds) const {
        return origin + std::chrono::duration_cast<NoticeClock::duration>(std::chrono::duration<double>(seconds));
    }

    kavri::testing::HeadlessContext headless;
    NoticeState state;
    NoticeClock::time_point origin = NoticeClock::time_point{} + 1000s;
};

TEST(Notices, ANoticeExpiresFiveSecondsAfterItWasSet) {
    NoticeFrames frames;
    EXPECT_EQ(frames.step(1.0), 0.0f);
    set_notice(frames.state, NoticeKind::Success, "Saved /a.melvane", frames.at(1.0));
    EXPECT_FLOAT_EQ(frames.step(1.0), 0.0f);
    EXPECT_FLOAT_EQ(frames.step(3.5), 2.5f);
    EXPECT_TRUE(frames.headless.kit().repaint_deadline().has_value());  // the frame that ends it
    // Age 4.9 s keeps the notice; at 6.0 the age is exactly 5 s, which already ends it, and the
    // step returns 0 again.
    frames.step(5.9);
    ASSERT_TRUE(frames.state.notice.has_value());
    EXPECT_EQ(frames.step(6.0), 0.0f);
    EXPECT_FALSE(frames.state.notice.has_value());
    EXPECT_FALSE(frames.state.notice_since.has_value());
}

TEST(Notices, SettingTheSameTextAgainRestartsTheDisplay) {
    NoticeFrames frames;
    set_notice(frames.state, NoticeKind::Error, "render failed", frames.at(0.0));
    frames.step(0.0);
    frames.step(4.0);
    const std::uint64_t first = frames.state.notice_serial;
    set_notice(frames.state, NoticeKind::Error, "render failed", frames.at(4.0));
    EXPECT_EQ(frames.state.notice_serial, first + 1);
    frames.step(4.0);
    frames.step(8.5);  // past the first notice's 5 seconds
    ASSERT_TRUE(frames.state.notice.has_value());
    // The serial is part of the timeout's key, so equal text still counts as a new message: with
    // first = 1 the key is "2:Error".
    EXPECT_EQ(frames.state.status_timeout.message->secondary, std::to_string(first + 1) + ":Error");
    frames.step(9.0);
    EXPECT_FALSE(frames.state.notice.has_value());
}

TEST(Notices, AHoveredNoticeStaysAndExpiresFiveSecondsAfterThePointerLeaves) {
    NoticeFrames frames;
    set_notice_text(frames.state, "Unrecognized saved appearance preference: neon", frames.at(0.0));
    EXPECT_EQ(frames.state.notice->kind, NoticeKind::Warning);
    frames.step(0.0);
    frames.state.notice_hovered = true;
    // While hovered the age stays at 0.25 however long the pointer rests there.
    for (double t = 1.0; t <= 60.0; t += 1.0) {
        EXPECT_FLOAT_EQ(frames.step(t), 0.25f);
    }
    frames.state.notice_hovered = false;
    EXPECT_FLOAT_EQ(frames.step(61.0), 1.0f);  // held until the last hovered frame at 60 s
    // Counted from 60 s, this is age 4.9; the limit falls at 65.
    frames.step(64.9);
    EXPECT_TRUE(frames.state.notice.has_value());
    frames.step(66.0);
    EXPECT_FALSE(frames.state.notice.has_value());
}

TEST(Notices, KindsPrintTheirNames) {
    EXPECT_EQ(notice_kind_name(NoticeKind::Info), "Info");
    EXPECT_EQ(notice_kind_name(NoticeKind::Success), "Success");
    EXPECT_EQ(notice_kind_name(NoticeKind::Warning), "Warning");
    EXPECT_EQ(notice_kind_name(NoticeKind::Error), "Error");
}

}  // namespace
}  // namespace app
