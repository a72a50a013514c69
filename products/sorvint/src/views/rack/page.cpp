// The rack page.
//
//   drop target ...... where a dragged card lands
//   toolbar .......... guard, Add FX or the all-loaded chip, reset, expand/collapse
//   card column ...... console, cards, empty chain, scroll-to-module
//   drag ............. housekeeping, insertion line, ghost, drop
//   page ............. the toolbar over the scroll area; the shell's region
#include "sorvint/views/rack/page.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/components/empty_state.hpp"
#include "kavri/components/popover.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_studio/signal_chain.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/panels/master.hpp"
#include "sorvint/views/panels/side.hpp"
#include "sorvint/views/rack/card.hpp"
#include "sorvint/views/rack/card_callbacks.hpp"
#include "sorvint/views/rack/polish.hpp"
#include "sorvint/views/rack/rail.hpp"
#include "sorvint/views/shell/closures.hpp"
#include "sorvint/views/shell/layout.hpp"
#include "sorvint/views/shell/module_pickers.hpp"
#include "sorvint/views/screens/screen_header.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr float kRackToolbarSpacing = 4.0f;
constexpr float kRackToolbarGap = 6.0f;     // between the toolbar and the column
constexpr float kRackConsoleGap = 7.0f;     // after the polish console
constexpr float kRackCardGap = 5.0f;        // after each card
constexpr float kRackOverviewGap = 12.0f;   // before the chain overview
constexpr float kRackOverviewHeight = 15.0f;  // the overview's title line
constexpr kavri::Color kRackDropLineColour = kavri::Color::rgb(0xa855f7);
// Right of and above the pointer: with the pointer at (200, 300) the ghost is placed at (212,
// 286).
constexpr kavri::Point kRackGhostOffset{12.0f, -14.0f};

constexpr kavri::IconId kRackAddGlyph = 0x4A;
constexpr kavri::IconId kRackAllLoadedGlyph = 0x83;
constexpr kavri::IconId kRackResetGlyph = 'M';
constexpr kavri::IconId kRackCollapseGlyph = 4;
constexpr kavri::IconId kRackExpandGlyph = 5;
constexpr kavri::IconId kRackEmptyGlyph = 0x64;

// Reads the language at each call, so the texts follow a language change without any cached
// catalog.
kavri::TextCatalog rack_page_catalog(const kavri::KitContext& kit) {
    return text_catalog_for(kavri::read_active_language(kit));
}

// The rate the cards draw at: the frame's processing rate, 8000 below 8001 Hz.
std::uint32_t rack_card_rate(const EditorViewState& view) {
    // A frame without a known rate counts as 48000 Hz. A rate of 44100 passes through, and 0
    // becomes 8000.
    const std::uint32_t rate = view.sample_rate.value_or(48000);
    return rate < 8001 ? 8000 : rate;
}

// Ends the group of one block: its rectangle, with the cursor `gap` below it.
kavri::Rect rack_end_block(float gap) {
    // Pairs with a BeginGroup in the caller. The closed group becomes ImGui's last item, so its
    // rectangle has to be read before anything else is submitted. Setting the cursor replaces
    // ImGui's own item spacing: a block that ends at y 240 with a gap of 5 puts the next one at
    // 245. The returned rectangle leaves the gap out.
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::SetCursorScreenPos({min.x, max.y + gap});
    return {min.x, min.y, max.x, max.y};
}

// Offers the kinds that are not in the chain yet. The popover's open flag lives in the kit's UI
// state under kAddFxOpenId: it is read at the start, changed by the button or a pick, and written
// back at the end. With nothing left to offer, a static chip takes the button's place.
void rack_add_fx(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const rack::RackState& rack,
                 EditorActionList& actions) {
    const rack::KindList offered = rack::rack_kinds_not_in_chain(rack);
    bool open = kavri::read_ui_state<bool>(kit, kAddFxOpenId).value_or(false);
    if (offered.count == 0) {
        kavri::ChipSpec chip;
        const std::string label = kavri::translate_and_format(
            catalog, "All {count} loaded", std::array{kavri::MessageArg{"count", std::to_string(rack::kModuleCount)}});
        chip.label = label;
        chip.leading_icon = kRackAllLoadedGlyph;
        chip.size = kavri::ButtonSize::Medium;
        chip.is_static = true;
        ImGui::BeginDisabled();
        (void)kavri::show_remove_button(chip);
        ImGui::EndDisabled();
        // ImGui reports a disabled item as not hovered unless this flag is given, so the tooltip
        // depends on it.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            kavri::show_tooltip_text(kavri::translate_text(catalog, "Every vocal processor is loaded in the chain"));
        }
        // Clears the flag while there is no button; otherwise the popover would come back open by
        // itself once a module leaves the chain.
        if (open) write_ui_flag(kit, kAddFxOpenId, false);
        return;
    }
    kavri::ButtonSpec button = kavri::ghost_button(kavri::translate_text(catalog, "Add FX"));
    button.leading_icon = kRackAddGlyph;
    button.size = kavri::ButtonSize::Medium;
    button.active = open;
    const kavri::KitResponse add = kavri::show_text_button(button);
    if (add.hovered) {
        kavri::show_tooltip_text(kavri::translate_text(catalog, "Insert a vocal processor into the signal chain"));
    }
    // Toggled before the popover call, so the click takes effect in the same frame.
    if (add.clicked) open = !open;
    // Filled by the picker inside the nested callbacks and read after the popover call returns.
    std::optional<rack::ModuleKind> chosen;
    (void)kavri::show_add_fx_popover(kit, add.rect, open, [&](float content_width, kavri::KitId) {
        (void)show_add_fx_list(content_width, [&] { show_grouped_module_picker(kit, offered.view(), chosen); });
    });
    if (chosen) {
        push_editor_action(actions, action::AddModule{*chosen});
        open = false;
    }
    write_ui_flag(kit, kAddFxOpenId, open);
}

// One open drawer in the chain is enough to make this a collapse button; with none open, or with
// an empty chain, it expands. Drawers that follow their module's enabled state count as open while
// the module is on.
void rack_expand_collapse(const kavri::TextCatalog& catalog, const rack::RackState& rack, EditorViewState& view) {
    const auto chain = rack::rack_chain_slots(rack);
    const bool any_open =
        std::any_of(chain.begin(), chain.end(), [&](rack::ModuleKind k) { return rack_drawer_open(rack, view, k); });
    kavri::IconButtonSpec button;
    button.label = kavri::translate_text(catalog, any_open ? "Collapse all module drawers" : "Expand all module drawers");
    button.icon = any_open ? kRackCollapseGlyph : kRackExpandGlyph;
    button.size = kavri::IconButtonSize::Medium;
    if (kavri::add_icon_button(button).clicked) {
        // Writes the state of every kind, including those not in the chain, so a module added
        // later starts from it. It also replaces FollowEnabled, after which the drawers no longer
        // open and close with the module's switch.
        view.drawer_state.fill(any_open ? DrawerState::Closed : DrawerState::Open);
    }
}

// The drag's start of the page: Escape, or a button found up without a
// release, cancels it; otherwise the ghost is drawn again next frame.
void rack_drag_housekeeping(kavri::KitContext& kit) {
    if (!kavri::read_ui_state<rack::ModuleKind>(kit, kRackCardDragId)) return;
    const bool escape = kit.events().consume_key(kavri::Key::Escape);
    // In the frame of the release the button is already up, but IsMouseReleased is true, so the
    // drag survives until rack_drag_drop can complete it. A button that is up without that event
    // means the release was missed.
    const bool button_lost =
        !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    if (escape || button_lost) {
        kavri::clear_ui_state<rack::ModuleKind>(kit, kRackCardDragId);
        // The handle still held would otherwise start the drag again.
        if (escape) ImGui::ClearActiveID();
        return;
    }
    kit.request_repaint();
}

// After the column: the insertion line and the ghost while a chained kind is
// dragged, and the move on release.
void rack_drag_drop(kavri::KitContext& kit, std::span<const RackCardRect> cards, EditorActionList& actions) {
    const std::optional<rack::ModuleKind> dragged = kavri::read_ui_state<rack::ModuleKind>(kit, kRackCardDragId);
    if (!dragged) return;
    const std::optional<kavri::Point> pointer = kavri::latest_pointer_position(kit);
    // The dragged kind may have left the chain since the drag began. Then no record matches, no
    // line or ghost is drawn, and a release just ends the drag.
    const auto from = std::find_if(cards.begin(), cards.end(), [&](const RackCardRect& c) { return c.kind == *dragged; });
    std::optional<RackDropTarget> target;
    if (pointer && from != cards.end()) {
        target = rack_drop_target(cards, from->position, pointer->y);
        // A hidden line does not discard the target: a release then still queues the move with the
        // landing index.
        if (target->show_line) {
            kavri::Painter::for_current_window().line({target->line_left, target->line_y},
                                                      {target->line_right, target->line_y},
                                                      {kRackDropLineWidth, kRackDropLineColour});
        }
        rack_drag_ghost(kit, *dragged, *pointer);
    }
    // The drag state is cleared on release with or without a target, so the next frame starts
    // without a drag.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        if (target) push_editor_action(actions, action::MoveModule{target->target, *dragged});
        kavri::clear_ui_state<rack::ModuleKind>(kit, kRackCardDragId);
    }
}

}  // namespace

// Turns the pointer's height into a landing index and an insertion line. `dragged` is the dragged
// card's chain position, not its kind. Without cards the result is a default target.
RackDropTarget rack_drop_target(std::span<const RackCardRect> cards, std::size_t dragged, float pointer_y) {
    if (cards.empty()) return {};
    // Record i stands at chain position i: the column lays the chain out in order.
    std::array<kavri::Rect, rack::kModuleCount> rows{};
    // Keeps the copy inside the fixed array; records beyond kModuleCount are ignored.
    const std::size_t count = std::min(cards.size(), rows.size());
    for (std::size_t i = 0; i < count; ++i) rows[i] = cards[i].rect;
    const kavri_studio::ListDropTarget landing =
        kavri_studio::list_drop_target(std::span(rows).first(count), dragged, pointer_y, kRackDropLineGap);
    // Without a line, line_y is 0 and means nothing, so show_line has to be tested first. The line
    // takes its left and right edges from the first card, which relies on the cards sharing one
    // column.
    return {landing.line_y.has_value(), landing.line_y.value_or(0.0f), landing.index, cards.front().rect.left,
            cards.front().rect.right};
}

// An explicit Open or Closed beats the module's switch; only FollowEnabled looks at it. Switching
// a module off therefore closes its drawer just when nobody has set that drawer by hand.
bool rack_drawer_open(const rack::RackState& rack, const EditorViewState& view, rack::ModuleKind kind) {
    const DrawerState state = view.drawer_state[rack::kind_index(kind)];
    return state == DrawerState::Open ||
           (state == DrawerState::FollowEnabled && rack::rack_module_enabled(rack, kind) != 0);
}

// Needs a model with a rack, since the pointer is dereferenced without a test. Everything sits in
// one group on a single row, and changes to the chain go into `actions`, while drawer states are
// written straight to `view`.
void rack_toolbar_show(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       bool guard_in_toolbar, EditorActionList& actions) {
    const kavri::TextCatalog catalog = rack_page_catalog(kit);
    const rack::RackState& rack = *model.rack;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kRackToolbarSpacing, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    if (guard_in_toolbar) {
        peak_guard_inputs(kit, model, view, true, actions);
        ImGui::SameLine();
    }
    rack_add_fx(kit, catalog, rack, actions);
    ImGui::SameLine();
    kavri::IconButtonSpec reset;
    reset.label = kavri::translate_text(catalog, "Reset chain to Studio Lead");
    reset.icon = kRackResetGlyph;
    reset.size = kavri::IconButtonSize::Medium;
    if (kavri::add_icon_button(reset).clicked) push_editor_action(actions, action::ResetChain{});
    ImGui::SameLine();
    rack_expand_collapse(catalog, rack, view);
    // The chain's count in the rest of the row, 12 points after the buttons.
    ImGui::SameLine(0.0f, kRackOverviewGap);
    const detail::BoundedRegion rest(ImGui::GetContentRegionAvail().x, std::nullopt, false);
    detail::centre_in_row(kRackToolbarHeight, kRackOverviewHeight, [&] {
        show_chain_overview(catalog, rack, [&](std::string_view title, std::size_t active, std::size_t total) {
            modules_overview_panel(kit, title, active, total);
        });
    });
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    // Continues at the left edge, below the toolbar's nominal height or the group's real bottom,
    // whichever is lower, so a taller row is not overlapped. GetItemRectMax still refers to the
    // group closed above.
    ImGui::SetCursorScreenPos({top.x, std::max(top.y + kRackToolbarHeight, ImGui::GetItemRectMax().y)});
}

// Draws the polish console and then one card per chain slot. The returned records are in chain
// order with this frame's rectangles, and rack_drop_target depends on that order. An empty chain
// shows a hint and returns no records.
std::vector<RackCardRect> rack_card_column(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                                           EditorActionList& actions) {
    ImGui::BeginGroup();
    polish_console_show(kit, model, actions);
    (void)rack_end_block(kRackConsoleGap);

    const rack::RackState& rack = *model.rack;
    const auto chain = rack::rack_chain_slots(rack);
    std::vector<RackCardRect> cards;
    if (chain.empty()) {
        const kavri::TextCatalog catalog = rack_page_catalog(kit);
        kavri::EmptyState empty;
        empty.title = kavri::translate_text(catalog, "Vocal chain is empty");
        empty.body = kavri::translate_text(
            catalog, "Use + Add FX above to insert pitch, dynamics, harmony, and space modules.");
        empty.icon = kRackEmptyGlyph;
        (void)kavri::show_empty_state(kit, empty);
        return cards;
    }
    cards.reserve(chain.size());
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const ScreenMeters meters{model.meters.input_db, model.meters.reduction_db, model.meters.band_levels,
                              model.signal_moving};
    // With no selection the Comp card is drawn as the selected one.
    const rack::ModuleKind selected = view.selected_module.value_or(rack::ModuleKind::Comp);
    // The part of the scroll area that is on view, in screen coordinates like the card rectangles,
    // so the two can be compared directly.
    const ImRect visible = ImGui::GetCurrentWindow()->InnerClipRect;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const rack::ModuleKind kind = chain[i];
        const std::size_t k = rack::kind_index(kind);
        // Read before the card is drawn, so a click on the title below flips the state the user
        // actually saw.
        const bool expanded = rack_drawer_open(rack, view, kind);
        const ModuleCardInput input{kind,     rack::module_spec_of(kind), rack.modules[k], kind == selected,
                                    expanded, palette,                    rack_card_rate(view), meters};
        ImGui::BeginGroup();
        const ModuleCardResult card = module_card_show(kit, input, actions);
        const kavri::Rect rect = rack_end_block(kRackCardGap);
        // Stores an explicit state, which ends FollowEnabled for this kind. The drawer changes in
        // the next frame, as this card is already drawn.
        if (card.title_clicked) view.drawer_state[k] = expanded ? DrawerState::Closed : DrawerState::Open;
        // A drag that is reported after the button went up is ignored. A valid one is stored here,
        // and rack_drag_drop picks it up later in the same frame.
        if (card.handle.drag_started && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            kavri::write_ui_state(kit, kRackCardDragId, kind);
            kit.request_repaint();
        }
        cards.push_back({i, kind, rect});
        // Matches at most one card. A request for a kind that is not in the chain stays pending,
        // because only the matching card resets it.
        if (view.scroll_to_module == kind) {
            view.drawer_state[k] = DrawerState::Open;
            // A card that is fully on view does not move the page; one cut off at either edge is
            // scrolled to the middle.
            if (rect.top < visible.Min.y || rect.bottom > visible.Max.y) {
                // SetScrollFromPosY wants a position relative to the window, and 0.5 puts it at
                // mid-height. A card from 600 to 700 in a window at y 100 gives 650 - 100 = 550.
                // The rectangle is the one drawn this frame, before the drawer set to Open above
                // shows its effect.
                ImGui::SetScrollFromPosY((rect.top + rect.bottom) * 0.5f - ImGui::GetWindowPos().y, 0.5f);
                kit.request_repaint();
            }
            // Makes the request one-shot; left set, it would reopen the drawer and pull the page
            // back each frame.
            view.scroll_to_module.reset();
        }
    }
    return cards;
}

void rack_page_body(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                    EditorActionList& actions) {
    ImGui::BeginGroup();
    const std::vector<RackCardRect> cards = rack_card_column(kit, model, view, actions);
    ImGui::EndGroup();
    // Runs after the column because it needs the finished rectangles, and because ImGui draws
    // later shapes of a window over earlier ones, so the line lies on top of the cards.
    rack_drag_drop(kit, cards, actions);
}

void rack_drag_ghost(kavri::KitContext& kit, rack::ModuleKind kind, kavri::Point pointer) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const rack::ModuleSpec& spec = rack::module_spec_of(kind);
    card_drag_ghost_show(kit, {palette.raised, palette.text, parse_hex_colour(spec.colour), spec.name},
                         {pointer.x + kRackGhostOffset.x, pointer.y + kRackGhostOffset.y});
}

// Order matters here: the toolbar takes its height first, then the housekeeping can cancel a drag,
// and only then does the body look at it. A drag cancelled by Escape is therefore gone before
// rack_drag_drop could turn a release into a move.
void rack_page_show(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view, bool guard_in_toolbar,
                    EditorActionList& actions) {
    rack_toolbar_show(kit, model, view, guard_in_toolbar, actions);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + kRackToolbarGap);
    rack_drag_housekeeping(kit);
    // A transparent background for the scroll area. ImGui reads the colour in BeginChild, so it is
    // popped right after and does not reach child windows opened by the cards.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
    const ImVec2 area = ImGui::GetContentRegionAvail();
    // ImGui takes a child size of 0 as "fill the rest" and a negative one as a distance from the
    // far edge, so the size is kept at 1 or more.
    ImGui::BeginChild("rack-page", {std::max(area.x, 1.0f), std::max(area.y, 1.0f)}, false, ImGuiWindowFlags_None);
    ImGui::PopStyleColor();
    rack_page_body(kit, model, view, actions);
    // ImGui requires EndChild whatever BeginChild returned, which is why the result is not tested.
    ImGui::EndChild();
}

// Without the studio rail the Peak Guard button moves into the toolbar.
void show_rack_page(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                    EditorActionList& actions) {
    // Decided by the width of the whole display, not of this page's region.
    const bool rail_shown = body_panes_for(ImGui::GetIO().DisplaySize.x) == BodyPanes::SidePanelAndRail;
    rack_page_show(kit, model, view, !rail_shown, actions);
}

}  // namespace sorvint
