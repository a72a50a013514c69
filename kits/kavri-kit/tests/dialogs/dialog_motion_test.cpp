/*
 * Checks the timing of the sheet's entrance and of the hover easing against a clock the tests set
 * themselves. show_at and hover_at each run one pass at a given time and note the returned values
 * and whether a repaint was requested. Both animations keep their state in the kit under an id
 * derived from the widget's, so passes on the same HeadlessContext continue one animation, and a
 * new context starts afresh. Some tests read or write that stored state directly. Under reduced
 * motion the values are final at once and no state is stored.
 */
#include "kavri/dialogs/dialog_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavri/kit_context.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"

namespace kavri {
namespace {

const KitId kDialog = KitId::of("test-sheet");
const KitId kRow = KitId::of("test-row");

struct Pass {
    SheetEntrance entrance;
    bool repaint = false;
};

// One pass at `now` that shows the sheet (and notes whether it asked for a repaint).
Pass show_at(testing::HeadlessContext& headless, double now, bool skip = false) {
    Pass out;
    headless.frame_at(now, [&] {
        out.entrance = sheet_entrance(headless.kit(), kDialog, skip);
        // Read inside the pass, right after the entrance had its chance to ask for another one.
        out.repaint = headless.kit().repaint_deadline().has_value();
    });
    return out;
}

void use_reduced_motion(testing::HeadlessContext& headless) {
    // Installing the theme takes a pass of its own. It shows neither sheet nor row, so the first
    // real pass still finds no stored state.
    headless.frame([&] {
        ThemePalette palette = dark_palette_base();
        palette.reduced_motion = true;
        install_kit_theme(palette, headless.kit());
    });
}

TEST(DialogMotion, TheEntranceFollowsItsCurves) {
    struct Case {
        double at;  // seconds after the first showing
        float elapsed, fade, reveal, settle, slide;
        bool repaint;
    };
    // Ease-out: fast at first and slow at the end. At 0.1 s the fade, which lasts 0.17 s, is at
    // about 0.93, and the reveal, which lasts 0.13 s, at about 0.99.
    const auto cubic = [](float t) { return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); };
    const float r = 0.1f / 0.23f;
    // The divisor is the curve's own value at r = 1, 1 − 8.5 × e^(−7.5), so settle reaches exactly
    // 1 at 0.23 s. At 0.1 s r is about 0.435 and settle about 0.84, which leaves a slide of about
    // 1.9 of the 12 points.
    const float settle_at_0_1 = (1.0f - std::exp(-7.5f * r) * (1.0f + 7.5f * r)) / 0.9952988f;
    const Case cases[] = {
        {0.0, 0.0f, 0.0f, 0.0f, 0.0f, 12.0f, true},
        {0.1, 0.1f, cubic(0.1f / 0.17f), cubic(0.1f / 0.13f), settle_at_0_1, 12.0f * (1.0f - settle_at_0_1), true},
        {0.13, 0.13f, cubic(0.13f / 0.17f), 1.0f, -1.0f, -1.0f, true},
        {0.17, 0.17f, 1.0f, 1.0f, -1.0f, -1.0f, true},
        {0.23, 0.23f, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {0.347, 0.347f, 1.0f, 1.0f, 1.0f, 0.0f, true},
        {0.349, 0.349f, 1.0f, 1.0f, 1.0f, 0.0f, false},
        {2.0, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f, false},
    };
    // Shared by all rows, which makes them consecutive passes of one entrance. The row at 0.0 must
    // come first, because it sets the start time.
    testing::HeadlessContext headless;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const Pass p = show_at(headless, c.at);
        EXPECT_FLOAT_EQ(p.entrance.elapsed, c.elapsed);
        EXPECT_FLOAT_EQ(p.entrance.fade, c.fade);
        EXPECT_FLOAT_EQ(p.entrance.reveal, c.reveal);
        // -1: a value between the ends that the other rows pin down.
        if (c.settle >= 0.0f) {
            EXPECT_FLOAT_EQ(p.entrance.settle, c.settle);
            EXPECT_FLOAT_EQ(p.entrance.slide, c.slide);
        } else {
            EXPECT_GT(p.entrance.settle, 0.5f);
            EXPECT_LT(p.entrance.settle, 1.0f);
        }
        // Stays false even at 2 s, long after the values have come to rest. Only a skipped or
        // reduced entrance reports finished.
        EXPECT_FALSE(p.entrance.finished);
        EXPECT_EQ(p.repaint, c.repaint);
    }
}

TEST(DialogMotion, TheEntranceRestartsAfterAPassWithoutTheSheet) {
    testing::HeadlessContext headless;
    EXPECT_FLOAT_EQ(show_at(headless, 5.0).entrance.elapsed, 0.0f);
    EXPECT_FLOAT_EQ(show_at(headless, 5.1).entrance.elapsed, 0.1f);  // consecutive: keeps its start
    headless.frame_at(5.2, [] {});                                     // a pass without the sheet
    EXPECT_FLOAT_EQ(show_at(headless, 5.3).entrance.elapsed, 0.0f);
    EXPECT_FLOAT_EQ(show_at(headless, 5.4).entrance.elapsed, 0.1f);
    // A clock that goes back: elapsed 0, not negative.
    EXPECT_FLOAT_EQ(show_at(headless, 5.0).entrance.elapsed, 0.0f);
    const auto state = read_ui_state<EntranceState>(headless.kit(), kDialog.with("dk-entrance"));
    ASSERT_TRUE(state.has_value());
    // The clock going back to 5.0 did not move the start, which is still that of the restart at
    // 5.3.
    EXPECT_DOUBLE_EQ(state->start_time, 5.3);
    // The pass number is updated in each showing. A gap in it is what marks the sheet as newly
    // shown.
    EXPECT_EQ(state->last_pass, headless.kit().pass());
}

TEST(DialogMotion, NonFiniteOrNegativeTimesCountAsZero) {
    for (const double bad : {-3.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        SCOPED_TRACE(bad);
        testing::HeadlessContext headless;
        show_at(headless, bad);
        const auto state = read_ui_state<EntranceState>(headless.kit(), kDialog.with("dk-entrance"));
        ASSERT_TRUE(state.has_value());
        // A NaN or infinite start would spoil every later elapsed time, so 0 is stored in its
        // place.
        EXPECT_EQ(state->start_time, 0.0);
    }
}

TEST(DialogMotion, SkippedOrReducedEntrancesAreFinishedAndStoreNothing) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        testing::HeadlessContext headless;
        if (reduced) use_reduced_motion(headless);
        // One cause at a time: the first run skips under normal motion, the second does not skip
        // but has reduced motion on.
        const Pass p = show_at(headless, 1.0, !reduced);
        EXPECT_EQ(p.entrance.elapsed, 1.0f);
        EXPECT_EQ(p.entrance.fade, 1.0f);
        EXPECT_EQ(p.entrance.reveal, 1.0f);
        EXPECT_EQ(p.entrance.settle, 1.0f);
        EXPECT_EQ(p.entrance.slide, 0.0f);
        EXPECT_TRUE(p.entrance.finished);
        EXPECT_FALSE(p.repaint);
        EXPECT_FALSE(read_ui_state<EntranceState>(headless.kit(), kDialog.with("dk-entrance")));
    }
}

struct Hover {
    float value = 0.0f;
    bool repaint = false;
};

Hover hover_at(testing::HeadlessContext& headless, double now, bool hovered) {
    Hover out;
    headless.frame_at(now, [&] {
        out.value = dialog_hover_progress(headless.kit(), kRow, hovered);
        out.repaint = headless.kit().repaint_deadline().has_value();
    });
    return out;
}

TEST(DialogMotion, HoverEasesTowardItsTargetAndStopsAsking) {
    struct Step {
        const char* name;
        double at;
        bool hovered;
        float expected;
        bool repaint;
    };
    // Hovering in runs at rate 18 and leaving at 13. After 50 ms in, the value is 1 − e^(−0.9),
    // about 0.593, and 50 ms of leaving brings it down to about 0.310.
    const float in = 1.0f - std::exp(-18.0f * 0.05f);
    const float out = in * std::exp(-13.0f * 0.05f);
    // Order matters, as each step starts from the value and time the previous one stored. In the
    // last step nearly four seconds or more have passed, but only 0.08 s counts: 13 × 0.08 = 1.04,
    // which takes 0.310 to about 0.110.
    const Step steps[] = {
        {"unseen and not hovered: at rest", 1.0, false, 0.0f, false},
        {"hover for 50 ms", 1.05, true, in, true},
        {"leave for 50 ms", 1.10, false, out, true},
        {"a clock going back: dt 0", 0.5, false, out, true},
        {"a long pause counts as 80 ms", 5.0, false, out * std::exp(-1.04f), true},
    };
    testing::HeadlessContext headless;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const Hover h = hover_at(headless, s.at, s.hovered);
        EXPECT_NEAR(h.value, s.expected, 1e-6f);
        EXPECT_EQ(h.repaint, s.repaint);
    }
    // Passes at 60 Hz: the value falls until it snaps onto 0 and the repaints stop.
    double now = 5.0;
    Hover h;
    int passes = 0;
    do {
        now += 1.0 / 60.0;
        h = hover_at(headless, now, false);
        // The limit in the loop condition ends the test even if the repaints never stop.
        ++passes;
    } while (h.repaint && passes < 100);
    EXPECT_EQ(h.value, 0.0f);
    EXPECT_LT(passes, 30);  // 0.23 × e^(−13 t) < 0.004 well within half a second
    // Once at rest, a further pass must not start the repaints again.
    EXPECT_FALSE(hover_at(headless, now + 1.0 / 60.0, false).repaint);

    // A stored value 0.003 from its target snaps and asks for no repaint.
    write_ui_state(headless.kit(), kRow.with("dk-hover"), HoverState{7.0, 0.997f});
    // The pass runs at the same 7.0 that was stored, so no time goes by and easing adds nothing.
    // Only the snap can take 0.997 to 1.
    const Hover snapped = hover_at(headless, 7.0, true);
    EXPECT_EQ(snapped.value, 1.0f);
    EXPECT_FALSE(snapped.repaint);
}

TEST(DialogMotion, HoverOnAnUnseenWidgetOrUnderReducedMotionIsTheTarget) {
    for (const bool reduced : {false, true}) {
        for (const bool hovered : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "reduced " << reduced << ", hovered " << hovered);
            testing::HeadlessContext headless;
            if (reduced) use_reduced_motion(headless);
            // A widget with no stored state starts at its target, so a row that first appears
            // under the pointer does not fade in.
            EXPECT_EQ(hover_at(headless, 1.0, hovered).value, hovered ? 1.0f : 0.0f);
            // Under reduced motion every later pass is exact too, and nothing is kept.
            const Hover next = hover_at(headless, 1.05, !hovered);
            // The second pass flips hovered. Reduced motion jumps straight to the new target,
            // while normal motion has only begun to ease and so asks for another pass.
            if (reduced) {
                EXPECT_EQ(next.value, hovered ? 0.0f : 1.0f);
                EXPECT_FALSE(next.repaint);
                EXPECT_FALSE(read_ui_state<HoverState>(headless.kit(), kRow.with("dk-hover")));
            } else {
                EXPECT_TRUE(next.repaint);
            }
        }
    }
}

}  // namespace
}  // namespace kavri
