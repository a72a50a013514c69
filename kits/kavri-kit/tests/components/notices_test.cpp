/*
 * Tests the small status widgets (tones, badges, copy button, toast, alert card and action tile)
 * by drawing them in a headless scene and reading back rects, vertex colours, accessibility nodes
 * and stored state. CopyScene, CardScene and TileScene each wrap a NoticeScene and add one widget
 * with its counters, so a test only feeds events or pass times. Expected sizes are derived from
 * text measured in the same scene, not written as fixed pixel values. Timed feedback is checked
 * relative to the start time that the kit has stored.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "components/notice_scene.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/action_tile.hpp"
#include "kavri/components/alert_card.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/components/copy_button.hpp"
#include "kavri/components/toast.hpp"
#include "kavri/dialogs/dialog_motion.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/window_hooks.hpp"

namespace {

using namespace notice_test;
using kavri::Color;
using kavri::KitId;
using kavri::Rect;
using kavri::Tone;

// The table is rebuilt for each palette because its colours come from that palette, while the
// icons stay the same. Accent is the one tone here whose text and dot take different palette
// entries.
TEST(Tones, TextDotAndIconTableOnBothPalettes) {
    for (const kavri::ThemePalette& p : {kavri::dark_palette_base(), kavri::light_palette_base()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        struct Case {
            Tone tone;
            Color text, dot;
            int icon;
        };
        const Case cases[] = {
            {Tone::Neutral, p.weak_text, p.weak_text, 132}, {Tone::Accent, p.accent_text, p.accent, 132},
            {Tone::Success, p.success, p.success, 131},     {Tone::Warning, p.warning, p.warning, 133},
            {Tone::Danger, p.danger, p.danger, 134},        {Tone::None, kavri::kTransparent, kavri::kTransparent, 230},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.tone));
            EXPECT_EQ(kavri::tone_text_color(p, c.tone), c.text);
            EXPECT_EQ(kavri::tone_dot_color(p, c.tone), c.dot);
            EXPECT_EQ(kavri::tone_default_icon(c.tone), c.icon);
        }
        // If a palette made these two equal, swapping text and dot colour would go unnoticed in
        // the table above.
        EXPECT_NE(p.accent_text, p.accent);  // the Accent rows tell the two apart
    }
}

// Measures the labels in the pass that draws the widgets, then expects each width to be the text
// plus fixed parts. For callouts the base is 16 points, the last flag adds 13 and icon 132 adds
// 16, while icon 230 takes no room: 16 + 13 + 16 gives the 45 of the second form.
TEST(Badges, BadgeAndCalloutWidthsFollowTheirParts) {
    NoticeScene scene;
    float text = 0.0f, mono = 0.0f, badge = 0.0f;
    float callout[4] = {};
    float empty = 0.0f;
    scene.frame([&] {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        text = kavri::measure_text_width(painter, "Beta", {kavri::FontFamily::Proportional, 11.0f});
        mono = kavri::measure_text_width(painter, "v0.1.0", {kavri::FontFamily::Monospace, 11.0f});
        badge = kavri::show_badge({"Beta", Tone::Accent}).rect.width();
        // The order matters, since the checks below address the results by index.
        const std::pair<kavri::IconId, bool> forms[] = {{230, true}, {132, true}, {230, false}, {132, false}};
        for (int i = 0; i < 4; ++i) {
            kavri::show_tone_callout(scene.palette, forms[i].first, "v0.1.0", Tone::Accent, forms[i].second, 0.25f);
            // ImGui reports the size of the last item, so it must be read before the next callout
            // is drawn.
            callout[i] = ImGui::GetItemRectSize().x;
        }
        kavri::show_tone_callout(scene.palette, 230, "", Tone::Neutral, false, 0.0f);
        empty = ImGui::GetItemRectSize().x;
    });
    EXPECT_FLOAT_EQ(badge, text + 14.0f);
    EXPECT_FLOAT_EQ(callout[0], mono + 29.0f);
    EXPECT_FLOAT_EQ(callout[1], mono + 45.0f);
    // The base form is the narrowest, so the 28-point minimum could apply to it; the expected
    // value allows for either.
    EXPECT_FLOAT_EQ(callout[2], std::max(mono + 16.0f, 28.0f));
    EXPECT_FLOAT_EQ(empty, 28.0f);  // an empty callout keeps its minimum
    EXPECT_FLOAT_EQ(callout[3], mono + 32.0f);
}

// Draws one copy button and sorts what a pass shows into a label and a ring. The feedback id is
// fixed, so a test can look up the stored start time under it.
struct CopyScene {
    NoticeScene scene;
    KitId feedback = KitId::of("test-copy");
    int copies = 0;
    kavri::KitResponse button;
    bool ring = false;  // something drawn outside the button

    void draw() {
        if (kavri::show_copy_button(feedback, kavri::hosted_chrome_strings(kavri::UiLanguage::English), "Copy Info",
                                    "melvane 0.1.0")) {
            ++copies;
        }
        // Only the rect is filled in, from the item ImGui drew last; the other response fields
        // keep their defaults.
        button = {};
        button.rect = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y};
    }
    void frame_at(double now) {
        scene.frame_at(now, [&] { draw(); });
        const auto& vs = scene.headless.drawn().vertices;
        ring = std::any_of(vs.begin(), vs.end(), [&](const auto& v) {
            return v.position.y < button.rect.top - 1.0f && v.position.x > button.rect.left - 12.0f;
        });
    }
    // Reads the label from the accessibility nodes of the last pass. "Copied" wins if present, and
    // "none" means that the button reported neither text.
    std::string label() {
        const kavri::AccessNode* copied = node_labelled(scene.kit(), "Copied");
        return copied != nullptr ? "Copied" : (node_labelled(scene.kit(), "Copy Info") ? "Copy Info" : "none");
    }
};

// Checks the two durations of the feedback around their ends: the label is there at 1.79 s and
// gone at 1.81 s, the ring shows at 0.1 s and no longer at 0.45 s. Reduced motion drops the ring
// but keeps the label for its full time.
TEST(CopyButton, AClickCopiesAndShowsTheFeedbackForItsTimes) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        CopyScene s;
        s.scene.palette.reduced_motion = reduced;
        s.frame_at(1.0);
        EXPECT_EQ(s.label(), "Copy Info");
        const kavri::Point p = centre(s.button.rect);
        s.scene.click(p, [&] { s.draw(); });
        EXPECT_EQ(s.copies, 1);
        EXPECT_EQ(s.scene.kit().clipboard_text(), "melvane 0.1.0");
        // The click runs in passes with the scene's own times, so the moment of the copy is read
        // from the kit and the cases count from there.
        const auto start = kavri::read_copy_feedback_start(s.scene.kit(), s.feedback);
        ASSERT_TRUE(start.has_value());
        struct Case {
            double after;
            bool copied, ring;
        };
        const Case cases[] = {
            {0.1, true, !reduced}, {0.45, true, false}, {1.0, true, false}, {1.79, true, false}, {1.81, false, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.after);
            s.frame_at(*start + c.after);
            EXPECT_EQ(s.label(), c.copied ? "Copied" : "Copy Info");
            EXPECT_EQ(s.ring, c.ring);
            // Passes are requested for as long as the label has to change back, even after the
            // ring has ended.
            EXPECT_EQ(s.scene.repaint, c.copied);
        }
        // Showing the feedback must not copy again.
        EXPECT_EQ(s.copies, 1);
    }
}

TEST(CopyButton, ASecondClickWithinTheFeedbackCopiesAgainAndRestartsIt) {
    CopyScene s;
    s.frame_at(1.0);
    s.scene.click(centre(s.button.rect), [&] { s.draw(); });
    const auto first = kavri::read_copy_feedback_start(s.scene.kit(), s.feedback);
    ASSERT_TRUE(first.has_value());
    // After 1 s the label is still up but the ring has finished, so a ring seen later can only
    // come from the second click.
    s.frame_at(*first + 1.0);
    ASSERT_EQ(s.label(), "Copied");
    EXPECT_FALSE(s.ring);
    s.scene.click(centre(s.button.rect), [&] { s.draw(); });
    EXPECT_EQ(s.copies, 2);
    const auto second = kavri::read_copy_feedback_start(s.scene.kit(), s.feedback);
    ASSERT_TRUE(second.has_value());
    // The second click has to store a new start instead of keeping the first.
    EXPECT_GT(*second, *first + 1.0);
    // The ring runs again, and the label outlasts the first copy's 1.8 s.
    s.frame_at(*second + 0.1);
    EXPECT_TRUE(s.ring);
    // 2.2 s is past the first copy's end at 1.8 s, but the second copy began more than 1 s after
    // the first and is therefore less than 1.2 s old.
    s.frame_at(*first + 2.2);
    EXPECT_EQ(s.label(), "Copied");
    s.frame_at(*second + 1.81);
    EXPECT_EQ(s.label(), "Copy Info");
}

// With hooks installed, a copy also reaches them; after they are removed, the kit still keeps the
// text for itself.
TEST(CopyButton, TheClipboardReachesTheShellsHooks) {
    CopyScene s;
    // The test holds its own reference, so the recorded texts can still be read after the hooks
    // are uninstalled.
    auto hooks = std::make_shared<kavri::testing::RecordingWindowHooks>();
    kavri::install_window_hooks(s.scene.kit(), hooks);
    s.frame_at(1.0);
    s.scene.click(centre(s.button.rect), [&] { s.draw(); });
    EXPECT_EQ(hooks->clipboard, std::vector<std::string>{"melvane 0.1.0"});
    kavri::install_window_hooks(s.scene.kit(), nullptr);
    s.scene.kit().set_clipboard_text("kept here");
    EXPECT_EQ(s.scene.kit().clipboard_text(), "kept here");
    // Still the one entry from the click: the text set after removal did not reach the old hooks.
    EXPECT_EQ(hooks->clipboard.size(), 1u);
}

// Triggers the feedback directly at 5.0, without a button. At 5.23 the pulse is half done and the
// copy still counts as active.
TEST(CopyButton, PulseProgressAndAClockThatWentBack) {
    NoticeScene scene;
    const KitId id = KitId::of("pulse");
    scene.frame_at(5.0, [&] { kavri::trigger_copy_feedback(scene.kit(), id); });
    std::optional<float> pulse;
    bool active = false;
    scene.frame_at(5.23, [&] {
        pulse = kavri::pulse_active(scene.kit(), id);
        active = kavri::copy_feedback_active(scene.kit(), id);
    });
    ASSERT_TRUE(pulse.has_value());
    EXPECT_NEAR(*pulse, 0.5f, 1e-4f);
    EXPECT_TRUE(active);
    // This time lies before the stored start. A negative age has to read as inactive, or the
    // feedback would stay on until the clock caught up.
    scene.frame_at(4.0, [&] {
        pulse = kavri::pulse_active(scene.kit(), id);
        active = kavri::copy_feedback_active(scene.kit(), id);
    });
    EXPECT_FALSE(pulse.has_value());
    EXPECT_FALSE(active);
}

// Tells panel and pill apart by their exact fill colours, which differ in both themes. The panel
// must be there in each case, so a missing pill cannot come from a toast that drew nothing.
TEST(Toast, AnEmptyMessageDrawsThePanelWithoutItsPill) {
    struct Case {
        bool dark;
        const char* message;
        bool pill;
    };
    const Case cases[] = {
        {true, "Take saved", true}, {true, "", false}, {false, "Take saved", true}, {false, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark " : "light ") + c.message);
        NoticeScene scene;
        const Rect panel{20.0f, 20.0f, 420.0f, 180.0f};
        scene.frame([&] {
            // The theme is passed as a flag; the scene's palette stays dark in all cases and
            // supplies only the accent.
            kavri::paint_toast(kavri::Painter::for_current_window(), panel, 12, c.dark, scene.palette.accent,
                               c.message);
        });
        const Color pill = c.dark ? kavri::color_from_unmultiplied(28, 32, 42, 242) : Color{248, 248, 248, 248};
        const Color panel_fill = c.dark ? kavri::color_from_unmultiplied(11, 13, 18, 172)
                                        : kavri::color_from_unmultiplied(242, 245, 250, 188);
        const auto vs = scene.headless.drawn().vertices_in(panel);
        const auto has = [&](Color colour) {
            return std::any_of(vs.begin(), vs.end(), [&](const auto& v) { return v.color == colour; });
        };
        EXPECT_TRUE(has(panel_fill));
        EXPECT_EQ(has(pill), c.pill);
    }
}

// Shows one alert card in a column of chosen width and counts its two kinds of click. Tests change
// `spec` or `width` before the first pass.
struct CardScene {
    NoticeScene scene;
    float width = 520.0f;
    kavri::AlertCardSpec spec;
    kavri::AlertCardResponse last;
    int actions = 0, closes = 0;

    CardScene() {
        spec.title = "A new version is available";
        spec.body = "Version 0.2.0 is ready to install.";
        spec.action_label = "Update";
        spec.tone = Tone::Accent;
        spec.closable = true;
        spec.id_salt = "card";
    }
    // The child window sets the width that the card has to lay itself out in. The counts are added
    // here, so passes driven by `scene.click` with this function are counted too.
    void draw() {
        ImGui::BeginChild("card-column", {width, 300.0f});
        last = kavri::show_alert_card(spec);
        ImGui::EndChild();
        actions += last.action_clicked ? 1 : 0;
        closes += last.close_clicked ? 1 : 0;
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // An absent node gives an empty rect, which is why the tests assert a positive width before
    // they click or compare.
    Rect node_rect(std::string_view label) {
        const kavri::AccessNode* n = node_labelled(scene.kit(), label);
        return n != nullptr ? n->rect : Rect{};
    }
};

// Tests both flags exactly on their thresholds and half a point below. With an action of 76 points
// the edge for `fits` would be 170 + 76 + 10 + 60 = 316. At 148, d is 88, enough for `wide` but
// far too little for the title beside the action.
TEST(AlertCard, LayoutFlagsAroundTheirThresholds) {
    NoticeScene scene;
    kavri::AlertCardSpec spec;
    spec.action_label = "Update";
    spec.closable = true;
    float action = 0.0f;
    struct Case {
        const char* name;
        float width;  // inner width
        bool fits, wide;
    };
    std::vector<Case> cases;
    scene.frame([&] {
        // The action's width depends on its text, so it is measured inside the pass and the edge
        // is built from it.
        action = kavri::layout_sheet_header(400.0f, spec).action_width;
        // d = width − 60 with the close button; fits needs d − (action + 10) ≥ 170, wide d ≥ 88.
        const float fit_edge = 170.0f + action + 10.0f + 60.0f;
        cases = {{"just fits", fit_edge, true, true},
                 {"half a point short", fit_edge - 0.5f, false, true},
                 {"just wide", 148.0f, false, true},
                 {"stacked", 147.5f, false, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const kavri::AlertCardLayout l = kavri::layout_sheet_header(c.width, spec);
            EXPECT_EQ(l.fits, c.fits);
            EXPECT_EQ(l.wide, c.wide);
            EXPECT_FLOAT_EQ(l.close_width, 30.0f);
        }
        kavri::AlertCardSpec plain;
        // With neither action nor close button only 30 points are taken off, so 118 leaves exactly
        // 88. The 170-point rule does not apply without an action: `fits` holds even at this
        // width.
        const kavri::AlertCardLayout l = kavri::layout_sheet_header(118.0f, plain);
        EXPECT_TRUE(l.fits);
        EXPECT_TRUE(l.wide);
        EXPECT_FLOAT_EQ(l.action_width, 0.0f);
        EXPECT_FALSE(kavri::layout_sheet_header(117.5f, plain).wide);
    });
    // The action has a minimum width, however short its label.
    EXPECT_GE(action, 76.0f);
}

// Each click must raise its own counter and leave the other alone, so both are checked after both
// clicks.
TEST(AlertCard, ActionAndCloseClicksAreReportedApart) {
    CardScene c;
    c.frame();
    const Rect action = c.node_rect("Update");
    const Rect close = c.node_rect("Close");
    ASSERT_GT(action.width(), 0.0f);
    ASSERT_GT(close.width(), 0.0f);
    EXPECT_LT(action.right, close.left);  // the action sits left of the close button, in the title's row
    // The close button ends at the card's 13-point side padding, with half a point allowed for
    // rounding.
    EXPECT_LE(close.right, c.last.response.rect.right - 13.0f + 0.5f);
    c.scene.click(centre(action), [&] { c.draw(); });
    EXPECT_EQ(c.actions, 1);
    EXPECT_EQ(c.closes, 0);
    c.scene.click(centre(close), [&] { c.draw(); });
    EXPECT_EQ(c.actions, 1);
    EXPECT_EQ(c.closes, 1);
}

// Looks for the body by its ink colour, since the title and the other parts are still drawn when
// the body is empty.
TEST(AlertCard, AnEmptyBodyOmitsItsLine) {
    for (const bool body : {true, false}) {
        SCOPED_TRACE(body);
        CardScene c;
        if (!body) {
            c.spec.body.clear();
        }
        c.frame();
        // The body's colour is its own: text mixed toward weak text.
        const Color ink = kavri::mix_color(c.scene.palette.text, c.scene.palette.weak_text, 0.62f);
        const auto vs = c.scene.headless.drawn().vertices_in(c.last.response.rect);
        const bool drawn = std::any_of(vs.begin(), vs.end(), [&](const auto& v) { return v.color == ink; });
        EXPECT_EQ(drawn, body);
    }
}

TEST(AlertCard, ShowsItsTooltipOnHover) {
    for (const bool with_tooltip : {true, false}) {
        SCOPED_TRACE(with_tooltip);
        CardScene c;
        if (with_tooltip) {
            c.spec.tooltip = "Released today";
        }
        c.frame();
        const Rect card = c.last.response.rect;
        // A point in the lower left corner, inside the card but away from the action and the close
        // button.
        c.frame({move_to({card.left + 4.0f, card.bottom - 4.0f})});
        c.frame();
        // Hover must hold in both cases; otherwise a missing tooltip could simply mean that the
        // pointer missed the card.
        EXPECT_TRUE(c.last.response.hovered);
        EXPECT_EQ(shown_tooltip(c.scene.kit()).has_value(), with_tooltip);
    }
}

// Inside 13-point padding a 300-point card has 274 points. Less 30 that leaves 244, and an action
// of at least 76 plus its gap of 10 leaves the title at most 158, under the 170 it needs. The card
// is still wide enough not to stack, so only the action moves down.
TEST(AlertCard, TooNarrowForTitleAndActionPutsTheActionOnItsOwnLine) {
    CardScene plain;  // the same card without action: its one row's height
    plain.spec.closable = false;
    plain.spec.action_label.reset();
    plain.spec.body.clear();
    plain.width = 300.0f;
    plain.frame();
    // Takes off 10 points of padding above and below to leave the height of the row alone.
    const float row = plain.last.response.rect.height() - 20.0f;

    CardScene c;
    c.spec.closable = false;
    c.spec.body.clear();
    c.width = 300.0f;  // wide, but the action leaves the title less than 170 points
    c.frame();
    const Rect card = c.last.response.rect;
    const Rect action = c.node_rect("Update");
    ASSERT_GT(action.width(), 0.0f);
    // The action's line starts 8 points below the title's row.
    EXPECT_NEAR(action.top - (card.top + 10.0f + row), 8.0f, 0.01f);
    EXPECT_LE(action.right, card.right - 13.0f + 0.01f);
    EXPECT_LE(action.width(), card.width() - 26.0f);
    EXPECT_NEAR(action.right, card.right - 13.0f, 0.01f);  // at the line's right edge
}

// Draws one tile at the scene's fixed cursor. `rect` is written out by hand from that cursor, the
// 320-point width passed below and a height of 56, so it must follow any change to these.
struct TileScene {
    NoticeScene scene;
    KitId id = KitId::of("tile");
    kavri::ActionTileSpec spec{"Open Vocal Audio…", std::string("WAV, FLAC, MP3"), 57, true};
    int clicks = 0;
    Rect rect{20.0f, 20.0f, 340.0f, 76.0f};
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { clicks += kavri::show_action_tile(scene.palette, id, spec, 320.0f) ? 1 : 0; });
    }
    // Reads the eased hover value the tile keeps under its own id; before anything is stored the
    // default state stands in. The cast is needed because `kit()` is not const.
    float hover() const {
        return kavri::read_ui_state<kavri::HoverState>(const_cast<NoticeScene&>(scene).kit(), id.with("dk-hover"))
            .value_or(kavri::HoverState{})
            .value;
    }
};

// Hover may only rise while the pointer rests on the tile. Within 0.004 of the target the value
// jumps to it and requests end: at 0.997, for example, it must become exactly 1 and not ask for
// another pass.
TEST(ActionTile, HoverEasesAndStopsAskingForFramesNearItsTarget) {
    TileScene t;
    t.frame();
    EXPECT_FALSE(t.scene.repaint);
    t.frame({move_to(centre(t.rect))});
    float previous = t.hover();
    int frames = 0;
    // The bound keeps an ease that never ends from hanging the test; the repaint check after the
    // loop then fails.
    while (t.scene.repaint && frames < 200) {
        t.frame();
        EXPECT_GE(t.hover(), previous);
        if (t.scene.repaint) {
            EXPECT_GE(1.0f - t.hover(), 0.004f);
        }
        previous = t.hover();
        ++frames;
    }
    EXPECT_GT(frames, 3);  // it eased over several frames
    EXPECT_FALSE(t.scene.repaint);
    EXPECT_FLOAT_EQ(t.hover(), 1.0f);
}

TEST(ActionTile, AClickAndEnterReportOnce) {
    TileScene t;
    t.frame();
    t.scene.click(centre(t.rect), [&] { t.clicks += kavri::show_action_tile(t.scene.palette, t.id, t.spec, 320.0f); });
    EXPECT_EQ(t.clicks, 1);
    // Focus is requested before the pass with the key, because Enter acts on the focused widget.
    t.scene.kit().focus().request(t.id);
    t.frame({key_press(kavri::Key::Enter)});
    EXPECT_EQ(t.clicks, 2);
    // A pass without input shows that the key press is not reported a second time.
    t.frame();
    EXPECT_EQ(t.clicks, 2);
}

// Finds the title by its text colour and takes its vertical extent. The tile's centre line is at y
// = 48: alone, the title's middle lies within 1.5 points of it, and with a subtitle the title ends
// no lower than 49.
TEST(ActionTile, WithoutSubtitleTheTitleIsCentred) {
    for (const bool subtitle : {false, true}) {
        SCOPED_TRACE(subtitle);
        TileScene t;
        t.scene.palette.reduced_motion = true;
        if (!subtitle) {
            t.spec.subtitle.reset();
        }
        t.frame();
        // Starts inverted, so the first matching vertex sets both bounds.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : t.scene.headless.drawn().vertices_in(t.rect)) {
            if (v.color == t.scene.palette.text) {
                lo = std::min(lo, v.position.y);
                hi = std::max(hi, v.position.y);
            }
        }
        const float cy = (t.rect.top + t.rect.bottom) / 2.0f;
        if (subtitle) {
            EXPECT_LE(hi, cy + 1.0f);  // the title sits above the centre line
        } else {
            EXPECT_NEAR((lo + hi) / 2.0f, cy, 1.5f);
        }
    }
}

}  // namespace
