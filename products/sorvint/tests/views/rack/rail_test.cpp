/*
 * Draws the module rail, the card frame, the macro strip and the drag ghost on headless frames and
 * checks them through access nodes, queued actions, vertices and pixels. The rail tests share
 * `RailFrames`, whose draw callback reads its rack and view anew on each frame, so a test sets
 * those fields first, runs a frame and then looks up tiles by name. Clicks put actions in a list
 * that nothing here carries out, so the rack keeps its state from one click to the next.
 */
#include "sorvint/views/rack/rail.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using rack::ModuleKind;

// The gate and the EQ chained and on, the compressor chained and bypassed,
// nothing else chained.
rack::RackState rail_rack() {
    // Modules outside the chain are enabled too, so a tile that offers to add its module does so
    // because it is not chained, not because it is switched off.
    rack::RackState r = rack::rack_default();
    r.chain_len = 3;
    r.chain[0] = ModuleKind::Gate;
    r.chain[1] = ModuleKind::Comp;
    r.chain[2] = ModuleKind::Eq;
    for (rack::ModuleState& m : r.modules) m.enabled = 1;
    r.modules[rack::kind_index(ModuleKind::Comp)].enabled = 0;
    return r;
}

// The tile's accessible name is the full one, even where the drawn text is shortened, so tiles can
// be looked up by it at any width.
std::string tile_name(ModuleKind kind) { return std::string(rack::module_spec_of(kind).name); }

// The rail in a column `width` wide at (10, 10), tall enough for every row.
struct RailFrames : ViewFrames {
    explicit RailFrames(float width = 236.0f) : ViewFrames(400.0f, 960.0f) {
        // Captures `this`, so the object must stay where it was built. The width is copied, while
        // the rack and the view are read when a frame is drawn.
        draw = [this, width] {
            ImGui::SetCursorScreenPos({10.0f, 10.0f});
            ImGui::BeginChild("rail-column", {width, 940.0f}, false, ImGuiWindowFlags_NoBackground);
            const kavri::ThemePalette p = palette();
            modules_rail_show(kit(), {rack, view, p, actions});
            ImGui::EndChild();
        };
    }
    // Needs a frame to have been drawn. A missing tile fails the test but still gives an empty
    // rectangle, so the caller goes on without a null pointer.
    kavri::Rect tile(ModuleKind kind) {
        const kavri::AccessNode* n = node(kavri::AccessRole::Button, tile_name(kind));
        EXPECT_NE(n, nullptr) << tile_name(kind);
        return n != nullptr ? n->rect : kavri::Rect{};
    }
    // The last field is the click count: 2 marks the press as the second of a double click. It is
    // a press alone, and the caller sends the release.
    kavri::InputEvent press_again(kavri::Point p) {
        return kavri::ButtonEvent{kavri::PointerButton::Primary, true, p.x, p.y, kavri::Modifiers::None, 2};
    }

    rack::RackState rack = rail_rack();
};

TEST(ModulesRail, WithNoSelectionTheCompressorTileIsSelected) {
    struct Case {
        std::optional<ModuleKind> selected;
        ModuleKind shown;
    };
    // The compressor is the fallback although it is bypassed here and second in the chain, so
    // neither the order nor the switch decides it.
    const Case cases[] = {{std::nullopt, ModuleKind::Comp}, {ModuleKind::Eq, ModuleKind::Eq}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tile_name(c.shown));
        RailFrames f;
        f.view.selected_module = c.selected;
        f.frame();
        std::vector<std::string> selected;
        // Gathers all selected tiles, so the comparison also fails if a second one is marked.
        for (const kavri::AccessNode& n : f.nodes(kavri::AccessRole::Button)) {
            if (n.selected) selected.push_back(n.label);
        }
        EXPECT_EQ(selected, std::vector<std::string>{tile_name(c.shown)});
        EXPECT_EQ(rail_tile_state(f.rack, f.view, c.shown).selected, true);
    }
}

TEST(ModulesRail, TilesTwoARowAndAtLeast74PointsWide) {
    struct Case {
        float column;
        float tile_width;
    };
    // Two tiles share the column with a gap of 6: (236 - 6) / 2 = 115. At 120 the same sum gives
    // 57, so the minimum of 74 applies and the pair takes 154 points.
    const Case cases[] = {{236.0f, 115.0f}, {120.0f, 74.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        RailFrames f(c.column);
        f.frame();
        const kavri::Rect gate = f.tile(ModuleKind::Gate);
        const kavri::Rect pitch = f.tile(ModuleKind::Pitch);
        const kavri::Rect deesser = f.tile(ModuleKind::Deesser);
        EXPECT_FLOAT_EQ(gate.width(), c.tile_width);
        EXPECT_FLOAT_EQ(gate.height(), 58.0f);
        EXPECT_FLOAT_EQ(pitch.left, gate.right + 6.0f);  // beside it, even past a narrow column's edge
        EXPECT_FLOAT_EQ(pitch.top, gate.top);
        EXPECT_FLOAT_EQ(deesser.left, gate.left);
        EXPECT_GE(deesser.top, gate.bottom + 6.0f);
        // The last row holds the stereo detune alone.
        const kavri::Rect last = f.tile(ModuleKind::StereoDetune);
        EXPECT_FLOAT_EQ(last.left, gate.left);
    }
}

TEST(ModulesRail, ClicksAddSelectAndSwitch) {
    RailFrames f;
    f.frame();

    // An add already waiting is not queued twice.
    f.actions = {action::AddModule{ModuleKind::Reverb}};
    f.click(centre(f.tile(ModuleKind::Reverb)));
    EXPECT_EQ(f.actions, (EditorActionList{action::AddModule{ModuleKind::Reverb}}));

    f.actions.clear();
    f.click(centre(f.tile(ModuleKind::Eq)));
    EXPECT_EQ(f.actions, (EditorActionList{action::SelectModule{ModuleKind::Eq}}));
    // Selecting a chained module also asks for its card to be scrolled to, through the view rather
    // than as an action.
    EXPECT_EQ(f.view.scroll_to_module, ModuleKind::Eq);

    // The second press of a double click: its click selects, then the switch flips.
    struct Case {
        ModuleKind kind;
        bool enabled_after;
    };
    // Each expected value is the opposite of the state in `rail_rack`: the equaliser is on and the
    // compressor off.
    const Case doubles[] = {{ModuleKind::Eq, false}, {ModuleKind::Comp, true}};
    for (const Case& c : doubles) {
        SCOPED_TRACE(tile_name(c.kind));
        const kavri::Point at = centre(f.tile(c.kind));
        f.click(at);
        // Drops the first click's own selection, so the list compared below holds what the second
        // press and its release queue, with the selection ahead of the switch.
        f.actions.clear();
        f.frame({f.press_again(at)});
        f.frame({release_at(at)});
        EXPECT_EQ(f.actions, (EditorActionList{action::SelectModule{c.kind},
                                                action::SetModuleEnabled{c.enabled_after, c.kind}}));
    }
}

// The R, G, B of the pixel at `p` of a `width`-wide frame.
std::array<int, 3> rail_pixel_at(const std::vector<std::uint32_t>& pixels, float width, kavri::Point p) {
    // Rows follow one another, `width` pixels each, and the point is cut to whole pixels, so it
    // must lie inside the frame. Red is in the lowest byte: 0xFF0B9EF5 gives 245, 158, 11.
    const std::uint32_t v = pixels[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(p.x)];
    return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>((v >> 16) & 0xff)};
}
int rail_saturation(const std::array<int, 3>& c) {
    // The spread between the strongest and the weakest channel: 0 for a pure grey, 234 for 245,
    // 158, 11.
    return *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end());
}

TEST(ModulesRail, ABypassedTileShowsADimLightAndAGreyPreview) {
    RailFrames f;
    // Selects a third module, since without a selection the compressor's tile would be drawn as
    // selected and the comparison would no longer be about the bypass alone.
    f.view.selected_module = ModuleKind::Eq;
    f.frame();
    const kavri::Rect bypassed = f.tile(ModuleKind::Comp);
    const kavri::Rect enabled = f.tile(ModuleKind::Gate);
    const std::vector<std::uint32_t> pixels = f.render(2);

    const auto light = [&](const kavri::Rect& r) { return rail_pixel_at(pixels, f.size.x, {r.right - 10.0f, r.top + 10.0f}); };
    const kavri::Color gate = parse_hex_colour(rack::module_spec_of(ModuleKind::Gate).colour);
    const std::array<int, 3> lit = light(enabled);
    EXPECT_NEAR(lit[0], gate.r, 3);
    EXPECT_NEAR(lit[1], gate.g, 3);
    EXPECT_NEAR(lit[2], gate.b, 3);
    // Grey, where a lit light would be the compressor's amber.
    EXPECT_LT(rail_saturation(light(bypassed)), 30);

    // Coloured pixels in the preview: many while on, none while bypassed.
    const auto coloured = [&](const kavri::Rect& r) {
        int count = 0;
        // Starts below the name and the light, which sits 10 points down, and stays 6 points off
        // the other edges so the border is not counted. On a tile of 115 by 58 that is 103 by 31
        // samples.
        for (float y = r.top + 21.0f; y < r.bottom - 6.0f; y += 1.0f) {
            for (float x = r.left + 6.0f; x < r.right - 6.0f; x += 1.0f) {
                count += rail_saturation(rail_pixel_at(pixels, f.size.x, {x, y})) > 40 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(coloured(enabled), 20);
    EXPECT_EQ(coloured(bypassed), 0);
}

TEST(ModulesRail, ALongNameIsElidedOnOneLine) {
    RailFrames f(120.0f);
    f.frame();
    const kavri::Rect tile = f.tile(ModuleKind::AcousticRoom);
    std::string elided;
    kavri::testing::HeadlessContext measure(700.0f, 760.0f);
    measure.frame([&] {
        // Works out the expected text with the same layout call, font size and width: the
        // narrowest tile of 74 less 25 leaves 49 points for the name.
        elided = kavri::layout_elided_text(kavri::testing::frame_painter(), tile_name(ModuleKind::AcousticRoom),
                                           {kavri::FontFamily::Proportional, 10.5f}, 74.0f - 25.0f)
                     .text.text;
    });
    // Makes sure the name really is too long for the tile; otherwise the checks below would say
    // nothing about shortening.
    ASSERT_NE(elided, tile_name(ModuleKind::AcousticRoom));
    EXPECT_FALSE(f.text_origin(tile_name(ModuleKind::AcousticRoom), 10.5f).has_value());
    const std::optional<kavri::Point> at = f.text_origin(elided, 10.5f);
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(at->x, tile.left + 7.0f, 0.5f);
    EXPECT_LT(at->y, tile.top + 17.0f);
}

TEST(ModulesRail, TheSidePanelsModulesTabShowsEveryTile) {
    ShellFrames f;
    f.view.modules_view = true;
    f.settle(3);
    // Walks the kinds by number, which relies on them running from 0 without gaps. A new module
    // without a tile in the side panel fails here.
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        const ModuleKind kind = static_cast<ModuleKind>(k);
        EXPECT_NE(f.node(kavri::AccessRole::Button, tile_name(kind)), nullptr) << tile_name(kind);
    }
}

// The colours of this pass's vertices, without the transparent ones.
std::set<std::uint32_t> frame_drawn_colours(kavri::testing::HeadlessContext& headless) {
    std::set<std::uint32_t> colours;
    for (const kavri::testing::DrawnVertex& v : headless.drawn().vertices) {
        if (v.color.a != 0) colours.insert(kavri::to_imgui_color(v.color));
    }
    return colours;
}

TEST(CardFrame, TheBorderOfAnIdleCardEasesTowardTheAccentOnHover) {
    ViewFrames f(400.0f, 300.0f);
    const kavri::Color accent = kavri::Color::rgb(0xF59E0B);
    CardFrame frame;
    frame.accent = accent;
    frame.id = kavri::KitId::of("card-under-test");
    // The 8 points above and below the 40-point content make the height of 56 checked further
    // down.
    frame.margin_left = frame.margin_right = 11;
    frame.margin_top = frame.margin_bottom = 8;
    frame.corner_radius = 10;
    kavri::KitResponse response;
    f.draw = [&] {
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        ImGui::BeginChild("frame-host", {300.0f, 200.0f}, false, ImGuiWindowFlags_NoBackground);
        response = module_card_frame(f.kit(), f.palette(), frame, [] { ImGui::Dummy({100.0f, 40.0f}); });
        ImGui::EndChild();
    };
    const kavri::ThemePalette p = f.palette();
    const std::uint32_t edge = kavri::to_imgui_color(p.edge);
    // An idle card goes 28 % of the way to the accent under the pointer. The full accent is kept
    // for a selected card.
    const std::uint32_t near_accent = kavri::to_imgui_color(kavri::mix_color(p.edge, accent, 0.28f));
    // Looks for the exact colour, so a border partway through its change matches neither end. That
    // is how the test tells a gradual change from a jump.
    const auto has = [&](std::uint32_t c) { return frame_drawn_colours(f.headless).count(c) == 1; };

    // This point lies outside the host area, which ends at x 320 and y 220, so the card starts
    // without hover.
    f.frame({move_to({390.0f, 290.0f})});
    f.frame();
    EXPECT_TRUE(has(edge));
    EXPECT_FLOAT_EQ(response.rect.height(), 56.0f);  // the content and the margins

    f.frame({move_to({60.0f, 40.0f})});
    EXPECT_TRUE(response.hovered);
    f.frame();
    f.frame();
    f.frame();  // three frames in: on the way
    EXPECT_FALSE(has(edge));
    EXPECT_FALSE(has(near_accent));
    for (int i = 0; i < 6; ++i) f.frame();  // 0.1 s on
    EXPECT_TRUE(has(near_accent));

    f.frame({move_to({390.0f, 290.0f})});
    for (int i = 0; i < 9; ++i) f.frame();
    EXPECT_TRUE(has(edge));
}

TEST(CardFrame, SelectionAndTheSwitchDecideTheBorder) {
    const kavri::ThemePalette p = kavri::dark_palette_base();
    const kavri::Color accent = kavri::Color::rgb(0x22D3EE);
    struct Case {
        const char* name;
        bool active;
        bool selected;
        kavri::Color border;
        float width;
    };
    // Selection outranks the switch: a selected card has the full accent and the 1.5-point line
    // whether on or bypassed. The accent at 0.44 opacity shows on an enabled card that is not
    // selected.
    const Case cases[] = {
        {"selected and bypassed", false, true, accent, 1.5f},
        {"selected and on", true, true, accent, 1.5f},
        {"on", true, false, kavri::scale_opacity(accent, 0.44f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardFrame frame;
        frame.accent = accent;
        frame.active = c.active;
        frame.selected = c.selected;
        const CardFrameLook look = card_frame_look(p, frame, 1.0f);
        EXPECT_EQ(look.border, c.border);
        EXPECT_FLOAT_EQ(look.border_width, c.width);
    }
}

TEST(MacroStripFrame, TheContentRunsInsideTheMarginsAndItsResultComesBack) {
    ViewFrames f(500.0f, 300.0f);
    kavri::Point content_at;
    MacroStripResult result;
    f.draw = [&] {
        ImGui::SetCursorScreenPos({20.0f, 30.0f});
        result = macro_strip_show(f.kit(), f.palette(), {kavri::Color::rgb(0xA855F7), true},
                                  [&](const kavri::ThemePalette&) {
                                      const ImVec2 at = ImGui::GetCursorScreenPos();
                                      content_at = {at.x, at.y};
                                      ImGui::Dummy({100.0f, 50.0f});
                                      // Values unlike the defaults, so the checks below can tell
                                      // that the callback's own result was passed back.
                                      return MacroStripResult{kavri_studio::MacroDialChange{2, 0.25f}, 3};
                                  });
    };
    f.frame();
    // The strip starts at (20, 30), so its content is inset by 12 points across and 9 down.
    EXPECT_FLOAT_EQ(content_at.x, 32.0f);
    EXPECT_FLOAT_EQ(content_at.y, 39.0f);
    ASSERT_TRUE(result.macro.has_value());
    EXPECT_EQ(*result.macro, (kavri_studio::MacroDialChange{2, 0.25f}));
    EXPECT_EQ(result.scene, 3u);
}

TEST(CardDragGhost, TheNameStandsBesideTheDotAtThePosition) {
    ViewFrames f(500.0f, 300.0f);
    f.draw = [&] {
        card_drag_ghost_show(f.kit(), {kavri::Color::rgb(0x202020), kavri::Color::rgb(0xffffff),
                                       kavri::Color::rgb(0xF59E0B), "Opto Comp"},
                             {300.0f, 200.0f});
    };
    f.frame();
    f.frame();
    const std::optional<kavri::Point> name = f.text_origin("Opto Comp", 12.0f);
    ASSERT_TRUE(name.has_value());
    // The text starts 22 points right of the given position, which leaves room for the dot.
    // Vertically its origin must fall between the position and half the ghost's height below it.
    EXPECT_NEAR(name->x, 322.0f, 0.5f);
    EXPECT_GT(name->y, 200.0f);
    EXPECT_LT(name->y, 200.0f + kCardDragGhostHeight / 2.0f);
}

}  // namespace
}  // namespace sorvint::testing
