/*
 * Tests the confirmation dialog: the comparison of a typed token, the keys and clicks that decide,
 * and the motion helpers. ConfirmScene draws the dialog in a headless context while it is open and
 * collects each decision other than None. Typing goes through text events, and tests usually draw
 * one more frame before they read the button, the field or the bar. Comparing the whole list of
 * decisions shows that each is reported once, including when a pass is discarded or the dialog
 * closes in between.
 */
#include "kavri/dialogs/confirm_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_fixture.hpp"

namespace kavri {
namespace {

using menu_test::key_press;

TEST(ConfirmDialog, MatchTokenTable) {
    struct Case {
        const char* token;
        const char* typed;
        std::size_t matched, typed_length;
        bool wrong, exact;
    };
    // Matching is case sensitive and counts from the start: "lead" against "Lead Vox" matches 0 of
    // 4. Lengths count characters and not bytes, so "Cafe" against "Café" gives 3 of 4. Text is
    // wrong once it goes past its matched part, so "Lead Vox!" is wrong although 8 characters
    // match. An empty token is matched by empty text.
    const Case cases[] = {
        {"Lead Vox", "lead", 0, 4, true, false},   {"Lead Vox", "Lead", 4, 4, false, false},
        {"Lead Vox", "Lead Vox", 8, 8, false, true}, {"Lead Vox", "Lead Vox!", 8, 9, true, false},
        {"", "", 0, 0, false, true},               {"Café", "Cafe", 3, 4, true, false},
        {"Café", "Café", 4, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " / " + c.typed);
        const TokenMatch m = match_token(c.token, c.typed);
        EXPECT_EQ(m.matched, c.matched);
        EXPECT_EQ(m.typed_length, c.typed_length);
        EXPECT_EQ(m.wrong, c.wrong);
        EXPECT_EQ(m.exact, c.exact);
    }
}

// The dialog shown while `open`, its reported decisions collected.
struct ConfirmScene {
    testing::HeadlessContext headless{800.0f, 600.0f};
    // The texts are left unset so that the dialog supplies its defaults by kind, such as "Delete"
    // and "Cancel", which the tests use to find the buttons.
    ConfirmDialogSpec spec{.title = std::nullopt,
                           .detail = std::nullopt,
                           .confirm_label = std::nullopt,
                           .cancel_label = std::nullopt,
                           .token = std::nullopt,
                           .message = {},
                           .id = KitId::of("test-confirm"),
                           .kind = ConfirmKind::Delete};
    bool open = true;
    // Reduced motion is the default, so sizes and colours can be read after a few frames. A test
    // that looks for motion turns it off.
    bool reduced = true;
    std::vector<ConfirmDecision> reported;

    KitContext& kit() { return headless.kit(); }
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            // The theme is installed in each frame before the dialog draws, so a change of the
            // reduced flag takes effect in the next one. A closed scene still runs its frame,
            // which lets the kit notice that the dialog is gone.
            install_kit_theme(theme_for_appearance({true, reduced, Appearance::Dark, {}}, kit()), kit());
            if (!open) return;
            const ConfirmDecision d = confirm_dialog_default(kit(), spec);
            if (d != ConfirmDecision::None) reported.push_back(d);
        });
    }
    void settle() {
        for (int i = 0; i < 6; ++i) frame();
    }
    // The result points into the kit's node list of the latest frame, so the tests look it up
    // again after each new frame. It is null when no button has the label.
    const AccessNode* button(std::string_view label) {
        for (const AccessNode& n : kit().access_nodes()) {
            if (n.role == AccessRole::Button && n.label == label) return &n;
        }
        return nullptr;
    }
    const AccessNode* field() {
        for (const AccessNode& n : kit().access_nodes()) {
            if (n.role == AccessRole::TextInput) return &n;
        }
        return nullptr;
    }
    void type(const std::string& text) { frame({TextEvent{text}}); }
};

TEST(ConfirmDialog, DefaultTextsByKind) {
    struct Case {
        ConfirmKind kind;
        const char* button;
    };
    for (const Case& c : {Case{ConfirmKind::Delete, "Delete"}, Case{ConfirmKind::Replace, "Replace"}}) {
        ConfirmScene s;
        s.spec.kind = c.kind;
        s.settle();
        EXPECT_NE(s.button(c.button), nullptr) << c.button;
        EXPECT_NE(s.button("Cancel"), nullptr);
    }
    EXPECT_EQ(confirm_kind_tone(ConfirmKind::Delete), Tone::Danger);
    EXPECT_EQ(confirm_kind_tone(ConfirmKind::Replace), Tone::Warning);
}

TEST(ConfirmDialog, KeysAndDismissalGiveTheirDecisionOnce) {
    struct Case {
        const char* name;
        bool enter_cancels;
        InputEvent event;
        std::vector<ConfirmDecision> expected;
    };
    const Case cases[] = {
        {"Enter confirms", false, key_press(Key::Enter), {ConfirmDecision::Confirm}},
        {"Enter cancels when asked to", true, key_press(Key::Enter), {ConfirmDecision::Cancel}},
        {"Escape cancels", false, key_press(Key::Escape), {ConfirmDecision::Cancel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfirmScene s;
        s.spec.enter_cancels = c.enter_cancels;
        s.settle();
        s.frame({c.event});
        // Six more frames without input would show a decision that is reported twice.
        s.settle();
        EXPECT_EQ(s.reported, c.expected);
    }
}

TEST(ConfirmDialog, APressOutsideCancels) {
    using namespace menu_test;
    ConfirmScene s;
    s.settle();
    // Close to the corner of the 800 by 600 window, well away from the dialog.
    const Point outside{10.0f, 10.0f};
    s.frame({move_to(outside)});
    s.frame({press_at(outside)});
    s.frame({release_at(outside)});
    EXPECT_EQ(s.reported, std::vector<ConfirmDecision>{ConfirmDecision::Cancel});
}

TEST(ConfirmDialog, TypedTokenEnablesConfirm) {
    ConfirmScene s;
    s.spec.token = "Lead Vox";
    s.settle();
    ASSERT_NE(s.field(), nullptr);
    EXPECT_FALSE(s.button("Delete")->enabled);
    s.type("Lead");
    s.frame();
    EXPECT_FALSE(s.button("Delete")->enabled);
    // Text events add to what is already in the field, so this completes "Lead Vox" and the next
    // one turns it into "Lead Vox!".
    s.type(" Vox");
    s.frame();
    EXPECT_EQ(s.field()->value, "Lead Vox");
    EXPECT_TRUE(s.button("Delete")->enabled);
    s.type("!");
    s.frame();
    EXPECT_FALSE(s.button("Delete")->enabled);
    // Typing the right token enables the button but decides nothing by itself.
    EXPECT_TRUE(s.reported.empty());
}

// The horizontal extent of `color` within the match bar's band of the last pass.
std::pair<float, float> bar_extent(const testing::DrawnMesh& mesh, Color track, Color color) {
    // The track's colour gives the vertical band of the bar. The second loop looks for the wanted
    // colour only inside that band, since the same colour can occur elsewhere in the dialog. When
    // nothing matches, the low end stays above the high end.
    float top = 1e9f, bottom = -1e9f;
    for (const auto& v : mesh.vertices) {
        if (v.color != track) continue;
        top = std::min(top, v.position.y);
        bottom = std::max(bottom, v.position.y);
    }
    float lo = 1e9f, hi = -1e9f;
    for (const auto& v : mesh.vertices) {
        if (v.color != color || v.position.y < top - 0.5f || v.position.y > bottom + 0.5f) continue;
        lo = std::min(lo, v.position.x);
        hi = std::max(hi, v.position.x);
    }
    return {lo, hi};
}

TEST(ConfirmDialog, MatchBarFillAndColourByState) {
    struct Case {
        const char* typed;
        float fraction;
        Color ThemePalette::*colour;
    };
    // The length of the fill follows the number of characters typed, not those matched: "lead"
    // matches none but fills 4 of 8, and "L!" fills 2 of 8. The colour tells the state: danger for
    // wrong text, warning for a correct start and success for the full token.
    const Case cases[] = {
        {"lead", 0.5f, &ThemePalette::danger},
        {"Lead", 0.5f, &ThemePalette::warning},
        {"Lead Vox", 1.0f, &ThemePalette::success},
        {"L!", 0.25f, &ThemePalette::danger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ConfirmScene s;
        s.spec.kind = ConfirmKind::Replace;
        s.spec.token = "Lead Vox";
        s.settle();
        s.type(c.typed);
        s.frame();
        // Built from the same appearance values as in the scene's frame, so the colours can be
        // compared exactly with the drawn vertices.
        const ThemePalette p = theme_for_appearance({true, true, Appearance::Dark, {}}, s.kit());
        const Color track = mix_color(p.surface, p.edge, 0.42f);
        const auto whole = bar_extent(s.headless.drawn(), track, track);
        const auto fill = bar_extent(s.headless.drawn(), track, p.*c.colour);
        EXPECT_NEAR(fill.first, whole.first, 1.0f);
        EXPECT_NEAR(fill.second - fill.first, c.fraction * (whole.second - whole.first), 1.5f);
    }
}

TEST(ConfirmDialog, EnterWithAnUnmatchedTokenStaysOpenAndShakes) {
    ConfirmScene s;
    // The shake is a motion effect, so reduced motion is switched off for this test.
    s.reduced = false;
    s.spec.token = "Lead Vox";
    s.settle();
    s.type("Lead");
    s.frame({key_press(Key::Enter)});
    EXPECT_TRUE(s.reported.empty());
    s.frame();
    EXPECT_TRUE(s.reported.empty());
    // The offset is stored under the dialog's id, so it can be read from outside the dialog's own
    // drawing.
    EXPECT_NE(shake_offset(s.kit(), s.spec.id), 0.0f);
}

TEST(ConfirmDialog, FirstEscapeOnlyLeavesTheField) {
    ConfirmScene s;
    s.spec.token = "Lead Vox";
    s.settle();
    // The field has the focus after opening and takes the first Escape for itself. The second one
    // finds no focused field and cancels the dialog.
    s.frame({key_press(Key::Escape)});
    s.frame();
    EXPECT_TRUE(s.reported.empty());
    s.frame({key_press(Key::Escape)});
    s.frame();
    EXPECT_EQ(s.reported, std::vector<ConfirmDecision>{ConfirmDecision::Cancel});
}

TEST(ConfirmDialog, ReopeningStartsEmptyWithTheFieldFocused) {
    ConfirmScene s;
    s.spec.token = "Lead Vox";
    s.settle();
    s.type("Lead Vox");
    s.frame({key_press(Key::Enter)});
    EXPECT_EQ(s.reported, std::vector<ConfirmDecision>{ConfirmDecision::Confirm});
    // One frame without the dialog is enough to end its state, so the typed token must not come
    // back.
    s.open = false;
    s.frame();
    s.open = true;
    s.settle();
    EXPECT_EQ(s.field()->value, "");
    // No click comes before this text, so it reaches the field only if reopening gave it the
    // focus.
    s.type("L");
    EXPECT_EQ(s.field()->value, "L");
}

TEST(ConfirmDialog, ADecisionOfADiscardedPassIsReportedOnceInTheNext) {
    ConfirmScene s;
    s.settle();
    // Marks the coming pass as discarded, so the Enter key falls into a pass whose result does not
    // count. The decision has to be held and returned by the next pass, and the frames after it
    // show that it is not repeated.
    s.headless.discard_passes({s.kit().pass() + 1});
    s.frame({key_press(Key::Enter)});
    EXPECT_TRUE(s.reported.empty());
    s.frame();
    s.settle();
    EXPECT_EQ(s.reported, std::vector<ConfirmDecision>{ConfirmDecision::Confirm});
}

TEST(ConfirmDialog, ADecisionHeldWhileClosedIsNeverReported) {
    ConfirmScene s;
    s.settle();
    s.headless.discard_passes({s.kit().pass() + 1});
    s.frame({key_press(Key::Enter)});
    // The decision is still held when the dialog closes. Two frames without it must drop the
    // decision, or the reopened dialog would confirm without any input.
    s.open = false;
    s.frame();
    s.frame();
    s.open = true;
    s.settle();
    EXPECT_TRUE(s.reported.empty());
}

TEST(ConfirmDialog, SmoothingJumpsUnderReducedMotion) {
    for (const bool reduced : {true, false}) {
        testing::HeadlessContext headless;
        float first = 0.0f, second = 0.0f;
        // Both passes use the same id, because the smoothed value is remembered under it from one
        // pass to the next.
        const KitId id = KitId::of("bar");
        const auto pass = [&](float target, float& out) {
            headless.frame([&] {
                install_kit_theme(theme_for_appearance({true, reduced, Appearance::Dark, {}}, headless.kit()),
                                  headless.kit());
                out = smooth_toward(headless.kit(), id, target, 20.0f);
            });
        };
        // The first pass returns its target at once, here 0. The second asks for 1: reduced motion
        // gets there directly, while normal motion is still on its way.
        pass(0.0f, first);
        pass(1.0f, second);
        EXPECT_EQ(first, 0.0f);
        if (reduced) {
            EXPECT_EQ(second, 1.0f);
        } else {
            EXPECT_LT(second, 1.0f);
        }
    }
}

}  // namespace
}  // namespace kavri
