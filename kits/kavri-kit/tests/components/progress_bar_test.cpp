/*
 * Checks the progress bar by what it draws and reports: the fill's span, the sheen, the header
 * text and the request for another pass. BarScene draws a bar at a chosen time and keeps its
 * track, access value and id; the spans are then found by looking for vertices of a known colour
 * near that track. Times are passed in by hand, so glides and the busy loop are read at exact
 * moments. A test sets the bar's fields before frame_at and reads the results after it, since they
 * describe the latest pass.
 */
#include "kavri/components/progress_bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "components/notice_scene.hpp"
#include "dialogs/stage/progress_bar_body.hpp"
#include "kavri/animation.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/widget_interaction.hpp"

namespace {

using namespace notice_test;
using kavri::Color;
using kavri::ProgressBar;
using kavri::Rect;

// A bar in a 300-point column: the track, the span of the fill colour on
// it, the sheen's width and the right-hand text, from the last pass.
struct BarScene {
    NoticeScene scene;
    ProgressBar bar;
    bool disabled = false;
    kavri::KitResponse track;
    std::string value_text;
    kavri::KitId id;
    Color fill_color;  // the accent as the region fades it

    // Passes must be given in rising time, because the glide and the busy loop depend on the time
    // between them.
    void frame_at(double now) {
        scene.frame_at(now, [&] {
            ImGui::BeginChild("column", {300.0f, 120.0f});
            ImGui::BeginDisabled(disabled);
            // Read inside the disabled region, so the colour carries the same fade as the bar's
            // own fill and the exact match in span_of still works.
            fill_color = kavri::detail::faded(scene.palette.accent);
            track = kavri::show_progress_bar(bar);
            ImGui::EndDisabled();
            ImGui::EndChild();
        });
        // The id can be read only after a pass, and the tests use it to find the bar's stored
        // state.
        for (const kavri::AccessNode& n : scene.kit().access_nodes()) {
            if (n.role == kavri::AccessRole::ProgressBar) {
                value_text = n.value;
                id = n.id;
            }
        }
    }
    // Left and right of the vertices in `color` on the track; none when there are none.
    std::optional<std::pair<float, float>> span_of(Color color) const {
        // The bounds start crossed, so they stay crossed when no vertex matches and the result is
        // empty. For a fill over half the track, vertices at 0.5 and 149.5 give the span 0 to 150
        // once the half points are added back.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : scene.headless.drawn().vertices_in(track.rect.expanded(40.0f))) {
            if (v.color == color) {
                lo = std::min(lo, v.position.x);
                hi = std::max(hi, v.position.x);
            }
        }
        if (lo > hi) {
            return std::nullopt;
        }
        // Filled shapes keep their full colour half a point inside the anti-aliased edge.
        return std::pair{lo - 0.5f - track.rect.left, hi + 0.5f - track.rect.left};
    }
    std::optional<std::pair<float, float>> fill() const { return span_of(fill_color); }
    std::optional<float> sheen_width() const {
        // The match is exact, so this colour has to follow the one the bar draws its sheen in.
        const auto s = span_of(Color{64, 64, 64, 64});
        return s ? std::optional<float>(s->second - s->first) : std::nullopt;
    }
};

TEST(ProgressBar, HeightSetterClamps) {
    ProgressBar bar;
    EXPECT_FLOAT_EQ(kavri::progress_bar_with_height(bar, 20.0f).height, 14.0f);
    EXPECT_FLOAT_EQ(kavri::progress_bar_with_height(bar, 1.0f).height, 3.0f);
    EXPECT_FLOAT_EQ(kavri::progress_bar_with_height(bar, 7.0f).height, 7.0f);
    // The height is set away from both limits to show that a value that is not a number keeps the
    // bar's own height instead of clamping.
    bar.height = 9.0f;
    EXPECT_FLOAT_EQ(kavri::progress_bar_with_height(bar, std::numeric_limits<float>::quiet_NaN()).height, 9.0f);
}

TEST(ProgressBar, BusySegmentAtItsPhases) {
    struct Case {
        float phase;
        bool moving;
        float start, end;
    };
    // The segment grows from nothing at the start, is 0.3 wide in the middle and shrinks to
    // nothing at the end. Without motion it stays in the middle whatever the phase, as 0.9 shows.
    const Case cases[] = {{0.0f, true, 0.0f, 0.0f}, {0.5f, true, 0.35f, 0.65f}, {1.0f, true, 1.0f, 1.0f},
                          {0.9f, false, 0.35f, 0.65f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // The fraction 0.7 is passed to show that a busy bar ignores it.
        const auto span = kavri::detail::progress_fill_span(true, 0.7f, c.phase, c.moving);
        EXPECT_NEAR(span.start, c.start, 1e-6f);
        EXPECT_NEAR(span.end, c.end, 1e-6f);
    }
    // A bar that is not busy ignores the phase and stops at the full track: 1.7 gives 1.
    const auto det = kavri::detail::progress_fill_span(false, 1.7f, 0.3f, true);
    EXPECT_FLOAT_EQ(det.end, 1.0f);
}

// Spans are the fraction of a 300-point track: 0.42 gives 126. A fill shorter than the bar is high
// becomes a round dot, so 0.01 gives 6 rather than 3, while 0.001, a third of a point, draws
// nothing. The sheen and its repaints need motion and a fill that is neither a dot nor nearly
// complete. A busy bar at mid-loop spans 0.35 to 0.65, that is 105 to 195, and shows no percent
// even when asked.
TEST(ProgressBar, FillHeaderSheenAndRepaintsAsOneTable) {
    const std::string nbsp_percent = "42\u00A0%";
    struct Case {
        const char* name;
        float fraction;
        bool busy;
        float height;
        std::optional<std::string> label, value_text;
        bool percent;
        kavri::UiLanguage language;
        bool reduced, disabled;
        std::optional<std::pair<float, float>> fill;  // on the 300-point track
        std::string shown;                            // the right-hand text
        bool header, sheen, repaint;
    };
    using L = kavri::UiLanguage;
    using Span = std::pair<float, float>;
    // clang-format off
    const Case cases[] = {
        {"half", 0.5f, false, 6.0f, {}, {}, false, L::English, false, false, Span{0, 150}, "", false, true, true},
        {"round dot", 0.01f, false, 6.0f, {}, {}, false, L::English, false, false, Span{0, 6}, "", false, false, false},
        {"too small", 0.001f, false, 6.0f, {}, {}, false, L::English, false, false, {}, "", false, false, false},
        {"zero", 0.0f, false, 6.0f, {}, {}, false, L::English, false, false, {}, "", false, false, false},
        {"almost done", 0.995f, false, 6.0f, {}, {}, false, L::English, false, false, Span{0, 298.5f}, "", false, false,
         false},
        {"reduced motion", 0.5f, false, 6.0f, {}, {}, false, L::English, true, false, Span{0, 150}, "", false, false,
         false},
        {"english percent", 0.42f, false, 7.0f, "Downloading", {}, true, L::English, false, false, Span{0, 126}, "42%",
         true, true, true},
        {"german percent", 0.42f, false, 7.0f, {}, {}, true, L::German, true, false, Span{0, 126}, nbsp_percent, true,
         false, false},
        {"french percent", 0.42f, false, 7.0f, {}, {}, true, L::French, true, false, Span{0, 126}, nbsp_percent, true,
         false, false},
        {"full", 1.0f, false, 7.0f, {}, {}, true, L::English, true, false, Span{0, 300}, "100%", true, false, false},
        {"negative", -0.2f, false, 7.0f, {}, {}, true, L::English, true, false, {}, "0%", true, false, false},
        {"value text wins", 0.42f, false, 7.0f, {}, "3.1 MB of 12 MB", true, L::English, true, false, Span{0, 126},
         "3.1 MB of 12 MB", true, false, false},
        {"busy has no percent", 0.42f, true, 6.0f, {}, {}, true, L::English, true, false, Span{105, 195}, "", false,
         false, false},
        {"busy disabled", 0.0f, true, 6.0f, {}, {}, false, L::English, false, true, Span{105, 195}, "", false, false,
         false},
        {"busy moving", 0.0f, true, 6.0f, {}, {}, false, L::English, false, false, Span{105, 195}, "", false, false,
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarScene s;
        s.scene.palette.reduced_motion = c.reduced;
        s.disabled = c.disabled;
        s.bar.fraction = c.fraction;
        s.bar.indeterminate = c.busy;
        s.bar.height = c.height;
        s.bar.label = c.label;
        s.bar.value_text = c.value_text;
        s.bar.show_percent = c.percent;
        // The language is set in a pass of its own, before the bar is first drawn, so the percent
        // text is written in it from the start.
        s.scene.frame_at(10.0, [&] { kavri::set_active_language(s.scene.kit(), c.language); });
        s.frame_at(10.0);
        s.frame_at(10.6);  // the busy loop at half its 1.2 s period
        EXPECT_EQ(s.value_text, c.shown);
        EXPECT_FLOAT_EQ(s.track.rect.width(), 300.0f);
        EXPECT_FLOAT_EQ(s.track.rect.height(), c.height);
        // The content starts at 20, so what remains is the height the header takes above the
        // track.
        const float above = s.track.rect.top - 20.0f;
        EXPECT_FLOAT_EQ(above, c.header ? 21.0f : 0.0f);  // a 16-point row and 5 points of spacing
        const auto fill = s.fill();
        // A failed ASSERT leaves the whole test, so the cases after it do not run; it also guards
        // the reads of the fill below.
        ASSERT_EQ(fill.has_value(), c.fill.has_value());
        if (c.fill) {
            EXPECT_NEAR(fill->first, c.fill->first, 0.6f);
            EXPECT_NEAR(fill->second, c.fill->second, 0.6f);
        }
        EXPECT_EQ(s.sheen_width().has_value(), c.sheen);
        EXPECT_EQ(s.scene.repaint, c.repaint);
    }
}

TEST(ProgressBar, TheSheenIsSixteenToSeventyTwoWide) {
    struct Case {
        float fraction;
        float width;  // clamp(0.34 × fill, 16, 72)
    };
    // The fills are 30, 150 and 270 points long. A share of 0.34 gives 10.2, raised to 16, then 51
    // as it is, then 91.8, cut to 72.
    const Case cases[] = {{0.1f, 16.0f}, {0.5f, 51.0f}, {0.9f, 72.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        BarScene s;
        s.bar.fraction = c.fraction;
        s.frame_at(3.0);
        s.frame_at(3.5);
        const auto w = s.sheen_width();
        ASSERT_TRUE(w.has_value());
        // The full-colour vertices of its rounded ends sit up to a point inside.
        EXPECT_NEAR(*w, c.width, 1.0f);
    }
}

TEST(ProgressBar, TheFillGlidesToANewFraction) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        BarScene s;
        s.scene.palette.reduced_motion = reduced;
        s.bar.fraction = 0.2f;
        s.frame_at(1.0);
        EXPECT_NEAR(s.fill()->second, 60.0f, 0.6f);  // the first frame shows the fraction at once
        s.bar.fraction = 0.8f;
        s.frame_at(2.0);
        EXPECT_NEAR(s.fill()->second, reduced ? 240.0f : 60.0f, 0.6f);
        s.frame_at(2.07);
        // Half way between 60 and 240 is 150.
        EXPECT_NEAR(s.fill()->second, reduced ? 240.0f : 150.0f, 0.6f);  // linear: half way after 0.07 s
        s.frame_at(2.14);
        EXPECT_NEAR(s.fill()->second, 240.0f, 0.6f);
    }
}

// The glide's record is looked up under the bar's id with two names added, so this test depends on
// those names matching the ones the bar uses. A busy bar must leave the record absent; the first
// pass with a real fraction creates it.
TEST(ProgressBar, ABusyBarWritesNoFillRecord) {
    BarScene s;
    s.bar.indeterminate = true;
    s.bar.show_percent = true;
    s.frame_at(1.0);
    EXPECT_FALSE(kavri::read_ui_state<kavri::TransitionRecord>(s.scene.kit(),
                                                                s.id.with("fill").with("kavri-transition"))
                     .has_value());
    // The same scene goes on, so the id read in the busy pass has to stay the bar's id when it
    // changes kind.
    s.bar.indeterminate = false;
    s.frame_at(1.5);
    EXPECT_TRUE(kavri::read_ui_state<kavri::TransitionRecord>(s.scene.kit(),
                                                               s.id.with("fill").with("kavri-transition"))
                    .has_value());
}

// The second check matters as much as the first: the warning colour replaces the accent and is not
// drawn over it.
TEST(ProgressBar, WarningToneFillsInTheWarningColour) {
    BarScene s;
    s.bar.tone = kavri::Tone::Warning;
    s.bar.fraction = 0.5f;
    s.frame_at(1.0);
    EXPECT_TRUE(s.span_of(s.scene.palette.warning).has_value());
    EXPECT_FALSE(s.fill().has_value());
}

}  // namespace
