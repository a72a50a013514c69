/*
 * Draws the rail of module tiles and the frames round rack cards, the macro strip and the ghost of
 * a dragged card. A tile reduces the rack and the view to a small state, derives its colours from
 * that and the palette, and paints a still preview of the module's screen. The rack is read and
 * not changed here: clicks go into the editor's action queue, while the scroll target is written
 * straight to the view. Card frames carry their hover state over to the next pass.
 */
#include "sorvint/views/rack/rail.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "kavri/access_reports.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/icons.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "rack/domain/rack/rack_chain.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/views/screens/effect_screen.hpp"
#include "sorvint/views/screens/screen_panel.hpp"
#include "sorvint/views/shell/closures.hpp"
#include "sorvint/views/shell/describe_control.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "kavri/theme.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

using kavri::Color;

constexpr Color kRailViolet = Color::rgb(0xA855F7);
constexpr kavri::IconId kRailAddIcon = 74;
constexpr kavri::TextFont kRailNameFont{kavri::FontFamily::Proportional, 10.5f};
constexpr kavri::TextFont kGhostNameFont{kavri::FontFamily::Proportional, 12.0f};

Color rail_alpha(Color c, float a) { return kavri::scale_opacity(c, a); }

bool rack_frame_visible(const kavri::Rect& rect) { return ImGui::IsRectVisible({rect.left, rect.top}, {rect.right, rect.bottom}); }

// The whole sentence is the catalogue key and the summary a placeholder in it, so a translation
// can move the summary. The caller passes it already translated.
std::string rail_hover_text(const kavri::TextCatalog& catalog, const RailTileState& state, std::string_view summary) {
    // The chain is tested first because enabled is false for a module outside it, which would
    // otherwise get the text for switching on.
    const std::string_view key = !state.in_chain ? "{summary} — Click to insert into chain"
                                 : state.enabled ? "{summary} — Click to focus · Double-click to bypass"
                                                 : "{summary} — Click to focus · Double-click to enable";
    const std::array<kavri::MessageArg, 1> args{{{"summary", std::string(summary)}}};
    return kavri::translate_and_format(catalog, key, args);
}

void paint_rail_light(const kavri::Painter& painter, const kavri::ThemePalette& palette, const RailTileState& state,
                      bool hovered, Color module_colour, kavri::Point at) {
    if (!state.in_chain) {
        kavri::draw_icon(kRailAddIcon, painter, {at.x - 4.5f, at.y - 4.5f, at.x + 4.5f, at.y + 4.5f},
                         hovered ? kRailViolet : palette.weak_text);
    } else if (state.enabled) {
        painter.fill_circle(at, 4.8f, rail_alpha(module_colour, 0.3f));
        painter.fill_circle(at, 2.5f, module_colour);
    } else {
        painter.fill_circle(at, 2.2f, rail_alpha(palette.weak_text, 0.45f));
    }
}

}  // namespace

// With nothing selected, Comp counts as selected, the same fallback build_chain_nodes uses, so the
// rail and the chain diagram agree. Selection does not depend on the chain: a tile whose module is
// not inserted can be selected too.
RailTileState rail_tile_state(const rack::RackState& rack, const EditorViewState& view, rack::ModuleKind kind) {
    RailTileState state;
    state.in_chain = rack::rack_chain_contains(rack, kind);
    // Enabled implies in_chain, so later code can test enabled without asking about the chain
    // again.
    state.enabled = state.in_chain && rack::rack_module_enabled(rack, kind) != 0;
    state.selected = view.selected_module.value_or(rack::ModuleKind::Comp) == kind;
    return state;
}

// The palette gives, in order: surface (idle fill), window (bypass mix),
// raised (active fill), text (active text), weak text (idle text), edge and
// control (hover fill).
RailTileLook rail_tile_look(const kavri::ThemePalette& palette, const RailTileState& state, bool hovered,
                            Color module_colour) {
    RailTileLook look;
    // The first state that matches decides fill and edge: outside the chain, selected, enabled,
    // then bypassed. Hover alters the colours in the first and last case alone.
    if (!state.in_chain) {
        look.fill = hovered ? rail_alpha(palette.control, 0.55f) : rail_alpha(palette.surface, 0.85f);
        look.edge = hovered ? rail_alpha(kRailViolet, 0.7f) : rail_alpha(palette.edge, 0.55f);
    } else if (state.selected) {
        look.fill = kavri::mix_color(palette.raised, module_colour, palette.dark ? 0.16f : 0.10f);
        look.edge = module_colour;
    } else if (state.enabled) {
        look.fill = palette.raised;
        look.edge = rail_alpha(module_colour, 0.58f);
    } else {
        look.fill = hovered ? rail_alpha(palette.control, 0.75f) : kavri::mix_color(palette.surface, palette.window, 0.55f);
        look.edge = hovered ? kavri::mix_color(palette.edge, module_colour, 0.45f) : rail_alpha(palette.edge, 0.8f);
    }
    // Decided apart from the branches above, so a selected tile outside the chain still gets the
    // 1.4 edge and the full text colour.
    look.edge_width = state.selected ? 1.4f : 1.0f;
    if (state.selected || state.enabled) {
        look.name = palette.text;
    } else {
        look.name = state.in_chain ? kavri::mix_color(palette.text, palette.weak_text, 0.58f) : palette.weak_text;
    }
    return look;
}

// Takes the interaction first, since the colours depend on hover in this pass. Painting is skipped
// for a tile out of sight, but the access report and the click handling still run.
kavri::KitResponse rail_tile_show(kavri::KitContext& kit, const ModulesRail& rail, rack::ModuleKind kind, float width,
                                  float height) {
    const rack::ModuleSpec& spec = rack::module_spec_of(kind);
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    const RailTileState state = rail_tile_state(rail.rack, rail.view, kind);
    const Color module_colour = parse_hex_colour(spec.colour);
    const std::string name(kavri::translate_text(catalog, spec.name));

    // The tiles share one widget name, so the module's index in the ID scope is what keeps their
    // ids apart.
    ImGui::PushID(static_cast<int>(rack::kind_index(kind)));
    const kavri::detail::Interaction tile = kavri::detail::interact(kit, kavri::detail::widget_ids("modules-rail-tile"),
                                                                    width, height, kavri::ButtonSense::ClickAndFocus);
    ImGui::PopID();
    const kavri::KitResponse& response = tile.response;
    const kavri::Rect& r = response.rect;

    if (tile.visible) {
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const RailTileLook look = rail_tile_look(rail.palette, state, response.hovered, module_colour);
        const kavri::CornerRadius radius = kavri::CornerRadius::same(8);
        painter.fill_rect(r, radius, kavri::detail::faded(look.fill));
        painter.stroke_rect(r, radius, {look.edge_width, kavri::detail::faded(look.edge)}, kavri::StrokeSide::Inside);
        paint_rail_light(painter, rail.palette, state, response.hovered, module_colour, {r.right - 10.0f, r.top + 10.0f});

        // The name starts 7 in from the left and stops 18 short of the right edge to clear the
        // light. A tile 120 wide leaves 120 - 18 - 7 = 95 for it; below a width of 49 the floor of
        // 24 takes over.
        const float name_width = std::max(r.right - 18.0f - (r.left + 7.0f), 24.0f);
        const kavri::ElidedText line = kavri::layout_elided_text(painter, name, kRailNameFont, name_width);
        kavri::paint_text_galley(painter, r.left + 7.0f, r.top + 3.0f + (14.0f - line.text.height) * 0.5f, line.text,
                                 kavri::detail::faded(look.name));

        // A copy, so that the enabled flag can be set for the picture without touching the rack. A
        // module outside the chain is drawn unlit even if its stored flag is on.
        rack::ModuleState preview = rail.rack.modules[rack::kind_index(kind)];
        preview.enabled = state.enabled ? 1 : 0;
        // Starts 20 below the top, under the name band that ends at 17. A view without a sample
        // rate is drawn as for 48000, and rates below 8000 are raised to 8000.
        paint_rail_screen_preview(painter, {r.left + 5.0f, r.top + 20.0f, r.right - 5.0f, r.bottom - 5.0f}, kind,
                                  preview, module_colour, rail.palette.dark,
                                  std::max(rail.view.sample_rate.value_or(48000u), 8000u));
    }

    kavri::report_button_info(kit, response, name, state.selected);
    const ControlEvent event = describe_control(kit, response, {DescribedControl::RailTile, name, state.selected});
    // Double and triple clicks count as clicks too. On a tile outside the chain each of the three
    // queues the insertion and nothing else.
    const bool clicked = event == ControlEvent::Clicked || event == ControlEvent::DoubleClicked ||
                         event == ControlEvent::TripleClicked;
    if (clicked && !state.in_chain) {
        push_editor_action(rail.actions, action::AddModule{kind});
    } else if (clicked) {
        push_editor_action(rail.actions, action::SelectModule{kind});
        rail.view.scroll_to_module = kind;
        // A triple click selects without toggling. The new value is the opposite of the state read
        // at the start of this call, so an enabled module gets false; the toggle is queued behind
        // the selection.
        if (event == ControlEvent::DoubleClicked) {
            push_editor_action(rail.actions, action::SetModuleEnabled{!state.enabled, kind});
        }
    }
    if (response.hovered) {
        kavri::show_tooltip_text(rail_hover_text(catalog, state, kavri::translate_text(catalog, spec.description)));
    }
    return response;
}

// The callback holds references to kit and rail and must not outlive either. The grid supplies the
// kind and size of a tile through the parameters.
ModuleTile rail_row_tiles(kavri::KitContext& kit, const ModulesRail& rail) {
    return [&kit, &rail](rack::ModuleKind kind, float width, float height) {
        rail_tile_show(kit, rail, kind, width, height);
    };
}

void modules_rail_rows(kavri::KitContext& kit, const ModulesRail& rail) {
    show_modules_grid(kit, rail_row_tiles(kit, rail));
}

void modules_rail_show(kavri::KitContext& kit, const ModulesRail& rail) {
    detail::show_child_region("modules-rail-scroll", detail::available_at_least(1.0f), ImGuiWindowFlags_None,
                              [&] { modules_rail_rows(kit, rail); });
}

void show_modules_rail(kavri::KitContext& kit, const ShellModel& model, EditorViewState& view,
                       EditorActionList& actions) {
    if (model.rack == nullptr) return;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    modules_rail_show(kit, {*model.rack, view, palette, actions});
}

// The palette gives the stronger surface (raised), the surface and the edge.
CardFrameLook card_frame_look(const kavri::ThemePalette& palette, const CardFrame& frame, float hover) {
    // Fill and border are chosen separately: an expanded card gets the raised fill even when
    // inactive, and selection outranks activity for the border. Hover tints the border only when
    // the card is neither selected nor active; at half hover the mix is 0.28 * 0.5 = 0.14.
    CardFrameLook look;
    look.fill = frame.active || frame.expanded ? palette.raised : palette.surface;
    if (frame.selected) {
        look.border = frame.accent;
        look.border_width = 1.5f;
    } else if (frame.active) {
        look.border = rail_alpha(frame.accent, palette.dark ? 0.44f : 0.48f);
    } else {
        look.border = kavri::mix_color(palette.edge, frame.accent, 0.28f * std::clamp(hover, 0.0f, 1.0f));
    }
    return look;
}

// Runs the content inside the frame and measures hover afterwards, because the rectangle is known
// only then. The border therefore follows the pointer one pass late, from the flag stored last
// time.
kavri::KitResponse module_card_frame(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                                     const CardFrame& frame, const std::function<void()>& content) {
    const bool was_hovered = kavri::read_ui_state<bool>(kit, frame.id).value_or(false);
    const float hover = kavri::animate_transition(0.1f, kavri::Easing::EaseOutCubic, kit, frame.id.with("hover"),
                                                  was_hovered ? 1.0f : 0.0f, palette.reduced_motion, false)
                            .value;
    const CardFrameLook look = card_frame_look(palette, frame, hover);
    const kavri::Rect rect = detail::show_painted_frame(
        {look.fill, look.border, look.border_width, frame.corner_radius, static_cast<float>(frame.margin_left),
         static_cast<float>(frame.margin_right), static_cast<float>(frame.margin_top),
         static_cast<float>(frame.margin_bottom)},
        content);

    kavri::KitResponse response;
    response.id = frame.id;
    response.rect = rect;
    // Both tests are needed: the rectangle picks out this card within the window, and the window
    // test rules out a pointer over another window lying on top. The flag keeps the card hovered
    // while a held control, such as a slider being dragged, is active.
    response.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                       ImGui::IsMouseHoveringRect({rect.left, rect.top}, {rect.right, rect.bottom});
    kavri::write_ui_state(kit, frame.id, response.hovered);
    if (frame.active && frame.highlight && rack_frame_visible(rect)) {
        kavri_studio::paint_oled_highlight_bar(kavri::Painter::for_current_window(), rect, frame.accent,
                                               frame.selected ? 0.92f : 0.52f);
    }
    return response;
}

MacroStripResult macro_strip_show(kavri::KitContext& kit, const kavri::ThemePalette& palette,
                                  const MacroStripFrame& frame, const MacroStripContent& content) {
    // Filled by the innermost callback; it keeps its default values if the content is not run.
    MacroStripResult result;
    const kavri::Rect rect = detail::show_painted_frame(
        {kavri::mix_color(palette.surface, frame.accent, palette.dark ? 0.055f : 0.035f),
         rail_alpha(frame.accent, palette.dark ? 0.42f : 0.36f), 1.0f, 10, 12.0f, 12.0f, 9.0f, 9.0f},
        [&] { macro_strip_content(kit, palette, [&] { result = content(palette); }); });
    if (frame.enabled && rack_frame_visible(rect)) {
        paint_top_highlight_line(kavri::Painter::for_current_window(), rect, frame.accent, 0.72f);
    }
    return result;
}

// Opens a window of fixed size with its top left corner at the given point and paints the ghost by
// hand, as the window has no background. It takes no input, so the pointer still reaches what lies
// underneath.
void card_drag_ghost_show(kavri::KitContext& kit, const CardDragGhost& ghost, kavri::Point at) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    ImGui::SetNextWindowPos({at.x, at.y});
    ImGui::SetNextWindowSize({kCardDragGhostWidth, kCardDragGhostHeight});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // On the tooltip layer, above every other window.
    ImGui::Begin("rack-drag-ghost", nullptr,
                 ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    // Begin has taken over the padding and border by now, so both can be popped here; the count
    // must match the two pushes above.
    ImGui::PopStyleVar(2);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::Rect r{at.x, at.y, at.x + kCardDragGhostWidth, at.y + kCardDragGhostHeight};
    const float middle = (r.top + r.bottom) * 0.5f;
    painter.fill_rect(r, kavri::CornerRadius::same(7), ghost.fill);
    painter.stroke_rect(r, kavri::CornerRadius::same(7), {1.5f, ghost.accent}, kavri::StrokeSide::Inside);
    painter.fill_circle({r.left + 12.0f, middle}, 3.5f, ghost.accent);
    const kavri::LaidOutText name =
        kavri::layout_plain_text(painter, kavri::translate_text(catalog, ghost.name), kGhostNameFont);
    kavri::paint_text_galley(painter, r.left + 22.0f, middle - name.height * 0.5f, name, ghost.text);
    ImGui::End();
}

}  // namespace sorvint
