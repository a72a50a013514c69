/*
 * Shows a header that opens and closes a body beneath it, with or without a frame.
 * render_disclosure derives the section id and calls header_and_body, which senses the click,
 * flips the caller's bool, animates the chevron and then runs the body if open. The header's
 * response and the body's rectangle come back through a HeaderPass. The stored open state is a
 * separate service: rendering works on the bool it is given, so a caller who keeps the state in
 * the context must read it before and write it after.
 */
#include "kavri/components/disclosure.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "components/modal/surface_frame.hpp"
#include "kavri/animation.hpp"
#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contract.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

constexpr float kChevronTurn = 0.2f;  // seconds

// Filled in by header_and_body, possibly inside a frame callback, hence the optionals. The body
// stays empty while the section is closed.
struct HeaderPass {
    std::optional<KitResponse> header;
    std::optional<Rect> body;
};

void paint_header(const Painter& painter, const ThemePalette& palette, const DisclosureHeader& header,
                  const DisclosureLook& look, const KitResponse& r, float openness, bool hover_fill) {
    const Rect& rect = r.rect;
    if (hover_fill) {
        painter.fill_rect(rect, CornerRadius::same(header.framed ? 7 : 6),
                          detail::faded(scale_linear(palette.accent_tint, 0.45f)));
    }
    const float pad = header.framed ? 12.0f : 6.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    paint_chevron(painter, {rect.left + pad + 6.0f, cy}, openness,
                  detail::faded(look.chevron_in_text ? palette.text : palette.weak_text));
    // The offsets from the left edge follow from the padding. Framed, the chevron is centred at 18
    // and the title starts at 32, or at 54 after an icon; unframed, these are 12, 26 and 48.
    float x = rect.left + pad + 20.0f;
    if (header.icon != kNoIcon) {
        draw_icon(header.icon, painter, {x, cy - 7.5f, x + 15.0f, cy + 7.5f}, detail::faded(palette.accent_text));
        x += 22.0f;
    }
    const LaidOutText title = layout_plain_text(painter, header.title, {FontFamily::Proportional, 13.0f});
    paint_text_galley(painter, x, cy - title.height / 2.0f, title, detail::faded(palette.text));
    if (header.summary) {
        const LaidOutText summary = layout_plain_text(painter, *header.summary, {FontFamily::Proportional, 12.0f});
        // The summary is placed from its measured width so that it ends at the right padding,
        // whatever its length.
        paint_text_galley(painter, rect.right - pad - summary.width, cy - summary.height / 2.0f, summary,
                          detail::faded(palette.weak_text));
    }
    if (r.focused) {
        painter.stroke_rect(rect.expanded(look.focus_outset), CornerRadius::same(6),
                            {1.5f, detail::faded(palette.accent)}, StrokeSide::Inside);
    }
}

HeaderPass header_and_body(KitContext& context, const ThemePalette& palette, const DisclosureHeader& header,
                           const DisclosureLook& look, KitId section, bool& open, const std::function<void()>& body) {
    HeaderPass pass;
    // Without vertical spacing the body starts directly under the header. The style stays pushed
    // while the body runs too, so a body that wants gaps between its items must push its own
    // spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    const float height = palette.large_controls ? 36.0f : 32.0f;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
    const std::string salt = "kavri-disclosure-" + std::to_string(header.id_salt);
    const detail::Interaction in =
        detail::interact(context, detail::widget_ids(salt), width, height, ButtonSense::ClickAndFocus);
    KitResponse r = in.response;
    // The response carries the section id that disclosure_id returns, so a caller can use it for
    // the stored open state.
    r.id = section;
    // The flip comes before the animation and the body below, so a click shows or hides the body
    // in the same pass.
    if (r.enabled && r.clicked) {
        open = !open;
        r.changed = true;
        consume_activation_keys(context, r);
    } else {
        r.clicked = r.enabled && r.clicked;
    }
    // Called in each pass, even when the header is clipped, so the chevron's state keeps up with
    // open. The turn takes the full time even from a halfway position, as it is not scaled by
    // distance.
    const float openness = animate_transition(kChevronTurn, Easing::Smoothstep, context, section.with("anim"),
                                              open ? 1.0f : 0.0f, palette.reduced_motion, false)
                               .value;
    const Painter painter = Painter::for_current_window();
    if (in.visible) {
        paint_header(painter, palette, header, look, r, openness, r.hovered && r.enabled);
    }
    if (open) {
        detail::FrameMargins margins{look.body_left, look.body_right, look.body_top, look.body_bottom};
        if (header.framed) {
            const Rect& h = r.rect;
            painter.line({h.left + 10.0f, h.bottom - 0.5f}, {h.right - 10.0f, h.bottom - 0.5f},
                         {1.0f, detail::faded(mix_color(palette.raised, palette.edge, 0.45f))});
            margins = {12.0f, 12.0f, 10.0f, 10.0f};
        }
        const float frame_width = ImGui::GetContentRegionAvail().x;
        const float inner = std::max(frame_width - margins.left - margins.right, 1.0f);
        // Taken before the frame moves the cursor inwards. With a frame 300 wide and margins of
        // 12, inner is 276 and the right edge lies 288 points from the cursor.
        const float right = ImGui::GetCursorScreenPos().x + frame_width - margins.right;
        Rect used{};
        detail::show_margin_frame(frame_width, margins, kTransparent, {}, [&] {
            // The object must outlive the call to body, so it is declared at the top of the
            // callback.
            const detail::ContentRightEdge edge(right);
            ImGui::PushItemWidth(inner);
            ImGui::BeginGroup();
            // An item of zero height but full width keeps the group at least inner wide when the
            // body is narrow or draws nothing.
            ImGui::Dummy({inner, 0.0f});
            body();
            ImGui::EndGroup();
            ImGui::PopItemWidth();
            // EndGroup makes the whole group ImGui's last item, and PopItemWidth adds none, so
            // these calls return the body's bounds. A new item in between would change them.
            const ImVec2 lo = ImGui::GetItemRectMin();
            const ImVec2 hi = ImGui::GetItemRectMax();
            used = {lo.x, lo.y, hi.x, hi.y};
        });
        pass.body = used;
    }
    ImGui::PopStyleVar();
    pass.header = r;
    return pass;
}

}  // namespace

DisclosureHeader disclosure_header(std::uint64_t id_salt, std::string_view title) {
    DisclosureHeader header;
    header.title = title;
    header.id_salt = id_salt;
    return header;
}

void paint_chevron(const Painter& painter, Point centre, float openness, Color color) {
    if (color.a == 0) {
        return;
    }
    // std::clamp lets NaN through, so it is turned into the closed position first.
    const float t = std::isnan(openness) ? 0.0f : std::clamp(openness, 0.0f, 1.0f);
    const float a = t * std::numbers::pi_v<float> / 2.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Point base[] = {{-2.0f, -4.0f}, {2.2f, 0.0f}, {-2.0f, 4.0f}};
    Point points[3];
    for (int i = 0; i < 3; ++i) {
        // Rotates the chevron about its centre. Closed, the tip at (2.2, 0) points right; fully
        // open, a quarter turn takes it to (0, 2.2), which is down, as y grows downwards.
        points[i] = {centre.x + base[i].x * c - base[i].y * s, centre.y + base[i].x * s + base[i].y * c};
    }
    painter.polyline(points, {1.5f, color});
}

// Empty until a state has been written for the section, which lets a caller choose its own
// default.
std::optional<bool> disclosure_open_state(const KitContext& context, KitId section) {
    return read_ui_state<bool>(context, section.with("open"));
}

void set_disclosure_open_state(KitContext& context, KitId section, bool open) {
    write_ui_state(context, section.with("open"), open);
}

// The salt is built from id_salt and not from the title, so a title can change without the section
// losing its state. The text must match the one in header_and_body.
KitId disclosure_id(const DisclosureHeader& header) {
    return detail::widget_ids("kavri-disclosure-" + std::to_string(header.id_salt)).kit;
}

DisclosureResult render_disclosure(KitContext& context, const DisclosureHeader& header, bool& open,
                                   const std::function<void()>& body, const DisclosureLook& look) {
    const ThemePalette palette = resolve_ui_theme(context);
    const KitId section = disclosure_id(header);
    HeaderPass pass;
    if (header.framed) {
        const bool dark = palette.dark;
        // The fill is chosen before the header handles input, so after a click the frame takes its
        // new colour in the next pass.
        const Color fill = open ? palette.raised : mix_color(palette.raised, palette.surface, dark ? 0.42f : 0.34f);
        const Color stroke = mix_color(fill, palette.edge, dark ? 0.48f : 0.42f);
        const Rect frame = detail::show_margin_frame(
            ImGui::GetContentRegionAvail().x, {}, fill, CornerRadius::same(8),
            [&] { pass = header_and_body(context, palette, header, look, section, open, body); });
        const Painter painter = Painter::for_current_window();
        // The outline needs the frame's final rectangle, which depends on the body's height, so it
        // is painted after the content.
        painter.stroke_rect(frame, CornerRadius::same(8), {1.0f, detail::faded(stroke)}, StrokeSide::Inside);
        paint_inner_highlight(painter, frame, CornerRadius::same(8),
                              color_from_unmultiplied(255, 255, 255, dark ? 10 : 95));
    } else {
        // The group makes header and body one item to the surrounding layout, as the frame does in
        // the other branch.
        ImGui::BeginGroup();
        pass = header_and_body(context, palette, header, look, section, open, body);
        ImGui::EndGroup();
    }
    // Both branches fill pass through header_and_body. The framed one relies on show_margin_frame
    // running its callback before it returns; otherwise the dereference below would have no
    // header.
    kit_check(pass.header.has_value(), "header rendered");
    return {*pass.header, pass.body};
}

}  // namespace kavri
