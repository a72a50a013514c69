// One pass of the kit's dialog sheet. The container is a full-screen ImGui
// window without background, decoration or move whose backdrop takes every
// pointer event beneath it; modals and sheets share one stack of such
// windows, the front-most being the topmost. The card is centred from the
// size remembered under "dialog". A measure-first sheet never remembered is
// laid out once invisibly, without input, and shown measured from the next
// pass on.
//
// Sections: rules of size; header row; body; the pass.

#include "kavri/dialogs/sheet.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "components/finite_setter.hpp"
#include "components/modal/surface_frame.hpp"
#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/dialogs/dialog_motion.hpp"
#include "kavri/dialogs/motion_effects.hpp"
#include "kavri/dialogs/sheet_pieces.hpp"
#include "kavri/dialogs/sheet_surface.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/menu/modal_surface.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

constexpr IconId kCloseIcon = 76;
constexpr char kMeasureReason[] = "measure kavri_kit::dialogs sheet before presenting workspace";

// The card's size as laid out in a pass, and that pass. Once the card has
// settled (laid out at its remembered height), `top` keeps its unshifted top
// for as long as it stays open on a screen of the same size: content that
// grows or shrinks under it by more than a point does not move it.
struct SheetArea {
    float width = 0.0f;
    float height = 0.0f;
    std::uint64_t last_pass = 0;
    std::optional<float> top;
    float screen_width = 0.0f;
    float screen_height = 0.0f;
};

// The body's content height of the previous pass.
struct SheetBodyExtent {
    float content_height = 0.0f;
};

float finite_or(float v, float fallback) { return std::isnan(v) ? fallback : v; }

float round_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

Rect rounded_screen(const KitContext& context) {
    const Rect s = detail::display_rect(context);
    return {round_32nd(s.left), round_32nd(s.top), round_32nd(s.right), round_32nd(s.bottom)};
}

// A frame margin as the layout keeps it: a whole number in -128..127.
float stored_margin(float m) { return std::clamp(std::round(finite_or(m, 0.0f)), -128.0f, 127.0f); }

}  // namespace

// ---- rules of size ----

SheetSpec dialog_with_width(SheetSpec spec, float width) {
    detail::set_finite_at_least(spec.width, width, 240.0f);
    return spec;
}

SheetSize sheet_size(const Rect& screen, float width, std::optional<float> max_height) {
    const float dx = std::min(0.04f * screen.width(), 24.0f);
    const float dy = std::min(0.04f * screen.height(), 24.0f);
    const float aw = std::max(screen.width() - 2.0f * dx, 0.0f);
    const float ah = std::max(screen.height() - 2.0f * dy, 0.0f);
    SheetSize size;
    size.width = std::max(std::min(aw, finite_or(width, aw)), std::min(aw, 200.0f));
    size.height = max_height ? std::max(std::min(ah, finite_or(*max_height, ah)), std::min(ah, 140.0f)) : ah;
    return size;
}

float sheet_footer_height(const KitContext& context, KitId dialog, bool has_footer) {
    if (!has_footer) {
        return 0.0f;
    }
    return read_surface_measure(context, footer_height_id(dialog)).value_or(kSheetFooterMinHeight);
}

float sheet_body_height(float height, float header_height, float top, float bottom, float footer) {
    return std::fmax(height - header_height - top - bottom - footer - 4.0f, 40.0f);
}

float sheet_title_width(float width, bool closable) {
    return std::fmax(width - 38.0f - 50.0f - (closable ? 38.0f : 0.0f), 60.0f);
}

namespace {

// ---- header row ----

// Badge, title block and, when closable, the close control, in a row of
// content width max(W − 38, 40).
void show_titled_header_row(const ThemePalette& palette, const TitledSheetHeader& header, float width,
                            std::string_view close_label, bool& dismissed) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::Dummy({std::max(width - 38.0f, 40.0f), 0.0f});
    ImGui::SetCursorScreenPos(at);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12.0f, 0.0f});
    paint_icon_badge(palette, header.icon, 38.0f, header.badge_tone, false, 0.0f);
    ImGui::SameLine();
    const float title_width = sheet_title_width(width, header.closable);
    std::optional<std::string_view> subtitle;
    if (header.subtitle) {
        subtitle = *header.subtitle;
    }
    show_sheet_header_texts(title_width, header.title, subtitle, palette.text, palette.weak_text);
    if (header.closable) {
        ImGui::SameLine();
        show_sheet_close_control(close_label, dismissed);
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// ---- body ----

// What the scrolled body laid out in a pass.
struct SheetScroll {
    SheetBodyCodes codes{};
    float height = 0.0f;   // the scroll area's height this pass
    float content = 0.0f;  // its content's height, which the next pass shrinks to
};

// The scrolled body `bw` wide and at most `bh` high, shrunk to the content
// measured in the previous pass.
SheetScroll show_sheet_scroll(KitContext& context, KitId dialog, float bw, float bh, ImVec2 spacing,
                              const std::function<SheetBodyCodes()>& body) {
    const KitId body_id = dialog.with("dk-body-scroll");
    const std::optional<SheetBodyExtent> extent = read_ui_state<SheetBodyExtent>(context, body_id);
    SheetScroll scroll;
    scroll.height = std::max(std::min(extent ? extent->content_height : bh, bh), 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    ImGui::BeginChild(static_cast<ImGuiID>(body_id.imgui_id()), {bw, scroll.height}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    scroll.codes = body();
    const ImGuiWindow* child = ImGui::GetCurrentWindowRead();
    const float measured = std::max(child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y, 0.0f);
    const bool skipped = child->SkipItems;
    ImGui::EndChild();
    ImGui::PopStyleVar();
    // A child window skips its items in its first pass: nothing was measured then.
    scroll.content = skipped ? scroll.height : measured;
    if (!skipped && (!extent || std::fabs(measured - extent->content_height) > 0.5f)) {
        write_ui_state(context, body_id, SheetBodyExtent{measured});
        context.request_repaint();
    }
    return scroll;
}

}  // namespace

// ---- the pass ----

SheetOutcome detail::show_sheet_frame(KitContext& context, const SheetSpec& spec,
                                      const std::function<SheetBodyCodes()>& body,
                                      const std::function<void()>* footer) {
    const ThemePalette palette = resolve_context_theme(context);
    const Rect screen = rounded_screen(context);
    const SheetSize size = sheet_size(screen, spec.width, spec.max_height);
    const float W = size.width;
    const SheetEntrance entrance = sheet_entrance(context, spec.dialog_id, spec.measure_first);
    const float shake_x = spec.shake_id ? shake_offset(context, *spec.shake_id) : 0.0f;
    const bool popup_open = GImGui->OpenPopupStack.Size > 0;
    const bool has_footer = footer != nullptr;
    const float F = sheet_footer_height(context, spec.dialog_id, has_footer);

    const KitId area_id = spec.dialog_id.with("dialog");
    const std::optional<SheetArea> stored = read_ui_state<SheetArea>(context, area_id);
    const std::uint64_t pass = context.pass();
    const bool appearing = !stored || stored->last_pass + 1 < pass;
    // The invisible layout that measures a measure-first sheet before it is shown.
    const bool sizing = spec.measure_first && !stored;
    const float remembered_height = stored ? stored->height : 0.0f;
    const float cx = (screen.left + screen.right) / 2.0f;
    const float cy = (screen.top + screen.bottom) / 2.0f;
    const bool same_screen =
        stored && stored->screen_width == screen.width() && stored->screen_height == screen.height();
    const std::optional<float> anchor = stored && !appearing && same_screen ? stored->top : std::optional<float>{};
    const float centred = cy - remembered_height / 2.0f;
    const float centred_top = anchor && std::fabs(centred - *anchor) > 1.0f ? *anchor : centred;
    const float left = std::clamp(cx - W / 2.0f + shake_x, screen.left, std::max(screen.right - W, screen.left));
    const float top = std::clamp(centred_top + entrance.slide, screen.top,
                                 std::max(screen.bottom - remembered_height, screen.top));

    const ImVec2 incoming_spacing = ImGui::GetStyle().ItemSpacing;
    begin_modal_window(spec.dialog_id, screen, appearing);
    const bool topmost = is_top_modal_window();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Painter painter = Painter::for_current_window();
    if (sizing) {
        ImGui::BeginDisabled();
    }

    // Scrim and the shadow slot below the card.
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 0);
    paint_sheet_backdrop(context, painter, palette, sizing ? 0.0f : entrance.fade);
    layers.SetCurrentChannel(list, 1);

    const float reveal = std::clamp(entrance.reveal, 0.0f, 1.0f);
    // ImGui skips the items of a window begun at alpha 0; 0.001 still rounds every colour to transparent.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::max(sizing ? 0.0f : reveal, 0.001f));
    bool dismissed = false;
    SheetScroll scroll;
    float bh = 0.0f;
    float header_height = 0.0f;
    float body_top = 0.0f;
    const float body_bottom = has_footer ? 16.0f : 20.0f;

    ImGui::SetCursorScreenPos({left, top});
    const Rect card = show_sheet_body_frame(palette, W, [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {incoming_spacing.x, 0.0f});
        ImGui::BeginGroup();
        ImGui::Dummy({W, 0.0f});
        const TitledSheetHeader* titled = std::get_if<TitledSheetHeader>(&spec.header);
        const SheetHeaderMeasure header = show_sheet_header(titled != nullptr, palette, W, [&] {
            show_titled_header_row(palette, *titled, W, spec.close_label, dismissed);
        });
        header_height = header.height;
        body_top = header.body_spacing;
        bh = sheet_body_height(size.height, header_height, body_top, body_bottom, F);
        const float bw = std::max(W - 44.0f, 60.0f);
        const FrameMargins margins{stored_margin(22.0f), stored_margin(22.0f), stored_margin(body_top),
                                   stored_margin(body_bottom)};
        show_margin_frame(W, margins, kTransparent, {},
                          [&] { scroll = show_sheet_scroll(context, spec.dialog_id, bw, bh, incoming_spacing, body); });
        if (has_footer) {
            const float row_height = std::max(context.region_style().kit.interaction_height, 28.0f);
            show_sheet_footer(context, W, bw, footer_height_id(spec.dialog_id), F, palette, [&](float row_width) {
                show_footer_row(*footer, incoming_spacing, {row_width, row_height});
            });
        }
        ImGui::EndGroup();
        ImGui::PopStyleVar();
    });

    // Presses on the card stay on it; the scrim behind takes the rest.
    ImGui::SetCursorScreenPos({card.left, card.top});
    ImGui::InvisibleButton("##kavri-sheet-card", {std::max(card.width(), 1.0f), std::max(card.height(), 1.0f)});
    ImGui::PopStyleVar();

    // The floating close button of a bare, closable sheet.
    const BareSheetHeader* bare = std::get_if<BareSheetHeader>(&spec.header);
    if (bare != nullptr && bare->closable) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::max(sizing ? 0.0f : reveal, 0.001f));
        corner_button_slot(spec.dialog_id.with("dk-close"), card, [&] {
            show_sheet_header_button(kCloseIcon, IconButtonSize::Wide, spec.close_label, dismissed);
        });
        ImGui::PopStyleVar();
    }

    ImGui::SetCursorScreenPos({screen.left, screen.top});
    KitResponse scrim;
    scrim.clicked = ImGui::InvisibleButton("##kavri-sheet-scrim",
                                           {std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f)});

    layers.SetCurrentChannel(list, 0);
    const float settle = sizing ? 0.0f : entrance.settle;
    if (const auto shadow = modal_shadow_shape(card, 12, palette.dark, settle)) {
        paint_shadow(painter, shadow->rect, shadow->radius, shadow->shadow);
    }
    layers.Merge(list);
    paint_surface_edge(painter, card, 12, palette, sizing ? 0.0f : reveal);
    if (sizing) {
        ImGui::EndDisabled();
    }

    if (!sizing && !popup_open && topmost && spec.dismiss_on_escape &&
        context.events().consume_key_with(Key::Escape, Modifiers::None)) {
        dismissed = true;
    }
    if (stored && !sizing) {
        if (std::fabs(stored->width - card.width()) > 0.5f || std::fabs(stored->height - card.height()) > 0.5f) {
            context.request_repaint();
        }
        if (spec.dismiss_on_outside_click && topmost && scrim_should_dismiss(context, spec.dialog_id, scrim, card)) {
            dismissed = true;
        }
    } else {
        context.request_repaint();
    }
    if (sizing) {
        context.request_discard(kMeasureReason);
    }
    const TitledSheetHeader* titled = std::get_if<TitledSheetHeader>(&spec.header);
    context.report_access_node(
        {spec.dialog_id, AccessRole::Window, titled != nullptr ? titled->title : "", "", false, !sizing, card});
    ImGui::End();

    // The height the card takes once the body has its measured height: what
    // the next pass is centred with.
    const float F_next = sheet_footer_height(context, spec.dialog_id, has_footer);
    const float next_bh = sheet_body_height(size.height, header_height, body_top, body_bottom, F_next);
    const float settled = card.height() - scroll.height + std::max(std::min(scroll.content, next_bh), 1.0f);
    // Settled: laid out at the remembered height, with a body that needs no other.
    const bool settles = stored && std::fabs(stored->height - card.height()) <= 0.5f &&
                         std::fabs(settled - card.height()) <= 0.5f;
    const std::optional<float> next_top =
        anchor || (!sizing && settles) ? std::optional<float>(centred_top) : std::nullopt;
    write_ui_state(context, area_id, SheetArea{card.width(), settled, pass, next_top, screen.width(), screen.height()});
    return {card, scroll.codes, dismissed};
}

}  // namespace kavri
