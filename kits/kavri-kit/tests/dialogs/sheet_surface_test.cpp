/*
 * Checks the building blocks a sheet is put together from: header, footer, dividing rules and the
 * timed effects. Each is called on its own inside a headless frame, without the sheet around it.
 * The footer and the effects keep state in the kit under an id, so their tests look at the stored
 * value and at the repaint request besides the returned number. New scenes keep one case's stored
 * state from reaching the next.
 */
#include "kavri/dialogs/sheet_surface.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <numbers>

#include "components/notice_scene.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/state_records.hpp"

namespace {

using namespace notice_test;
using kavri::KitId;

// With a header of 40-point content the height is 16 + 40 + 14 + 1 = 71 and the body follows after
// 14 points. Without one nothing is laid out, and the body's own spacing grows to 22 to make up
// for the missing margin.
TEST(SheetSurface, HeaderHeightAndBodySpacing) {
    for (const bool has_header : {true, false}) {
        SCOPED_TRACE(has_header);
        NoticeScene scene;
        kavri::SheetHeaderMeasure m;
        float advanced = 0.0f;
        scene.frame([&] {
            const float top = ImGui::GetCursorScreenPos().y;
            m = kavri::show_sheet_header(has_header, scene.palette, 480.0f, [] { ImGui::Dummy({200.0f, 40.0f}); });
            advanced = ImGui::GetCursorScreenPos().y - top;
        });
        if (has_header) {
            EXPECT_FLOAT_EQ(m.height, 16.0f + 40.0f + 14.0f + 1.0f);
            EXPECT_FLOAT_EQ(m.body_spacing, 14.0f);
            // A lower bound only, since ImGui may add item spacing after the header.
            EXPECT_GT(advanced, m.height - 0.5f);
        } else {
            EXPECT_FLOAT_EQ(m.height, 0.0f);
            EXPECT_FLOAT_EQ(m.body_spacing, 22.0f);
            EXPECT_FLOAT_EQ(advanced, 0.0f);
        }
    }
}

// The footer's height is known only once it has been drawn, so it is stored for the next pass to
// lay out with.
TEST(SheetSurface, TheFooterRemembersItsHeight) {
    const KitId footer = kavri::footer_height_id(KitId::of("test-sheet"));
    struct Case {
        const char* name;
        float content;     // the footer content's height
        float remembered;  // what the sheet remembered
        float measured;    // content + 26 + 1, at least 58
        bool stored;
    };
    // Content of 34 measures 34 + 26 + 1 = 61; content of 20 comes to 47 and is raised to 58.
    // Whether it is stored depends on the distance from the remembered height: 60.6 to 61 is too
    // little, 60.4 to 61 is enough.
    const Case cases[] = {
        {"shrinks below the minimum", 20.0f, 58.0f, 58.0f, false},
        {"first measure", 34.0f, 58.0f, 61.0f, true},
        {"moves 0.4", 34.0f, 60.6f, 61.0f, false},
        {"moves 0.6", 34.0f, 60.4f, 61.0f, true},
        {"grows", 60.0f, 61.0f, 87.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        float measured = 0.0f;
        float inner = 0.0f;
        scene.frame([&] {
            // The remembered height is handed in and not looked up, so a value found in the kit
            // afterwards was written by this very call.
            measured = kavri::show_sheet_footer(scene.kit(), 480.0f, 436.0f, footer, c.remembered, scene.palette,
                                                [&](float content_width) {
                                                    inner = content_width;
                                                    ImGui::Dummy({100.0f, c.content});
                                                });
        });
        EXPECT_FLOAT_EQ(measured, c.measured);
        EXPECT_FLOAT_EQ(inner, 436.0f);
        const auto stored = kavri::read_surface_measure(scene.kit(), footer);
        EXPECT_EQ(stored.has_value(), c.stored);
        if (stored) {
            EXPECT_FLOAT_EQ(*stored, c.measured);
        }
        // A repaint is asked for exactly when a new height was stored. Asking without a change
        // would keep the window redrawing for ever.
        EXPECT_EQ(scene.repaint, c.stored);
    }
}

TEST(SheetSurface, RulesSpanTheAvailableWidth) {
    NoticeScene scene;
    kavri::Rect soft, rule;
    scene.frame([&] {
        ImGui::BeginChild("col", {300.0f, 100.0f});
        kavri::add_soft_divider(scene.palette);
        // ImGui reports the rectangle of the last item, so it must be read before the next rule is
        // added.
        soft = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                ImGui::GetItemRectMax().y};
        kavri::add_horizontal_rule(scene.palette);
        rule = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                ImGui::GetItemRectMax().y};
        ImGui::EndChild();
    });
    EXPECT_FLOAT_EQ(soft.width(), 300.0f);
    EXPECT_FLOAT_EQ(soft.height(), 1.0f);
    EXPECT_FLOAT_EQ(rule.width(), 300.0f);
    // The sizes alone would also fit an empty spacer; this shows that the rule is painted in the
    // edge colour.
    const auto vs = scene.headless.drawn().vertices_in(rule);
    EXPECT_TRUE(std::any_of(vs.begin(), vs.end(), [&](const auto& v) { return v.color == scene.palette.edge; }));
}

// Triggers a shake at second 2 and reads the offset a given time later, against the formula of a
// sine that dies away.
TEST(MotionEffects, TheShakeEnvelope) {
    const KitId id = KitId::of("shaken");
    // An amplitude of 7.5 points, 4.5 swings a second and a decay of 8.5 per second. At 0.05
    // seconds this gives 7.5 * 0.988 * 0.654, about 4.84 points.
    const auto expected = [](float t) {
        return 7.5f * std::sin(2.0f * std::numbers::pi_v<float> * 4.5f * t) * std::exp(-8.5f * t);
    };
    struct Case {
        double after;
        bool reduced;
        float offset;
        bool repaint;
    };
    // At 0 the offset is zero but the shake is under way, so a repaint is still due. At 0.32 the
    // formula would give about 0.18 points, yet the offset must be exactly zero and repainting
    // must stop. Reduced motion gives the same rest from the beginning.
    const Case cases[] = {
        {0.0, false, 0.0f, true},           {0.05, false, expected(0.05f), true},
        {0.2, false, expected(0.2f), true}, {0.32, false, 0.0f, false},
        {1.0, false, 0.0f, false},          {0.05, true, 0.0f, false},
        {-0.5, false, 0.0f, true},  // a clock before the start: the value at t = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        NoticeScene scene;
        scene.palette.reduced_motion = c.reduced;
        scene.frame_at(2.0, [&] { kavri::trigger_shake(scene.kit(), id); });
        // The start is recorded under reduced motion too; only the offset is held at zero.
        EXPECT_EQ(kavri::read_shake_start(scene.kit(), id), 2.0);
        // Starts at a value no case expects, so that a zero proves the function was called.
        float offset = -1.0f;
        scene.frame_at(2.0 + c.after, [&] { offset = kavri::shake_offset(scene.kit(), id); });
        EXPECT_NEAR(offset, c.offset, 1e-5f);
        EXPECT_EQ(scene.repaint, c.repaint);
    }
    EXPECT_GT(expected(0.05f), 4.0f);  // it peaks early
    // An id that was never triggered has no start time, gives no offset and is not given a record
    // by being read.
    NoticeScene idle;
    float offset = -1.0f;
    idle.frame([&] { offset = kavri::shake_offset(idle.kit(), id); });
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(kavri::read_shake_start(idle.kit(), id).has_value());
}

// Zero is stored in place of the clock's value, because a start that is not a number would make
// each elapsed time computed from it not a number either.
TEST(MotionEffects, ANonFiniteClockRecordsZero) {
    NoticeScene scene;
    const KitId id = KitId::of("copied");
    scene.frame_at(std::numeric_limits<double>::quiet_NaN(), [&] { kavri::trigger_copy_feedback(scene.kit(), id); });
    EXPECT_EQ(kavri::read_copy_feedback_start(scene.kit(), id), 0.0);
}

}  // namespace
