// One frame of the kit modal. The modal is an ImGui window over the whole
// display (the backdrop takes every pointer event beneath it) brought to the
// front when it appears. The surface is centred from the size laid out in the
// previous pass; the first pass of a modal never laid out is a sizing pass
// drawn invisibly, followed by one more frame.

#include "kavri/components/modal.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/menu/modal_surface.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"
#include "surface_frame.hpp"

namespace kavri {

namespace {

// What the modal remembers of its last drawing under "dialog".
struct ModalArea {
    float width = 0.0f;
    float height = 0.0f;
    // A gap after this pass makes the modal count as newly appearing.
    std::uint64_t last_pass = 0;
    bool settled = false;  // laid out with a known body height
};

// The scrolled body's content height of the previous pass, under "modal-body".
struct ModalBodyExtent {
    float content_height = 0.0f;
};

// Only NaN is replaced. An infinity may pass, because the callers limit the result to the screen
// area and then to a minimum.
float finite_or(float v, float fallback) { return std::isnan(v) ? fallback : v; }

}  // namespace

// The surface size, body height and footer height are read from the previous pass and measured
// again in this one. A difference stores the new size and asks for another frame, so the layout
// settles over a few passes instead of being solved at once.
ModalResult detail::show_modal_frame(KitContext& context, const ModalSpec& spec, const std::function<void()>& body,
                                     const std::function<void()>* footer) {
    const ThemePalette palette = resolve_context_theme(context);
    const Rect screen = display_rect(context);
    const Rect area = modal_screen_area(context);
    const float aw = area.width();
    const float ah = area.height();
    // The floor of 180 gives way on small screens: in a 1000-point area a request of 100 becomes
    // 180, while in a 150-point area it becomes 150.
    const float width = std::max(std::min(finite_or(spec.width, aw), aw), std::min(aw, 180.0f));
    const float max_height =
        spec.max_height ? std::max(std::min(finite_or(*spec.max_height, ah), ah), std::min(ah, 120.0f)) : ah;
    // Taken before the body runs, so a popup the body opens or closes in this pass doesn't change
    // the Escape decision further down.
    const bool popup_open = GImGui->OpenPopupStack.Size > 0;
    const float inner_width = std::max(width - 40.0f, 40.0f);
    const KitId footer_id = spec.id.with("footer-height");
    // Until a footer has been measured it is assumed to be 54 points high; without a footer
    // nothing is set aside.
    const float footer_height = footer != nullptr ? read_ui_state<float>(context, footer_id).value_or(54.0f) : 0.0f;
    ModalEnter enter = modal_enter_progress(context, spec.id, false);

    const KitId area_id = spec.id.with("dialog");
    const std::optional<ModalArea> stored = read_ui_state<ModalArea>(context, area_id);
    const std::uint64_t pass = context.pass();
    // Last drawn in pass 10, the modal is continuous in pass 11 but appearing again in pass 12.
    const bool appearing = !stored || stored->last_pass + 1 < pass;
    // Sizing ends only after a pass that already knew the body height, so it can take more than
    // one pass.
    const bool sizing = !stored || !stored->settled;
    if (sizing) {
        enter.backdrop = 0.0f;
        enter.surface = 0.0f;
    }
    const float height = stored ? stored->height : 0.0f;
    const float cx = (area.left + area.right) / 2.0f;
    const float cy = (area.top + area.bottom) / 2.0f;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A surface larger than the display is pinned to the left and top edges. On an
    // 800-point display a 480-point surface starts at 400 - 240 = 160.
    const float left = std::clamp(cx - width / 2.0f, screen.left, std::max(screen.right - width, screen.left));
    const float top =
        std::clamp(cy - height / 2.0f + enter.lift, screen.top, std::max(screen.bottom - height, screen.top));

    const ImVec2 incoming_spacing = ImGui::GetStyle().ItemSpacing;
    begin_modal_window(spec.id, screen, appearing);
    const bool top_modal = is_top_modal_window();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Painter painter = Painter::for_current_window();
    ImDrawListSplitter layers;
    // The surface's height is known only after its contents are laid out, so the contents go to
    // channel 1 and the backdrop, shadow and fill are put beneath them in channel 0 later.
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);

    bool closed = false;
    const float base_alpha = ImGui::GetStyle().Alpha;
    // ImGui skips the items of a window begun at alpha 0; 0.001 still rounds every colour to transparent.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, base_alpha * std::clamp(enter.surface, 0.001f, 1.0f));
    const Color divider = palette.dark ? mix_color(palette.edge, palette.raised, 0.3f) : palette.edge;
    const Color footer_fill = palette.dark ? mix_color(palette.window, palette.surface, 0.48f) : palette.surface;

    ImGui::SetCursorScreenPos({left, top});
    ImGui::BeginGroup();
    // No vertical gap, so that header, dividers, body and footer touch; the body and footer get
    // the incoming spacing back for their own items.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {incoming_spacing.x, 0.0f});
    const KitResponse band = show_surface_frame(palette, width, [&] { show_dialog_header_row(width, spec, closed); });
    // 30 and 36 are the body's top and bottom margins, 16 + 14 with a footer and 16 + 20 without,
    // and must change together with them. For a maximum of 600, a header of 60 and a footer of 54,
    // the body gets 600 - 60 - 30 - 54 - 3 = 453.
    const float budget =
        std::max(max_height - band.rect.height() - (footer != nullptr ? 30.0f : 36.0f) - footer_height - 3.0f, 0.0f);
    show_divider_strip(width, divider);

    const KitId body_id = spec.id.with("modal-body");
    const std::optional<ModalBodyExtent> extent = read_ui_state<ModalBodyExtent>(context, body_id);
    const float content = extent ? extent->content_height : budget;
    const FrameMargins body_margins{20.0f, 20.0f, 16.0f, footer != nullptr ? 14.0f : 20.0f};
    show_margin_frame(width, body_margins, kTransparent, {}, [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, incoming_spacing);
        // Short content shrinks the child and long content scrolls: with a budget of 453, 300
        // stays 300 and 900 becomes 453. At least 1, because ImGui reads a child height of 0 as
        // all the remaining space.
        ImGui::BeginChild(body_id.imgui_id(), {inner_width, std::max(std::min(content, budget), 1.0f)}, false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
        body();
        const ImGuiWindow* child = ImGui::GetCurrentWindowRead();
        // Both positions move with the scroll, so their difference is the full content height
        // wherever the body is scrolled. It must be read before EndChild, while the child is still
        // the current window.
        const float measured = std::max(child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y, 0.0f);
        const bool skipped = child->SkipItems;
        ImGui::EndChild();
        ImGui::PopStyleVar();
        // A child window skips its items in its first pass: nothing was measured then.
        if (!skipped && (!extent || std::fabs(measured - content) > 0.5f)) {
            write_ui_state(context, body_id, ModalBodyExtent{measured});
            context.request_repaint();
        }
    });

    if (footer != nullptr) {
        show_divider_strip(width, divider);
        const Rect frame = show_margin_frame(width, {20.0f, 20.0f, 12.0f, 12.0f}, footer_fill, {0, 0, 12, 12}, [&] {
            show_footer_row(*footer, incoming_spacing, {inner_width, std::max(ImGui::GetFrameHeight(), 28.0f)});
        });
        // The extra point is the divider above the footer: a 60-point frame is stored as 61.
        const float measured = std::max(frame.height() + 1.0f, 54.0f);
        if (std::fabs(measured - footer_height) > 0.5f) {
            write_ui_state(context, footer_id, measured);
            context.request_repaint();
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    // The right edge comes from the chosen width, not from the group, so an overlong item can't
    // widen the surface.
    const Rect surface{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMin().x + width,
                       ImGui::GetItemRectMax().y};

    // Presses on the surface's empty parts stay on the surface; the scrim behind takes the rest.
    ImGui::SetCursorScreenPos({surface.left, surface.top});
    ImGui::InvisibleButton("##kavri-modal-surface",
                           {std::max(surface.width(), 1.0f), std::max(surface.height(), 1.0f)});
    // Submitted after the contents and the surface button, because ImGui gives a press on
    // overlapping items to the one submitted first.
    ImGui::SetCursorScreenPos({screen.left, screen.top});
    KitResponse scrim;
    scrim.clicked = ImGui::InvisibleButton("##kavri-modal-scrim",
                                           {std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f)});

    layers.SetCurrentChannel(list, 0);
    paint_modal_chrome_themed(context, palette.dark, enter.backdrop);
    if (const auto shadow = modal_shadow_shape(surface, 12, palette.dark, sizing ? 0.0f : enter.settle)) {
        paint_shadow(painter, shadow->rect, shadow->radius, shadow->shadow);
    }
    painter.fill_rect(surface, CornerRadius::same(12), scale_opacity(palette.raised, enter.surface));
    // Merged before the edge is painted, so the edge lies on top of the contents.
    layers.Merge(list);
    paint_surface_edge(painter, surface, 12, palette, enter.surface);

    // The key is consumed in the last condition, so a modal that may not close leaves Escape for
    // others to read.
    if (!popup_open && top_modal && spec.close_on_escape &&
        context.events().consume_key_with(Key::Escape, Modifiers::None)) {
        closed = true;
    }
    if (!sizing) {
        // This pass was centred with the stored size, so a changed size needs another frame to be
        // centred properly.
        if (std::fabs(stored->width - surface.width()) > 0.5f || std::fabs(stored->height - surface.height()) > 0.5f) {
            context.request_repaint();
        }
        if (spec.dismiss_on_backdrop && top_modal && scrim_should_dismiss(context, spec.id, scrim, surface)) {
            closed = true;
        }
    } else {
        // The sizing pass is invisible and placed without a settled size, so it asks to be thrown
        // away.
        context.request_discard("modal sizing pass");
    }
    context.report_access_node({spec.id, AccessRole::Window, spec.title, "", false, true, surface});
    ImGui::End();
    // Settled depends on the height known when this pass began: a body first measured in this pass
    // was still laid out with the budget.
    write_ui_state(context, area_id, ModalArea{surface.width(), surface.height(), pass, extent.has_value()});
    return {surface, closed};
}

}  // namespace kavri
