/*
 * Tests the module card in three settings: alone over a record held by the test, over a live rack
 * whose state executes the queued actions, and rendered to pixels against a stored image.
 * CardScene serves the first and last: it draws the record and keeps the latest result, so a test
 * changes input or sends events, runs a frame, and reads nodes, text positions or `actions`.
 * Expected positions are summed from the card's corner at (20, 20), its insets of 11 at the left
 * and 8 at the top, and a header row 24 high, so a new card layout needs new numbers here.
 */
#include "sorvint/views/rack/card.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "editor/support/view_frames.hpp"
#include "raster/testing/golden_image.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/views/rack/module_detail.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/rack/detail/module_values.hpp"

namespace sorvint::testing {
namespace {

using rack::ModuleKind;

constexpr float kSceneCardLeft = 20.0f;
constexpr float kSceneCardTop = 20.0f;
// Twice the 11-point inset that the position checks add to the card's left edge.
constexpr float kSceneCardMargins = 22.0f;  // left and right inside the frame

// One card at (20, 20) in a region `width` wide, over a module record the
// test may change between frames.
struct CardScene : ViewFrames {
    CardScene(ModuleKind kind, rack::ModuleState state, float width, bool open)
        : ViewFrames(900.0f, 720.0f), kind(kind), module(state), width(width), expanded(open) {
        draw = [this] {
            ImGui::SetCursorScreenPos({kSceneCardLeft, kSceneCardTop});
            // `this->` is needed for `width` and `kind`: the plain names mean the constructor's
            // parameters, which the lambda does not capture and which are gone by the time a frame
            // runs.
            ImGui::BeginChild("card-host", {this->width, 680.0f}, false, ImGuiWindowFlags_NoBackground);
            const kavri::ThemePalette p = palette();
            const ModuleCardInput input{this->kind, rack::module_spec_of(this->kind), module, false, expanded, p,
                                        44100, {}};
            result = module_card_show(kit(), input, actions);
            // `result` is replaced on every frame, so clicks are added up here; a test that runs
            // several frames would otherwise lose the one that had the click.
            title_clicks += result.title_clicked ? 1 : 0;
            ImGui::EndChild();
        };
    }
    std::string name() const { return std::string(rack::module_spec_of(kind).name); }
    const kavri::AccessNode* labelled(std::string_view label) {
        for (const kavri::AccessNode& n : kit().access_nodes()) {
            if (n.label == label) return &n;
        }
        return nullptr;
    }

    ModuleKind kind;
    rack::ModuleState module;
    float width;
    bool expanded;
    ModuleCardResult result;
    int title_clicks = 0;
};

TEST(ModuleCard, TheSubtitleTellsABypassedModule) {
    struct Case {
        bool enabled;
        std::string shown;
        std::string absent;
    };
    const std::string description(rack::module_spec_of(ModuleKind::Comp).description);
    const Case cases[] = {
        {false, "Bypassed · " + description, ""},
        {true, description, "Bypassed · " + description},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CardScene card(ModuleKind::Comp, module_with(ModuleKind::Comp, {}, c.enabled), 700.0f, false);
        card.frame();
        card.frame();
        EXPECT_TRUE(card.text_origin("Opto Comp", 13.0f).has_value());
        EXPECT_TRUE(card.text_origin(c.shown, 11.0f).has_value());
        if (!c.absent.empty()) {
            EXPECT_FALSE(card.text_origin(c.absent, 11.0f).has_value());
        }
    }
}

TEST(ModuleCard, TheDrawerPutsTheScreenBesideTheControlsFromItsWideWidth) {
    struct Case {
        ModuleKind kind;
        float drawer_width;  // the card less its margins
        bool wide;
    };
    // One point either side of the limit: the compressor's drawer turns wide at 420 and the
    // expander's at 576, both inclusive.
    const Case cases[] = {
        {ModuleKind::Comp, 419.0f, false},
        {ModuleKind::Comp, 420.0f, true},
        {ModuleKind::Expander, 575.0f, false},
        {ModuleKind::Expander, 576.0f, true},
        {ModuleKind::Gate, 420.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rack::module_spec_of(c.kind).name) + " at " + std::to_string(c.drawer_width));
        EXPECT_EQ(module_card_is_wide(c.kind, c.drawer_width), c.wide);
        // Adding the margins turns a drawer width into a card width: 420 + 22 gives a region of
        // 442, whose drawer is 420 again.
        CardScene card(c.kind, module_with(c.kind, {}, true), c.drawer_width + kSceneCardMargins, true);
        card.settle(3);
        const std::vector<kavri::AccessNode> knobs = card.nodes(kavri::AccessRole::Slider);
        ASSERT_FALSE(knobs.empty());
        const float drawer_left = kSceneCardLeft + 11.0f;
        // The card's top, its inset, the header row and a gap of 6: 20 + 8 + 24 + 6 = 58. With the
        // left edge at 20 + 11 = 31, a wide drawer's first knob starts at 226.5 or further right
        // and above 142; a narrow one's starts at 135.5 or lower and left of 215.
        const float drawer_top = kSceneCardTop + 8.0f + 24.0f + 6.0f;
        if (c.wide) {
            // Right of the 184-point screen cell, level with it.
            EXPECT_GE(knobs.front().rect.left, drawer_left + 184.0f + 12.0f - 0.5f);
            EXPECT_LT(knobs.front().rect.top, drawer_top + 84.0f);
        } else {
            // Under the 74-point screen across the drawer.
            EXPECT_GE(knobs.front().rect.top, drawer_top + 74.0f + 4.0f - 0.5f);
            EXPECT_LT(knobs.front().rect.left, drawer_left + 184.0f);
        }
    }
}

TEST(ModuleCard, HeaderButtonsQueueTheirActions) {
    struct Case {
        std::string label;
        EditorActionList expected;
        int title_clicks;
    };
    // The order within a list counts. The power switch first sets the module's state, to false
    // because the case starts enabled, and then selects it, without counting as a title click.
    const Case cases[] = {
        {"Opto Comp expand", {action::SelectModule{ModuleKind::Comp}}, 1},
        {"Reset Opto Comp", {action::ResetModule{ModuleKind::Comp}}, 0},
        {"Remove Opto Comp", {action::RemoveModule{ModuleKind::Comp}}, 0},
        {"Opto Comp power",
         {action::SetModuleEnabled{false, ModuleKind::Comp}, action::SelectModule{ModuleKind::Comp}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CardScene card(ModuleKind::Comp, module_with(ModuleKind::Comp, {}, true), 600.0f, false);
        card.frame();
        const kavri::AccessNode* node = card.labelled(c.label);
        ASSERT_NE(node, nullptr);
        card.click(centre(node->rect));
        EXPECT_EQ(card.actions, c.expected);
        EXPECT_EQ(card.title_clicks, c.title_clicks);
    }
}

TEST(ModuleCard, TheSidechainNoteShowsWhileTheMonitorListens) {
    struct Case {
        const char* name;
        ModuleKind kind;
        bool enabled;
        float listen;
        bool expanded;
        bool shown;
    };
    // The note needs an enabled module with `listen` at 1. Expanding hides it on the expander, but
    // the dynamic EQ keeps it in the same place, open or collapsed.
    const Case cases[] = {
        {"expander collapsed", ModuleKind::Expander, true, 1.0f, false, true},
        {"expander expanded: its section tells", ModuleKind::Expander, true, 1.0f, true, false},
        {"expander not listening", ModuleKind::Expander, true, 0.0f, false, false},
        {"expander bypassed", ModuleKind::Expander, false, 1.0f, false, false},
        {"dynamic EQ collapsed", ModuleKind::DynamicEq, true, 1.0f, false, true},
        {"dynamic EQ expanded", ModuleKind::DynamicEq, true, 1.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardScene card(c.kind, module_with(c.kind, {{"listen", c.listen}}, c.enabled), 700.0f, c.expanded);
        card.settle(2);
        const std::optional<kavri::Point> note = card.text_origin("Sidechain monitor on", 11.0f);
        ASSERT_EQ(note.has_value(), c.shown);
        if (note) {
            // Right under the header row, at the card's inner left.
            EXPECT_NEAR(note->x, kSceneCardLeft + 11.0f, 1.0f);
            EXPECT_NEAR(note->y, kSceneCardTop + 8.0f + 24.0f + ImGui::GetStyle().ItemSpacing.y, 3.0f);
        }
    }
}

TEST(ModuleCard, TheHandleReportsADragOncePastTheThreshold) {
    CardScene card(ModuleKind::Comp, module_with(ModuleKind::Comp, {}, true), 600.0f, false);
    card.frame();
    // This is (37, 40): 17 points in from the card's left edge and halfway down the header row,
    // since 20 + 8 + 24 / 2 = 40.
    const kavri::Point grip{kSceneCardLeft + 11.0f + 6.0f, kSceneCardTop + 8.0f + 12.0f};
    card.frame({move_to(grip)});
    EXPECT_TRUE(card.result.handle.hovered);
    EXPECT_FALSE(card.result.handle.dragged);
    card.frame({press_at(grip)});
    card.frame({move_to({grip.x, grip.y + 2.0f})});
    EXPECT_FALSE(card.result.handle.dragged);  // still within the threshold
    // `drag_started` belongs to the single frame in which the pointer passes the threshold, here
    // going from 2 to 30 points below the press; `dragged` stays set until the release.
    card.frame({move_to({grip.x, grip.y + 30.0f})});
    EXPECT_TRUE(card.result.handle.drag_started);
    EXPECT_TRUE(card.result.handle.dragged);
    card.frame({move_to({grip.x, grip.y + 40.0f})});
    EXPECT_FALSE(card.result.handle.drag_started);
    EXPECT_TRUE(card.result.handle.dragged);
    card.frame({release_at({grip.x, grip.y + 40.0f})});
    EXPECT_FALSE(card.result.handle.dragged);
    // A drag is told through the result alone, so what follows from it is up to the caller.
    EXPECT_TRUE(card.actions.empty());
}

// The card over the live rack in a window above the shell; the editor state
// executes what it queued at the next frame's update.
void bench_card_frame(EditorBench& bench, ModuleKind kind, const std::vector<kavri::InputEvent>& events) {
    bench.state.before_frame(bench.headless.kit());
    bench.headless.frame(events, [&] {
        bench.state.update(bench.headless.kit());
        // Taken after `update`, so the card is drawn from the rack as the queued actions have just
        // left it.
        const rack::RackState rack = bench.live();
        const kavri::ThemePalette palette = kavri::resolve_ui_theme(bench.headless.kit());
        ImGui::SetNextWindowPos({100.0f, 100.0f});
        ImGui::SetNextWindowSize({600.0f, 200.0f});
        // NoMove keeps the window in place when the pointer presses inside it, so a button
        // position found in one frame still holds in the next.
        ImGui::Begin("card under test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        rack::ModuleState module;
        module.values = rack::rack_module_values(rack, kind);
        module.enabled = rack::rack_module_enabled(rack, kind);
        module_card_show(bench.headless.kit(), {kind, rack::module_spec_of(kind), module, false, false, palette, 44100, {}},
                         bench.state.actions);
        ImGui::End();
    });
}

TEST(ModuleCard, ThePowerSwitchSelectsAndReachesTheHostAsOneGesture) {
    EditorBench bench(true);
    const ModuleKind kind = ModuleKind::Comp;
    const bool was_on = bench.live().modules[rack::kind_index(kind)].enabled != 0;
    bench_card_frame(bench, kind, {});
    const kavri::AccessNode* power = nullptr;
    for (const kavri::AccessNode& n : bench.headless.kit().access_nodes()) {
        if (n.label == "Opto Comp power") power = &n;
    }
    ASSERT_NE(power, nullptr);
    const kavri::Point at = centre(power->rect);
    // Discards what the host was told during set-up, so the count of three below covers this click
    // alone.
    bench.take_received();
    bench_card_frame(bench, kind, {move_to(at)});
    bench_card_frame(bench, kind, {press_at(at)});
    bench_card_frame(bench, kind, {release_at(at)});
    // The release queues the actions, and they are executed by the next frame's `update`; without
    // this empty frame the host would not have heard of them.
    bench_card_frame(bench, kind, {});

    const auto id = rack::param_index_of({rack::ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kind), 0});
    ASSERT_TRUE(id.has_value());
    const std::vector<HostNotification> got = bench.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, NotificationKind::BeginEdit);
    EXPECT_EQ(got[1].kind, NotificationKind::PerformEdit);
    EXPECT_EQ(got[2].kind, NotificationKind::EndEdit);
    // The click also selects the module, yet the three notifications all carry the switch's id:
    // the selection stays in the view and is not sent to the host.
    for (const HostNotification& n : got) EXPECT_EQ(n.parameter_id, *id);
    EXPECT_EQ(got[1].value, was_on ? 0.0 : 1.0);
    EXPECT_EQ(bench.live().modules[rack::kind_index(kind)].enabled != 0, !was_on);
    EXPECT_EQ(bench.state.view.selected_module, kind);
}

TEST(ModuleCardGolden, TheCompressorExpandedWithItsDetailSections) {
    namespace fs = std::filesystem;
    CardScene card(ModuleKind::Comp, module_with(ModuleKind::Comp, {}, true), 520.0f, true);
    // The frame size is kept in two places; they have to agree with each other and with the 560 by
    // 480 given to the image check.
    card.size = {560.0f, 480.0f};
    card.headless.resize(560.0f, 480.0f);
    card.frame();
    // The first detail section opened by a click on its header.
    const std::vector<DetailSection> sections =
        module_detail_sections(rack::module_spec_of(ModuleKind::Comp), card.module);
    ASSERT_FALSE(sections.empty());
    const std::optional<kavri::Point> title = card.text_origin(sections.front().title, 13.0f);
    ASSERT_TRUE(title.has_value());
    card.click({title->x + 8.0f, title->y + 6.0f});
    // Parks the pointer right of the card, which ends at 20 + 520 = 540, so that no hover state
    // gets into the image.
    card.frame({move_to({550.0f, 470.0f})});
    card.settle(40);
    const std::vector<std::uint32_t> drawn = card.render(6);
    const raster::testing::GoldenResult result = raster::testing::check_golden(
        fs::path(build_paths::kGoldenDir) / "rack" / "compressor-card-dark.png", drawn, 560, 480);
    EXPECT_TRUE(result.passed) << result.message;
}

}  // namespace
}  // namespace sorvint::testing
