/*
 * Runs the studio rail in headless ImGui frames and checks its chain nodes, its layout and the
 * actions it queues. RailScene holds the rack, view state and action list that go into the rail on
 * each frame; the tests feed it pointer events and read back actions, view and pill rectangles.
 * The chain builder and the level text are also called directly, without a frame. A frame must
 * have run before a pill can be looked up, and the scene does not carry out the queued actions, so
 * the tests compare them as plain data.
 */
#include "sorvint/views/rail/studio_rail.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"

namespace sorvint {
namespace {

using rack::ModuleKind;

// Gate and the compressor on, the EQ bypassed.
rack::RackState three_module_rack() {
    rack::RackState r = rack::rack_default();
    r.chain_len = 3;
    r.chain[0] = ModuleKind::Gate;
    r.chain[1] = ModuleKind::Comp;
    r.chain[2] = ModuleKind::Eq;
    // The modules array is indexed by kind and not by place in the chain, so the flags go through
    // kind_index; writing to modules[0..2] would set other modules.
    r.modules[rack::kind_index(ModuleKind::Gate)].enabled = 1;
    r.modules[rack::kind_index(ModuleKind::Comp)].enabled = 1;
    r.modules[rack::kind_index(ModuleKind::Eq)].enabled = 0;
    return r;
}

// The rail in a 236-point column, with a master level stand-in that notes
// where and how often it ran.
class RailScene {
public:
    explicit RailScene(rack::RackState rack) : rack_(rack) {}

    // Actions and the call count are cleared first, so after a frame they describe that frame
    // alone. The view state is kept from frame to frame, which lets a selection made by one click
    // be read later.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        actions.clear();
        master_calls = 0;
        headless_.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), headless_.kit());
            ImGui::SetCursorScreenPos({10.0f, 10.0f});
            ImGui::BeginChild("rail", {236.0f, 580.0f}, false, ImGuiWindowFlags_NoBackground);
            show_studio_rail_content(headless_.kit(), 236.0f, rack_, true, view, actions, [&] {
                ++master_calls;
                master_y = ImGui::GetCursorScreenPos().y;
                ImGui::Dummy({200.0f, 40.0f});
            });
            ImGui::EndChild();
        });
    }

    // Finds a pill by its exact label among the access nodes of the last frame. A missing name is
    // recorded as a failure without stopping the test, and the empty rectangle then makes the
    // checks that follow fail as well.
    kavri::Rect pill(std::string_view name) {
        for (const kavri::AccessNode& n : headless_.kit().access_nodes()) {
            if (n.label == name) return n.rect;
        }
        ADD_FAILURE() << "no pill " << name;
        return {};
    }

    // A press and a release at (x, y) in two frames, after a move there; the actions of the release.
    EditorActionList click(float x, float y) {
        // The move has a frame of its own so that the pointer already rests on the target when the
        // button goes down. Press and release are also apart, and since each frame clears the
        // list, anything queued by the first two frames is not returned.
        frame({kavri::PointerMoved{x, y}});
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, x, y}});
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, x, y}});
        return actions;
    }

    kavri::testing::HeadlessContext& headless() { return headless_; }

    EditorViewState view;
    EditorActionList actions;
    int master_calls = 0;
    float master_y = 0.0f;

private:
    kavri::testing::HeadlessContext headless_{800.0f, 600.0f};
    rack::RackState rack_;
};

TEST(StudioRail, NodesFollowTheChainWithCatalogueTextsAndColours) {
    const rack::RackState rack = three_module_rack();
    const kavri::TextCatalog german = text_catalog_for(kavri::UiLanguage::German);
    const auto nodes = build_chain_nodes(rack::rack_chain_slots(rack), rack, german, std::nullopt);
    ASSERT_EQ(nodes.size(), 3u);
    const ModuleKind order[] = {ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Eq};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const rack::ModuleSpec& spec = rack::module_spec_of(order[i]);
        EXPECT_EQ(nodes[i].key, rack::kind_index(order[i]));
        EXPECT_EQ(nodes[i].name, kavri::translate_text(german, spec.name));
        EXPECT_EQ(nodes[i].summary, kavri::translate_text(german, spec.description));
        EXPECT_EQ(nodes[i].color, parse_hex_colour(spec.colour));
        EXPECT_EQ(nodes[i].enabled, order[i] != ModuleKind::Eq);
    }
    // The loop takes its expected values from the same catalogue that the nodes are built from, so
    // these literals pin the German summary and the colour of one module independently.
    EXPECT_EQ(nodes[1].summary, "Opto-, FET- und Parallelkompression für Gesang");
    EXPECT_EQ(nodes[1].color, kavri::Color::rgb(0xF59E0B));
}

TEST(StudioRail, TheCompressorStandsInForNoSelection) {
    const rack::RackState rack = three_module_rack();
    const kavri::TextCatalog english = text_catalog_for(kavri::UiLanguage::English);
    // Collects the keys of all selected nodes instead of the first, so a double selection would
    // fail the comparison just as a missing one does.
    const auto selected = [&](std::span<const ModuleKind> chain, std::optional<ModuleKind> kind) {
        std::vector<std::uint64_t> keys;
        for (const auto& n : build_chain_nodes(chain, rack, english, kind)) {
            if (n.selected) keys.push_back(n.key);
        }
        return keys;
    };
    const ModuleKind with_comp[] = {ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Eq};
    const ModuleKind without_comp[] = {ModuleKind::Gate, ModuleKind::Eq};
    // Node keys are kind indices: 4 is the compressor and 6 the EQ. The compressor is marked only
    // when nothing is selected and it is in the chain; an explicit choice of the EQ replaces it.
    EXPECT_EQ(selected(with_comp, std::nullopt), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(selected(without_comp, std::nullopt), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(selected(with_comp, ModuleKind::Eq), (std::vector<std::uint64_t>{6}));
}

TEST(StudioRail, TheMasterLevelRunsOnceBetweenTheSections) {
    RailScene rail(three_module_rack());
    rail.frame();
    EXPECT_EQ(rail.master_calls, 1);
    // Screen coordinates: the rail starts at y = 10, and the 15 points added are the least room
    // for the title. The 40 in the next check is the height of the dummy that the master callback
    // lays out.
    EXPECT_GT(rail.master_y, 10.0f + 15.0f);               // under the "Output" title
    EXPECT_LT(rail.master_y + 40.0f, rail.pill("Breath Gate").top);  // above the signal flow
}

TEST(StudioRail, ClicksAndDropsBecomeActions) {
    RailScene rail(three_module_rack());
    rail.frame();
    // These rectangles from the first frame serve the whole test. That works because the queued
    // actions are not applied, so the pills keep their order and the modules their enabled flags.
    const kavri::Rect gate = rail.pill(rack::module_spec_of(ModuleKind::Gate).name);
    const kavri::Rect comp = rail.pill(rack::module_spec_of(ModuleKind::Comp).name);
    const kavri::Rect eq = rail.pill(rack::module_spec_of(ModuleKind::Eq).name);
    const float mid = (gate.left + gate.right) * 0.5f;

    // The middle of a pill selects the module, while the toggle cases below press 10 points from
    // its left edge, so the horizontal position decides which action is queued.
    EXPECT_EQ(rail.click(mid, (gate.top + gate.bottom) * 0.5f), (EditorActionList{action::SelectModule{ModuleKind::Gate}}));
    EXPECT_EQ(rail.view.selected_module, ModuleKind::Gate);  // what the rest of the frame reads

    struct Case {
        const char* name;
        kavri::Rect pill;
        EditorActionList expected;
    };
    const Case toggles[] = {
        {"a bypassed module is switched on", eq, {action::SetModuleEnabled{true, ModuleKind::Eq}}},
        {"an enabled module is switched off", comp, {action::SetModuleEnabled{false, ModuleKind::Comp}}},
    };
    for (const Case& c : toggles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rail.click(c.pill.left + 10, (c.pill.top + c.pill.bottom) * 0.5f), c.expected);
    }

    // The gate dragged below the EQ's midpoint: one move to the last place.
    const float y = (gate.top + gate.bottom) * 0.5f;
    // The drag is spread over four frames: hover, press, move, release. The list must still be
    // empty while the button is held, because the move is queued on the release only.
    rail.frame({kavri::PointerMoved{mid, y}});
    rail.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, mid, y}});
    rail.frame({kavri::PointerMoved{mid, eq.bottom - 2}});
    EXPECT_TRUE(rail.actions.empty());
    rail.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, mid, eq.bottom - 2}});
    // The target is a place counted from 0, so in a chain of three the last place is 2. The
    // pointer is let go 2 points above the EQ pill's bottom edge, well past its middle.
    EXPECT_EQ(rail.actions, (EditorActionList{action::MoveModule{2, ModuleKind::Gate}}));
}

TEST(StudioRail, AnEmptyChainQueuesNothing) {
    rack::RackState empty = rack::rack_default();
    empty.chain_len = 0;
    RailScene rail(empty);
    rail.frame();
    // Clicks down the centre line of the column, as 128 is the left edge 10 plus half of 236. The
    // 8-point steps run from y = 10 to 298, close enough together to hit a pill or an insertion
    // area if one were drawn.
    for (float y = 10; y < 300; y += 8) {
        EXPECT_TRUE(rail.click(128, y).empty()) << y;
    }
    EXPECT_EQ(rail.view.selected_module, std::nullopt);
}

TEST(StudioRail, MasterLevelTexts) {
    struct Case {
        double level;
        kavri::UiLanguage language;
        const char* expected;
    };
    // Positive levels carry a plus sign, but 0.0004 rounds to zero at one decimal and must then
    // read without a sign. German differs by the decimal comma only.
    const Case cases[] = {
        {3.0, kavri::UiLanguage::English, "+3.0 dB"},  {0.0004, kavri::UiLanguage::English, "0.0 dB"},
        {-12.0, kavri::UiLanguage::English, "-12.0 dB"}, {3.0, kavri::UiLanguage::German, "+3,0 dB"},
        {-12.0, kavri::UiLanguage::German, "-12,0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_master_level_text(c.level, text_catalog_for(c.language)), c.expected);
    }
}

}  // namespace
}  // namespace sorvint
