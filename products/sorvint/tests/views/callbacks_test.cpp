// The small bodies the editor's views run inside their containers, on fake
// content callables.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The catalogue is shared by the tests that pass a catalogue in directly. Tests of the active
// language store it in the kit instead.
const kavri::TextCatalog kEnglish = text_catalog_for(kavri::UiLanguage::English);

// ImGui keeps only the most recent item, so this must be called straight after the item in
// question. After EndChild that item is the child window itself. The order is left, top, right,
// bottom, in screen coordinates.
kavri::Rect last_rect() {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {min.x, min.y, max.x, max.y};
}

// Deck widgets that are boxes of fixed sizes and note where they were drawn.
struct FakeDeck {
    // The map sorts by name, which is why the expected lists in the test below are in alphabetical
    // order and not in the order of drawing.
    std::map<std::string, kavri::Rect> drawn;
    // The callable keeps `this`, so the FakeDeck has to stay in place for as long as the widgets
    // are used. It notes the rectangle right after Dummy, while that box is still ImGui's last
    // item.
    std::function<void()> box(std::string name, float width) {
        return [this, name, width] {
            ImGui::Dummy({width, 24.0f});
            drawn[name] = last_rect();
        };
    }
    // The boxes are matched to the fields of DeckWidgets by position only. Two swapped lines would
    // still compile, but the test would then read one widget under another's name.
    DeckWidgets widgets() {
        return {box("voice picker", 160.0f), box("ab", 40.0f), box("meters", 120.0f), box("demo", 90.0f),
                box("pitch", 60.0f)};
    }
};

TEST(DeckBar, TheWidthDecidesTheMetersAndTheHideFlagTheRightGroup) {
    struct Case {
        const char* name;
        float width;
        bool hide;
        std::vector<std::string> shown;
    };
    // The first two cases pin the limit: at 819.9 points the meters are gone, at exactly 820 they
    // are there. The third shows that the flag removes "demo" and "pitch" but leaves the meters
    // alone.
    const Case cases[] = {
        {"819.9 points", 819.9f, false, {"ab", "demo", "pitch", "voice picker"}},
        {"820 points", 820.0f, false, {"ab", "demo", "meters", "pitch", "voice picker"}},
        {"820 points with the right group hidden", 820.0f, true, {"ab", "meters", "voice picker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f(1000.0f, 200.0f);
        FakeDeck deck;
        kavri::Rect bar;
        f.draw = [&] {
            // Each frame starts with an empty map, so a widget that was drawn in the first frame
            // but not in the second is not counted as shown.
            deck.drawn.clear();
            // The child has the width of the case, while the frame around it stays 1000 points
            // wide. The bar's right edge is therefore the child's and not the frame's.
            ImGui::BeginChild("deck", {c.width, 40.0f});
            show_deck_bar(f.kit(), {c.width, c.hide}, deck.widgets());
            ImGui::EndChild();
            // This is read after EndChild, so it is the rectangle of the whole child and not of
            // the last widget in it.
            bar = last_rect();
        };
        f.frame();
        f.frame();
        std::vector<std::string> shown;
        for (const auto& [name, rect] : deck.drawn) shown.push_back(name);
        EXPECT_EQ(shown, c.shown);
        // With the right group hidden, "demo" and "pitch" are not in the map, and operator[] would
        // add empty rectangles for them.
        if (!c.hide) {
            // Right to left: the demo audition ends at the bar's right edge, the pitch button lies left of it.
            EXPECT_NEAR(deck.drawn["demo"].right, bar.right, 0.5f);
            EXPECT_LT(deck.drawn["pitch"].right, deck.drawn["demo"].left);
            // The pitch button must also stay clear of the group on the left, so the two groups do
            // not overlap.
            EXPECT_GT(deck.drawn["pitch"].left, deck.drawn["ab"].right);
        }
    }
}

TEST(VoiceCategoryFilter, TheChipsReadInTheActiveLanguage) {
    struct Case {
        kavri::UiLanguage language;
        std::array<const char*, 7> labels;
    };
    // Labels stand in the order of the chips and are compared by position. "All" comes first, so
    // category n is found at index n + 1.
    const Case cases[] = {
        {kavri::UiLanguage::English, {"All", "Pop", "R&B", "Rock", "Voice", "Choir", "FX"}},
        {kavri::UiLanguage::SimplifiedChinese, {"全部", "流行", "R&B/说唱", "摇滚/现场", "播客", "和声", "创意"}},
        {kavri::UiLanguage::TraditionalChinese, {"全部", "流行", "R&B/饒舌", "搖滾/現場", "播客", "和聲", "創意"}},
        {kavri::UiLanguage::Japanese, {"すべて", "ポップ", "R&B", "ロック", "トーク", "コーラス", "FX"}},
        {kavri::UiLanguage::German, {"Alle", "Pop", "R&B", "Rock", "Sprache", "Chor", "FX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        ViewFrames f;
        // The filter is given no language. It finds it in the kit, so the language must be stored
        // before the first frame is drawn.
        kavri::store_active_language(f.kit(), c.language);
        std::uint8_t filter = 2;
        f.draw = [&] { show_voice_category_filter(f.kit(), filter); };
        f.frame();
        const std::vector<kavri::AccessNode> chips = f.nodes(AccessRole::Button);
        // The loop below indexes the labels with the number of chips, so a wrong count has to end
        // the test before it reads past the array.
        ASSERT_EQ(chips.size(), c.labels.size());
        for (std::size_t i = 0; i < chips.size(); ++i) {
            EXPECT_EQ(chips[i].label, c.labels[i]);
            EXPECT_EQ(chips[i].selected, i == 3) << "category 2 is the fourth chip";
            EXPECT_FLOAT_EQ(chips[i].rect.height(), 19.0f);
            // The least width matters for short labels such as "FX", whose text alone would make a
            // narrow chip.
            EXPECT_GE(chips[i].rect.width(), 28.0f);
        }
    }
}

TEST(VoiceCategoryFilter, AClickSetsTheCategoryOrReturnsTheSelectedOneToAll) {
    struct Case {
        const char* name;
        std::uint8_t before;
        const char* chip;
        std::uint8_t after;
    };
    // The value 6 means that no category is chosen. Rock is 2: a click turns 6 into 2, and a
    // second click turns 2 back into 6. "All" has no such toggle and leaves 6 as it is.
    const Case cases[] = {
        {"another category", 6, "Rock", 2},
        {"the selected category", 2, "Rock", 6},
        {"All while a category is selected", 4, "All", 6},
        {"All while all are selected", 6, "All", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrames f;
        // The filter is declared outside the draw callback, so a change made by a click lasts into
        // the following frames.
        std::uint8_t filter = c.before;
        f.draw = [&] { show_voice_category_filter(f.kit(), filter); };
        // The chips have to be drawn once before click_node can look one up by its label.
        f.frame();
        ASSERT_TRUE(f.click_node(AccessRole::Button, c.chip));
        EXPECT_EQ(filter, c.after);
    }
}

TEST(VoiceCategoryFilter, EnterOnTheFocusedChipActsAsItsClick) {
    ViewFrames f;
    std::uint8_t filter = 6;
    f.draw = [&] { show_voice_category_filter(f.kit(), filter); };
    f.frame();
    // Tab to the second chip, "Pop".
    for (int i = 0; i < 2; ++i) {
        // The first Tab lands on "All" and the second on "Pop". Each key press gets a frame of its
        // own, followed by one without input.
        f.frame({key_press(kavri::Key::Tab)});
        f.frame();
    }
    const kavri::AccessNode* pop = f.node(AccessRole::Button, "Pop");
    ASSERT_NE(pop, nullptr);
    // The focus is checked before any key acts on it, so a change in the Tab order fails here and
    // is not mistaken for a wrong category.
    ASSERT_EQ(f.kit().focus().focused(), std::optional<kavri::KitId>(pop->id));
    f.frame({key_press(kavri::Key::Enter)});
    f.frame();
    EXPECT_EQ(filter, 0);
    // Space is pressed without moving the focus, so this also shows that the chip keeps the focus
    // after Enter has changed the selection.
    f.frame({key_press(kavri::Key::Space)});
    f.frame();
    EXPECT_EQ(filter, 6) << "the selected chip pressed again returns to all";
}

TEST(CardHeader, TheStatusLineAndTheIconFollowTheModule) {
    EXPECT_EQ(card_status_text(kEnglish, true, "Gentle glue"), "Gentle glue");
    EXPECT_EQ(card_status_text(kEnglish, false, "Gentle glue"), "Bypassed \u00b7 Gentle glue");
    const kavri::TextCatalog german = text_catalog_for(kavri::UiLanguage::German);
    // The expected text is built from the German catalogue, so the check is on the form (the word,
    // a middle dot, the status) and does not break when the translation changes.
    EXPECT_EQ(card_status_text(german, false, "x"), std::string(kavri::translate_text(german, "Bypassed")) + " · x");
    EXPECT_EQ(card_header_icon(true), 4);
    EXPECT_EQ(card_header_icon(false), 5);
}

TEST(CardHeader, TheLineShowsTitleAndStatusAndEndsWithTheIcon) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        ViewFrames f;
        kavri::Rect line;
        f.draw = [&] {
            ImGui::BeginChild("card", {320.0f, 60.0f});
            show_card_header_line(f.kit(), kEnglish,
                                  {"Opto Comp", kWhite, kavri::Color::rgb(0x9ca2b2), enabled, "Gentle glue", true});
            // This has to be read before EndChild, or it would be the 60-point child and not the
            // header line.
            line = last_rect();
            ImGui::EndChild();
        };
        f.frame();
        EXPECT_FLOAT_EQ(line.width(), 320.0f);
        EXPECT_TRUE(f.text_origin("Opto Comp", 13.0f));
        const auto status = f.text_origin(card_status_text(kEnglish, enabled, "Gentle glue"), 11.0f);
        ASSERT_TRUE(status);
        // The icon's cell closes the line at its right edge, in the status colour.
        const kavri::Rect icon{line.right - 15.0f, line.top, line.right, line.bottom};
        const auto inside = f.headless.drawn().vertices_in(icon);
        // One vertex of the status colour in the 15-point cell is enough: the check is that the
        // icon is there, not what shape it has.
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                                [](const auto& v) { return v.color == kavri::Color::rgb(0x9ca2b2); }));
    }
}

TEST(TunerReadout, TheLongStatusShowsOnlyWhenThereIsOneAndItFits) {
    struct Case {
        const char* name;
        std::optional<std::string_view> long_status;
        float available;
        std::string_view expected;
    };
    // The long status needs both to exist and to fit. The same text is shown at 400 points and
    // gives way to the short one at 60. In the last case the space is 0, yet "ab" is still chosen
    // because at least 20 points are offered.
    const Case cases[] = {
        {"no long status", std::nullopt, 400.0f, "vocal pitch (C2–C6)"},
        {"a long status that fits", "listening for a vocal pitch (C2–C6)", 400.0f,
         "listening for a vocal pitch (C2–C6)"},
        {"a long status too wide", "listening for a vocal pitch (C2–C6)", 60.0f, "vocal pitch (C2–C6)"},
        {"a tiny space still offers 20 points", "ab", 0.0f, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::testing::HeadlessContext headless;
        std::string_view shown;
        // The text is chosen inside the frame because the choice depends on measured widths, and
        // the painter belongs to the frame being drawn.
        headless.frame([&] {
            const TunerReadout readout{"A4", c.long_status, "vocal pitch (C2–C6)", kWhite, kWhite};
            shown = tuner_status_text(kavri::testing::frame_painter(), readout, c.available);
        });
        EXPECT_EQ(shown, c.expected);
    }
}

TEST(ModuleKnob, TheAcousticRoomAndKind20TurnToTwoLineLabelsBelow118Points) {
    struct Case {
        std::uint8_t kind;
        float width;
        bool tall;
    };
    // The limit is strict: kind 18 has two lines at 117.9 points and one line at 118. Kinds 19 and
    // 3 keep one line even at 100, so the width alone does not decide.
    const Case cases[] = {
        {18, 117.9f, true},  {18, 118.0f, false}, {20, 100.0f, true},
        {20, 200.0f, false}, {19, 100.0f, false}, {3, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.width));
        ViewFrames f;
        float value = 0.5f;
        kavri::KitResponse response;
        f.draw = [&] {
            ImGui::BeginChild("column", {c.width, 300.0f});
            kavri::KnobSpec spec{.value = value, .label = "Room size"};
            response = show_module_knob(true, static_cast<rack::ModuleKind>(c.kind), 2, spec, 0.25f);
            ImGui::EndChild();
        };
        f.frame();
        // The cell: 38-point knob, the label row (28 two-line, 15 one-line) and 21.
        EXPECT_FLOAT_EQ(response.rect.height(), 38.0f + (c.tall ? 28.0f : 15.0f) + 21.0f);
    }
}

TEST(ChainOverview, CountsTheEnabledModulesOfTheChainAndItsLength) {
    rack::RackState rack = rack::rack_default();
    // Everything is switched off first, so the count does not depend on which modules the default
    // rack enables.
    for (rack::ModuleState& module : rack.modules) module.enabled = 0;
    rack.modules[rack::kind_index(rack::ModuleKind::Comp)].enabled = 1;
    rack.modules[rack::kind_index(rack::ModuleKind::Gate)].enabled = 1;
    // If Pitch stayed in the chain, enabling it on the next line would make the count 3, so a
    // failed removal ends the test here.
    ASSERT_TRUE(rack::rack_chain_remove(rack, rack::ModuleKind::Pitch));
    rack.modules[rack::kind_index(rack::ModuleKind::Pitch)].enabled = 1;  // outside the chain: not counted
    std::string title;
    // Both counters start at a number the chain cannot give, so the checks also fail if the
    // callback is not run.
    std::size_t active = 99;
    std::size_t total = 99;
    show_chain_overview(kEnglish, rack, [&](std::string_view t, std::size_t a, std::size_t n) {
        title = t;
        active = a;
        total = n;
    });
    EXPECT_EQ(title, "Vocal Chain");
    EXPECT_EQ(active, 2u);
    // Fifteen is the chain's length once Pitch has left it. Bypassed modules count here, but not
    // in the active number.
    EXPECT_EQ(total, 15u);
}

TEST(MasterMeters, OutTakesThePanelsClipFlagAndInIsLitByItsLevel) {
    ViewFrames f;
    std::vector<MasterMeter> meters;
    f.draw = [&] {
        // The list is emptied for each frame, so it holds the meters of one frame only.
        meters.clear();
        show_master_io_meters(kEnglish, {-6.0f, -0.5f, -0.02f, 300.0f, 20.0f, true},
                              [&](const MasterMeter& m) { meters.push_back(m); });
    };
    f.frame();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0].label, "OUT");
    // OUT carries the flag handed to the panel, although its own peak of -0.5 is below zero.
    EXPECT_EQ(meters[0].clip, std::optional<bool>(true));
    EXPECT_FLOAT_EQ(meters[0].peak_dbfs, -0.5f);
    EXPECT_EQ(meters[1].label, "IN");
    // IN carries no flag at all, even though the panel's is set. An empty optional is not the same
    // as false: it leaves the decision to the meter's level.
    EXPECT_EQ(meters[1].clip, std::nullopt);
    EXPECT_FLOAT_EQ(meters[1].peak_dbfs, -0.02f);
    for (const MasterMeter& m : meters) {
        EXPECT_FLOAT_EQ(m.width, 40.0f) << "a meter is at least 40 points wide";
        EXPECT_FLOAT_EQ(m.height, 8.0f);
        EXPECT_FLOAT_EQ(m.gap, 42.0f);
    }
}

TEST(DeckButtons, NextVoiceAndSaveVoiceFollowTheirEnabledFlags) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        ViewFrames f;
        f.draw = [&] {
            show_next_voice_button(f.kit(), enabled);
            show_save_voice_button(enabled, "Save voice");
        };
        f.frame();
        const kavri::AccessNode* next = f.node(AccessRole::Button, "Next voice");
        ASSERT_NE(next, nullptr);
        EXPECT_FLOAT_EQ(next->rect.width(), 28.0f);
        EXPECT_FLOAT_EQ(next->rect.height(), 28.0f);
        // The button is found in both passes, so a false flag disables it but does not remove it.
        EXPECT_EQ(next->enabled, enabled);
        const kavri::AccessNode* save = f.node(AccessRole::Button, "Save voice");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->enabled, enabled);
    }
}

TEST(EffectScreenPanel, TheScreenKeepsItsLeastSizeAndGlowInTheEffectGrid) {
    ViewFrames f;
    std::optional<kavri_studio::OledScreenSpec> shown;
    bool beside = false;
    f.draw = [&] {
        // None of the sizes passed in reaches 24, so the 48 by 24 checked below must be the
        // panel's own minimum.
        show_effect_screen_panel(
            {kavri::Color::rgb(0x22d3ee), 2.0f, 10.0f, 10.0f, true},
            [&](const kavri_studio::OledScreenSpec& spec) { shown = spec; }, [&] { beside = true; });
    };
    f.frame();
    // The optional is empty until the screen callback runs, so this also proves that it ran before
    // the spec is read.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, std::optional<float>(48.0f));
    EXPECT_FLOAT_EQ(shown->height, 24.0f);
    EXPECT_FLOAT_EQ(shown->glow, 1.0f);
    EXPECT_EQ(shown->accent, kavri::Color::rgb(0x22d3ee));
    EXPECT_EQ(shown->grid_rows, 3);
    EXPECT_EQ(shown->grid_columns, 5);
    EXPECT_TRUE(beside);
}

}  // namespace
}  // namespace sorvint::testing
