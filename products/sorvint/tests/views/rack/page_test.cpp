// The rack page on headless frames: the drop target, the toolbar, the card
// column and dragging cards, over the whole shell (its queued actions
// collected) or over the editor state and the real host link.
#include "sorvint/views/rack/page.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/click_points.hpp"
#include "editor/support/view_frames.hpp"
#include "kavri/components/empty_state.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "state/editor/editor_bench.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;
using rack::ModuleKind;

// The index serves as chain place and as kind. Card 3, for example, spans y 235 to 275.
std::vector<RackCardRect> rack_stacked_cards(std::size_t count) {
    // 40 points high, 5 apart, from y = 100.
    std::vector<RackCardRect> cards;
    for (std::size_t i = 0; i < count; ++i) {
        const float top = 100.0f + 45.0f * static_cast<float>(i);
        cards.push_back({i, static_cast<ModuleKind>(i), {20.0f, top, 420.0f, top + 40.0f}});
    }
    return cards;
}

// The target is the place in the chain once the dragged card has been taken out. At y 230 the
// pointer is below the middles of cards 0, 1 and 2, which is gap 3; with card 0 removed that
// becomes place 2. The line sits in the middle of the 5 point gap, here 2.5 under card 2's bottom
// at 230. Both gaps that touch the dragged card lead back to its own place and show no line.
TEST(RackDropTarget, WhereADraggedCardLands) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t dragged;
        float pointer_y;
        std::size_t target;
        std::optional<float> line_y;
    };
    // Middles at 120, 165, 210, 255.
    const Case cases[] = {
        {"onto itself, above its middle", 4, 1, 150.0f, 1, std::nullopt},
        {"onto itself, below its middle", 4, 1, 170.0f, 1, std::nullopt},
        {"the gap below itself", 4, 1, 187.5f, 1, std::nullopt},
        {"above every card", 4, 2, 50.0f, 0, 97.5f},
        {"down between the third and fourth", 4, 0, 230.0f, 2, 232.5f},
        {"up between the first and second", 4, 3, 140.0f, 1, 142.5f},
        {"below every card", 4, 1, 600.0f, 3, 275.0f + 2.5f},
        {"the last card below every card", 4, 3, 600.0f, 3, std::nullopt},
        {"a single card", 1, 0, 600.0f, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RackCardRect> cards = rack_stacked_cards(c.count);
        const RackDropTarget t = rack_drop_target(cards, c.dragged, c.pointer_y);
        EXPECT_EQ(t.target, c.target);
        EXPECT_EQ(t.show_line, c.line_y.has_value());
        // Without a line its coordinates carry no meaning, so they are compared only when one is
        // expected.
        if (c.line_y) {
            EXPECT_FLOAT_EQ(t.line_y, *c.line_y);
            EXPECT_FLOAT_EQ(t.line_left, 20.0f);
            EXPECT_FLOAT_EQ(t.line_right, 420.0f);
        }
    }
    // With no cards, index 0 names nothing; the call must still return, and without a line.
    EXPECT_FALSE(rack_drop_target({}, 0, 10.0f).show_line);
}

// A rack whose chain holds `kinds` in that order, every drawer closed.
rack::RackState rack_with_chain(std::initializer_list<ModuleKind> kinds) {
    // Only the chain is replaced; the modules keep their default values. Slots past the new length
    // may still hold old kinds, so chain_len alone says where the chain ends.
    rack::RackState rack = rack::rack_default();
    rack.chain_len = 0;
    for (ModuleKind k : kinds) rack.chain[rack.chain_len++] = k;
    return rack;
}

// Returns the kit's own node, not a copy, or null when no label matches. If several nodes share
// the label, the last one wins.
const kavri::AccessNode* rack_node_labelled(kavri::KitContext& kit, std::string_view label) {
    const kavri::AccessNode* found = nullptr;
    for (const kavri::AccessNode& n : kit.access_nodes()) {
        if (n.label == label) found = &n;
    }
    return found;
}

// The tests find a card by this label; when no node carries it, the card is not drawn.
std::string rack_power_label(ModuleKind kind) { return std::string(rack::module_spec_of(kind).name) + " power"; }

// The drag handle of the card of `kind`: 6 points left of its power switch, 12 wide.
std::optional<kavri::Point> rack_handle_of(kavri::KitContext& kit, ModuleKind kind) {
    const kavri::AccessNode* power = rack_node_labelled(kit, rack_power_label(kind));
    if (power == nullptr) return std::nullopt;
    // The 6 point gap plus half of the 12 point handle puts its middle 12 points left of the
    // switch, at the same height.
    return kavri::Point{power->rect.left - 12.0f, centre(power->rect).y};
}

// The y of every opaque horizontal band at least 150 points long in the
// insertion line's colour: the line's two core edges.
std::vector<float> rack_drop_line_edges(const kavri::testing::DrawnMesh& mesh) {
    // Whole hundredths make a stable key: vertices of one edge share a row even if their floats
    // differ slightly. 97.5 becomes 9750.
    std::map<long, std::pair<float, float>> rows;  // y in hundredths -> x range
    for (const kavri::testing::DrawnVertex& v : mesh.vertices) {
        // The exact match drops the transparent outer vertices that ImGui adds to an antialiased
        // line, which would otherwise appear as further rows.
        if (!(v.color == kavri::Color::rgb(0xa855f7))) continue;
        // The first vertex of a row sets both ends of its range; for later ones try_emplace
        // changes nothing, and the two lines below widen the range.
        auto [it, fresh] = rows.try_emplace(std::lround(v.position.y * 100.0f), v.position.x, v.position.x);
        it->second.first = std::min(it->second.first, v.position.x);
        it->second.second = std::max(it->second.second, v.position.x);
    }
    std::vector<float> ys;
    for (const auto& [y, range] : rows) {
        // The length limit keeps out small shapes in the same colour. The map is sorted by y, so
        // the result runs from top to bottom and callers can take front() as the upper edge and
        // back() as the lower.
        if (range.second - range.first >= 150.0f) ys.push_back(static_cast<float>(y) / 100.0f);
    }
    return ys;
}

// Frames of the whole editor: the shell alone with its actions collected, or
// the editor state over the real host link, which executes them.
struct RackPageFrames {
    // Draws one frame with the given input. Both this callback and `headless` refer to the
    // ShellFrames or EditorBench handed to `of`, which therefore has to outlive this object.
    std::function<void(const std::vector<kavri::InputEvent>&)> frame;
    kavri::testing::HeadlessContext& headless;

    kavri::KitContext& kit() { return headless.kit(); }
    void settle(int frames) {
        for (int i = 0; i < frames; ++i) frame({});
    }
    static RackPageFrames of(ShellFrames& f) {
        return {[&f](const std::vector<kavri::InputEvent>& events) { f.frame(events); }, f.headless};
    }
    static RackPageFrames of(EditorBench& bench) {
        return {[&bench](const std::vector<kavri::InputEvent>& events) {
                    // before_frame runs ahead of the ImGui frame and update inside it; each bench
                    // frame has to keep that order.
                    bench.state.before_frame(bench.headless.kit());
                    bench.headless.frame(events, [&] { bench.state.update(bench.headless.kit()); });
                },
                bench.headless};
    }
};

// What a drag looked like while the card was still held. It has to be gathered before the release,
// because the drag state, the line and the ghost end with the drag.
struct RackDragSeen {
    std::vector<float> line;  // the line's edges in the last frame before the release
    bool dragging = false;    // "rack-card-drag" held then
    std::optional<kavri::Point> ghost;  // where the ghost's tooltip-layer area stood then
};

// Makes the kit's ImGui context current, for reading what its last pass left.
class RackInContext {
public:
    // Remembers the context that was current, which may be null, so that the destructor can put it
    // back.
    explicit RackInContext(kavri::KitContext& kit) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(kit.imgui());
    }
    // Restoring matters where two kits live in one test: a read from one must not leave its
    // context current for the other.
    ~RackInContext() { ImGui::SetCurrentContext(previous_); }
    // A copy would restore the context a second time, possibly after someone else had changed it.
    RackInContext(const RackInContext&) = delete;
    RackInContext& operator=(const RackInContext&) = delete;

private:
    ImGuiContext* previous_;
};

std::optional<kavri::Point> rack_ghost_area(kavri::KitContext& kit) {
    const RackInContext in(kit);
    const ImGuiWindow* w = ImGui::FindWindowByName("rack-drag-ghost");
    // ImGui keeps a window after the code has stopped submitting it, so finding the name is not
    // enough: WasActive rules out a ghost left from an earlier drag. The flag check makes sure
    // that it lies in the tooltip layer, above the cards.
    if (w == nullptr || !w->WasActive || (w->Flags & ImGuiWindowFlags_Tooltip) == 0) return std::nullopt;
    return kavri::Point{w->Pos.x, w->Pos.y};
}

// Presses the handle at `from`, passes the drag threshold, moves to `to`,
// runs `before_release` and releases there.
RackDragSeen rack_drag_card(RackPageFrames& f, kavri::Point from, kavri::Point to,
                            const std::function<void()>& before_release = [] {}) {
    // The pointer rests on the handle for a frame before the press, so that ImGui already knows
    // what is hovered when the button goes down.
    f.frame({move_to(from)});
    f.frame({press_at(from)});
    // The first 12 points go towards `to`, so the pointer does not first swing the other way. A
    // destination at the same height counts as down.
    f.frame({move_to({from.x, from.y + (to.y < from.y ? -12.0f : 12.0f)})});
    f.frame({move_to(to)});
    RackDragSeen seen;
    // From here to the release nothing is drawn unless `before_release` does it, so these three
    // reads describe the frame that moved to `to`.
    seen.dragging = kavri::read_ui_state<ModuleKind>(f.kit(), kRackCardDragId).has_value();
    seen.line = rack_drop_line_edges(f.headless.drawn());
    seen.ghost = rack_ghost_area(f.kit());
    // The button is still down here, so the callback can draw frames or change the rack in the
    // middle of the drag.
    before_release();
    f.frame({release_at(to)});
    // One frame without input after the release, so that callers see the state once the drag is
    // over.
    f.frame({});
    return seen;
}

// Keeps the queue's order and passes over other actions, so a test about moves does not depend on
// what else the drag queued.
std::vector<action::MoveModule> rack_moves(const EditorActionList& actions) {
    std::vector<action::MoveModule> out;
    for (const EditorAction& a : actions) {
        if (const auto* m = std::get_if<action::MoveModule>(&a)) out.push_back(*m);
    }
    return out;
}

// The shell over `rack` with every drawer closed.
struct RackShell {
    // The rack and the drawers are set before the first frame, and three frames then let the
    // layout settle, so nodes can be looked up at once. The default width is one at which the
    // studio rail is shown.
    explicit RackShell(const rack::RackState& rack, float width = 1180.0f) : shell(width), frames(RackPageFrames::of(shell)) {
        shell.snapshot.rack = rack;
        shell.view.drawer_state.fill(DrawerState::Closed);
        frames.settle(3);
    }
    // Has to stand before `frames`: members are built in order of declaration, and `frames` is
    // made from this one and refers to it. For the same reason a RackShell must not be copied.
    ShellFrames shell;
    RackPageFrames frames;
};

TEST(RackPage, AnEmptyChainShowsThePlaceholderAndNoDragStarts) {
    RackShell f(rack_with_chain({}));
    const float title = kavri::empty_state_metrics(false).title_size;
    EXPECT_TRUE(f.shell.text_origin("Vocal chain is empty", title, kavri::FontFamily::Emphasis).has_value());
    // Goes through all kinds, not just the usual ones, since a single switch would mean that a
    // card was drawn.
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        EXPECT_EQ(rack_node_labelled(f.shell.kit(), rack_power_label(static_cast<ModuleKind>(k))), nullptr);
    }
    // A press and drag over the column starts nothing.
    const kavri::Point at{700.0f, 300.0f};
    const RackDragSeen seen = rack_drag_card(f.frames, at, {at.x, at.y + 80.0f});
    EXPECT_FALSE(seen.dragging);
    EXPECT_TRUE(seen.line.empty());
    EXPECT_TRUE(rack_moves(f.shell.actions).empty());
}

// The release still queues a move, to the place the card already has. The missing line is what
// tells the user that the order stays as it is.
TEST(RackPage, ADragOntoItselfOrTheGapBelowShowsNoLineAndMovesItToItsOwnPlace) {
    const auto rack = rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch, ModuleKind::Comp, ModuleKind::Eq});
    struct Case {
        const char* name;
        // Scales the way to the next switch: -0.1 goes up by a tenth of that distance, 0.5 stops
        // halfway down.
        float along;  // 0 at the card's own switch, 1 at the next card's
    };
    const Case cases[] = {{"onto itself", -0.1f}, {"onto the gap below it", 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackShell f(rack);
        const auto from = rack_handle_of(f.shell.kit(), ModuleKind::Pitch);
        const auto next = rack_handle_of(f.shell.kit(), ModuleKind::Comp);
        ASSERT_TRUE(from && next);
        const RackDragSeen seen = rack_drag_card(f.frames, *from, {from->x, from->y + (next->y - from->y) * c.along});
        EXPECT_TRUE(seen.dragging);
        EXPECT_TRUE(seen.line.empty());
        // Pitch is second in the chain, so its own place is 1.
        EXPECT_EQ(rack_moves(f.shell.actions), (std::vector<action::MoveModule>{{1, ModuleKind::Pitch}}));
        // The drag's state must be cleared by the release even though the order did not change.
        EXPECT_FALSE(kavri::read_ui_state<ModuleKind>(f.shell.kit(), kRackCardDragId).has_value());
    }
}

TEST(RackPage, DroppingBelowEveryCardMovesItLastUnderALineBelowTheLastCard) {
    RackShell f(rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch, ModuleKind::Comp}));
    const auto from = rack_handle_of(f.shell.kit(), ModuleKind::Gate);
    const auto second = rack_handle_of(f.shell.kit(), ModuleKind::Pitch);
    const auto last = rack_handle_of(f.shell.kit(), ModuleKind::Comp);
    ASSERT_TRUE(from && second && last);
    const RackDragSeen seen = rack_drag_card(f.frames, *from, {from->x, last->y + 200.0f});
    // Two rows are the upper and lower edge of one line; more would mean a second line or another
    // long shape in this colour.
    ASSERT_EQ(seen.line.size(), 2u);
    // Closed cards are equally high and stand 5 apart; each starts 20 points
    // above its switch's middle. The line, 2.5 thick, runs 2.5 under the last
    // (ImGui draws a line through pixel centres, half a point down).
    const float last_bottom = last->y - 20.0f + (second->y - from->y) - 5.0f;
    EXPECT_NEAR((seen.line.front() + seen.line.back()) * 0.5f, last_bottom + 2.5f + 0.5f, 0.01f);
    // ImGui's antialiasing takes half a point from each side of a line, so the opaque core is one
    // point thinner than the line: 1.5 for a width of 2.5.
    EXPECT_NEAR(seen.line.back() - seen.line.front(), kRackDropLineWidth - 1.0f, 0.01f);
    // The gap below the third card is gap 3; with Gate taken out ahead of it, that is place 2.
    EXPECT_EQ(rack_moves(f.shell.actions), (std::vector<action::MoveModule>{{2, ModuleKind::Gate}}));
    // The ghost follows the pointer, 12 right and 14 up.
    ASSERT_TRUE(seen.ghost.has_value());
    EXPECT_FLOAT_EQ(seen.ghost->x, from->x + 12.0f);
    EXPECT_FLOAT_EQ(seen.ghost->y, last->y + 200.0f - 14.0f);
}

TEST(RackPage, EscapeOrTheModuleLeavingTheChainEndsADragWithoutAMove) {
    const auto rack = rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch, ModuleKind::Comp});
    struct Case {
        const char* name;
        // Runs while the button is down, between the last look at the drag and the release.
        std::function<void(RackShell&)> meanwhile;
    };
    const Case cases[] = {
        {"Escape",
         [](RackShell& f) {
             f.frames.frame({key_press(kavri::Key::Escape)});
             // Checked before the release, so that the release cannot be what ended the drag.
             EXPECT_FALSE(kavri::read_ui_state<ModuleKind>(f.shell.kit(), kRackCardDragId).has_value());
         }},
        {"the host removed the module",
         [](RackShell& f) {
             // The new snapshot lacks Comp, the very card being dragged. The next frame must drop
             // the line, and the release that follows must not move a module that is no longer
             // there.
             f.shell.snapshot.rack = rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch});
             f.frames.frame({});
             EXPECT_TRUE(rack_drop_line_edges(f.shell.headless.drawn()).empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackShell f(rack);
        const auto from = rack_handle_of(f.shell.kit(), ModuleKind::Comp);
        const auto to = rack_handle_of(f.shell.kit(), ModuleKind::Gate);
        ASSERT_TRUE(from && to);
        // Aims at the top edge of the first card, where an undisturbed release would have moved
        // Comp.
        const RackDragSeen seen = rack_drag_card(f.frames, *from, {to->x, to->y - 20.0f}, [&] { c.meanwhile(f); });
        // These two show that a real drag with a line was under way; without them the empty list
        // of moves could come from a drag that never began.
        EXPECT_TRUE(seen.dragging);
        EXPECT_FALSE(seen.line.empty());
        EXPECT_TRUE(rack_moves(f.shell.actions).empty());
        EXPECT_FALSE(kavri::read_ui_state<ModuleKind>(f.shell.kit(), kRackCardDragId).has_value());
    }
}

TEST(RackPage, WithAllModulesTheAddButtonBecomesTheDisabledChip) {
    rack::RackState all = rack::rack_default();
    // Some kinds are in the default chain already, and adding them must not lengthen it; the check
    // below would notice a duplicate.
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) (void)rack::rack_chain_add(all, static_cast<ModuleKind>(k));
    ASSERT_EQ(rack::rack_chain_length(all), rack::kModuleCount);
    RackShell f(all);
    EXPECT_EQ(rack_node_labelled(f.shell.kit(), "Add FX"), nullptr);
    // The label spells out the number, so this text has to follow when the number of kinds
    // changes.
    const kavri::AccessNode* chip = rack_node_labelled(f.shell.kit(), "All 21 loaded");
    ASSERT_NE(chip, nullptr);
    // Its hover text shows while it is disabled.
    bool tooltip = false;
    // Reads ImGui's current context, so it has to run within the shell's frame. Active speaks of
    // the present frame, and Hidden rules out the frame in which ImGui only measures a new
    // tooltip.
    f.shell.also = [&] {
        const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        tooltip = w != nullptr && w->Active && !w->Hidden;
    };
    f.frames.settle(2);
    EXPECT_FALSE(tooltip);
    f.frames.frame({move_to(centre(chip->rect))});
    // A tooltip is hidden in its first frame, so one frame after the pointer arrives would be too
    // early.
    f.frames.settle(2);
    EXPECT_TRUE(tooltip);
    f.shell.click(centre(chip->rect));
    // The click must neither open the picker nor queue an action.
    EXPECT_FALSE(kavri::read_ui_state<bool>(f.shell.kit(), kAddFxOpenId).value_or(false));
    EXPECT_TRUE(f.shell.actions.empty());
    // One short of all: the button again.
    RackShell one_short(rack::rack_default());
    EXPECT_NE(rack_node_labelled(one_short.shell.kit(), "Add FX"), nullptr);
    EXPECT_EQ(rack_node_labelled(one_short.shell.kit(), "All 21 loaded"), nullptr);
}

// A drawer counts as open when it is set to Open, or set to FollowEnabled while its module is
// enabled. Only drawers of modules in the chain count, which is why an open Limiter still leads to
// the offer to expand.
TEST(RackPage, CollapseAllIsOfferedOnceAChainedDrawerIsOpen) {
    constexpr auto kCollapse = "Collapse all module drawers";
    constexpr auto kExpand = "Expand all module drawers";
    struct Case {
        const char* name;
        ModuleKind kind;  // its drawer set, every other closed
        DrawerState drawer;
        bool enabled;
        const char* offered;
    };
    const Case cases[] = {
        {"all closed", ModuleKind::Pitch, DrawerState::Closed, true, kExpand},
        {"one open", ModuleKind::Pitch, DrawerState::Open, false, kCollapse},
        {"one open only because its module is enabled", ModuleKind::Pitch, DrawerState::FollowEnabled, true,
         kCollapse},
        {"one following a bypassed module", ModuleKind::Pitch, DrawerState::FollowEnabled, false, kExpand},
        {"open but not in the chain", ModuleKind::Limiter, DrawerState::Open, true, kExpand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rack::RackState rack = rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch, ModuleKind::Comp});
        // All modules are bypassed first, so that the case's own flag is the only one that can
        // open a following drawer.
        for (auto& m : rack.modules) m.enabled = 0;
        rack.modules[rack::kind_index(c.kind)].enabled = c.enabled ? 1 : 0;
        RackShell f(rack);
        // Has to come after RackShell, whose constructor closes every drawer; the frames below let
        // the toolbar take up the change.
        f.shell.view.drawer_state[rack::kind_index(c.kind)] = c.drawer;
        f.frames.settle(2);
        ASSERT_TRUE(f.shell.click_node(AccessRole::Button, c.offered));
        // Compares pointers, not text. It works because each case stores kCollapse or kExpand
        // itself, so a new case must use these constants and not repeat the words.
        const DrawerState all = c.offered == kCollapse ? DrawerState::Closed : DrawerState::Open;
        // The click sets the drawers of all kinds, including modules outside the chain.
        for (const DrawerState d : f.shell.view.drawer_state) EXPECT_EQ(d, all);
    }
}

TEST(RackPage, ClickingACardsTitleTogglesItsDrawer) {
    rack::RackState rack = rack_with_chain({ModuleKind::Gate, ModuleKind::Pitch});
    rack.modules[rack::kind_index(ModuleKind::Pitch)].enabled = 1;
    RackShell f(rack);
    // Following the enabled module, the drawer counts as open: a click closes it.
    f.shell.view.drawer_state[1] = DrawerState::FollowEnabled;
    f.frames.settle(2);
    const std::string name(rack::module_spec_of(ModuleKind::Pitch).name);
    const kavri::AccessNode* title = rack_node_labelled(f.shell.kit(), name + " collapse");
    ASSERT_NE(title, nullptr);
    f.shell.click(centre(title->rect));
    // drawer_state goes by kind, not by chain place, so 1 has to be Pitch's kind index. The click
    // writes a fixed Closed, and from then on the drawer no longer follows the module's switch.
    EXPECT_EQ(f.shell.view.drawer_state[1], DrawerState::Closed);
    f.frames.settle(2);
    // The label names what a click would do, so it changes with the drawer and the node has to be
    // looked up again.
    title = rack_node_labelled(f.shell.kit(), name + " expand");
    ASSERT_NE(title, nullptr);
    f.shell.click(centre(title->rect));
    EXPECT_EQ(f.shell.view.drawer_state[1], DrawerState::Open);
}

TEST(RackPage, TheCompactPeakGuardButtonStandsFirstWhenTheRailIsHidden) {
    struct Case {
        const char* name;
        float width;
        bool guard_first;
    };
    const Case cases[] = {{"no studio rail", 1000.0f, true}, {"the studio rail holds it", 1180.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RackShell f(rack::rack_default(), c.width);
        const kavri::AccessNode* add = rack_node_labelled(f.shell.kit(), "Add FX");
        ASSERT_NE(add, nullptr);
        const kavri::AccessNode* guard = nullptr;
        for (const kavri::AccessNode& n : f.shell.kit().access_nodes()) {
            // The studio rail has a Peak Guard of its own under the same label, so only a node
            // that ends left of the Add button counts as the toolbar's.
            if (n.label == "Peak Guard" && n.rect.right <= add->rect.left) guard = &n;
        }
        EXPECT_EQ(guard != nullptr, c.guard_first);
        // When the rail holds the button there is nothing to measure in the toolbar.
        if (guard == nullptr) continue;
        // Compact: a square icon button, on the toolbar's row.
        EXPECT_FLOAT_EQ(guard->rect.width(), guard->rect.height());
        EXPECT_NEAR(centre(guard->rect).y, centre(add->rect).y, 0.5f);
    }
}

// The visible rectangle of the page's scroll area in the last frame.
std::optional<kavri::Rect> rack_scroll_area(kavri::KitContext& kit) {
    // GImGui is the current context, so the kit's has to be made current before the window list is
    // read.
    const RackInContext in(kit);
    for (ImGuiWindow* w : GImGui->Windows) {
        // ImGui builds a child window's name from its parent's name, its own and an id, so the
        // search is for the middle part. WasActive skips a window that is no longer drawn.
        if (std::string_view(w->Name).find("/rack-page_") != std::string_view::npos && w->WasActive) {
            return kavri::Rect{w->InnerClipRect.Min.x, w->InnerClipRect.Min.y, w->InnerClipRect.Max.x,
                               w->InnerClipRect.Max.y};
        }
    }
    return std::nullopt;
}

// How far the page's scroll area is scrolled.
float rack_scroll_offset(kavri::KitContext& kit) {
    // Gives 0 when the area is not found, the same as for an unscrolled page.
    const RackInContext in(kit);
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string_view(w->Name).find("/rack-page_") != std::string_view::npos && w->WasActive) return w->Scroll.y;
    }
    return 0.0f;
}

TEST(RackPage, AModuleAddedFromThePopoverIsSelectedOpenedAndScrolledToTheMiddle) {
    EditorBench bench(true);
    RackPageFrames f = RackPageFrames::of(bench);
    f.settle(3);
    const ModuleKind added = ModuleKind::StereoDetune;
    const std::string name(rack::module_spec_of(added).name);
    // The module must be missing from the starting chain, or the checks after the click would hold
    // without any add.
    ASSERT_EQ(rack_node_labelled(f.kit(), rack_power_label(added)), nullptr);
    const kavri::AccessNode* add = rack_node_labelled(f.kit(), "Add FX");
    ASSERT_NE(add, nullptr);
    // The point is taken before the next frames are drawn, since they rebuild the nodes.
    const kavri::Point at = centre(add->rect);
    f.frame({move_to(at)});
    f.frame({press_at(at)});
    f.frame({release_at(at)});
    f.settle(3);
    ASSERT_TRUE(kavri::read_ui_state<bool>(f.kit(), kAddFxOpenId).value_or(false));
    const kavri::AccessNode* choice = rack_node_labelled(f.kit(), name);
    ASSERT_NE(choice, nullptr);
    const kavri::Point pick = centre(choice->rect);
    f.frame({move_to(pick)});
    f.frame({press_at(pick)});
    f.frame({release_at(pick)});
    // Gives the add time to pass through the host link, the new card to be drawn and open, and the
    // scrolling to come to rest.
    f.settle(20);

    EXPECT_TRUE(rack::rack_chain_contains(bench.live(), added));
    // The fallback is true so that a missing state fails too: the popover must have been closed
    // explicitly.
    EXPECT_FALSE(kavri::read_ui_state<bool>(f.kit(), kAddFxOpenId).value_or(true));
    EXPECT_EQ(bench.state.view.selected_module, added);
    EXPECT_EQ(bench.state.view.drawer_state[rack::kind_index(added)], DrawerState::Open);
    // The request to scroll is used up once served; if it stayed, the page would keep returning to
    // this card.
    EXPECT_FALSE(bench.state.view.scroll_to_module.has_value());
    // The card spans from 20 points above its switch's middle to 5 points
    // above the next card's top.
    const auto chain = rack::rack_chain_slots(bench.live());
    const auto at_added = std::find(chain.begin(), chain.end(), added);
    // The lower end of the card is worked out from the card after it, so the added module must not
    // be last in the chain.
    ASSERT_TRUE(at_added != chain.end() && at_added + 1 != chain.end());
    const kavri::AccessNode* power = rack_node_labelled(f.kit(), rack_power_label(added));
    const kavri::AccessNode* next = rack_node_labelled(f.kit(), rack_power_label(*(at_added + 1)));
    const auto area = rack_scroll_area(f.kit());
    ASSERT_TRUE(power && next && area);
    // Taking 20 from the next switch gives the next card's top, and 5 more for the gap gives this
    // card's bottom. With switches at 300 and 500 the card runs from 280 to 475, and its middle is
    // 377.5.
    const float card_middle = (centre(power->rect).y - 20.0f + centre(next->rect).y - 25.0f) * 0.5f;
    EXPECT_NEAR(card_middle, (area->top + area->bottom) * 0.5f, 2.0f)
        << "area " << area->top << ".." << area->bottom << ", card from " << centre(power->rect).y - 20.0f;
    // Before the add, it would have stood below the visible area.
    EXPECT_GT(centre(next->rect).y + rack_scroll_offset(f.kit()), area->bottom);
}

TEST(RackPage, ARealDragOfTheThirdCardToTheTopPublishesItFirstWithoutAGesture) {
    EditorBench bench(true);
    bench.state.view.drawer_state.fill(DrawerState::Closed);
    RackPageFrames f = RackPageFrames::of(bench);
    f.settle(3);
    const auto chain = rack::rack_chain_slots(bench.live());
    ASSERT_GE(chain.size(), 3u);
    const ModuleKind first = chain[0];
    const ModuleKind third = chain[2];
    const auto from = rack_handle_of(f.kit(), third);
    const auto top = rack_handle_of(f.kit(), first);
    ASSERT_TRUE(from && top);
    // Sets aside what the host received during start-up, so that the loop at the end judges the
    // drag alone.
    bench.take_received();
    // Stops 12 points above the first switch, still inside the first card but near its top, which
    // means place 0.
    const RackDragSeen seen = rack_drag_card(f, *from, {from->x, top->y - 12.0f});
    EXPECT_FALSE(seen.line.empty());
    // The new order travels to the host and back before the live rack shows it.
    f.settle(2);

    const rack::RackState live = bench.live();
    ASSERT_EQ(rack::rack_chain_length(live), chain.size());
    EXPECT_EQ(rack::rack_chain_slots(live)[0], third);
    // The former first card moves down by one; it does not trade places with the third.
    EXPECT_EQ(rack::rack_chain_slots(live)[1], first);
    EXPECT_EQ(bench.state.view.selected_module, third);
    // The order of the chain is not a parameter edit, so none of the three edit notifications may
    // reach the host, or it could record the drag as one.
    for (const HostNotification& n : bench.received()) {
        EXPECT_NE(n.kind, NotificationKind::BeginEdit);
        EXPECT_NE(n.kind, NotificationKind::PerformEdit);
        EXPECT_NE(n.kind, NotificationKind::EndEdit);
    }
}

// kRackCards is a fixed rectangle that window tests click in. This ties it to the real layout: if
// the scroll area moves or shrinks, the failure shows up here and not as clicks that miss.
// Touching edges are allowed.
TEST(RackPage, TheWindowTestsColumnAreaLiesInTheScrollArea) {
    ShellFrames f;
    f.settle(3);
    const auto area = rack_scroll_area(f.kit());
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->left <= kRackCards.left && area->right >= kRackCards.right && area->top <= kRackCards.top &&
                area->bottom >= kRackCards.bottom)
        << area->left << ", " << area->top << ", " << area->right << ", " << area->bottom
        << "; update editor/click_points.hpp";
}

}  // namespace
}  // namespace sorvint::testing
