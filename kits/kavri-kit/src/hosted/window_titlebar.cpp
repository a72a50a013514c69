/*
 * Builds a window titlebar as an ImGui child: a painted band, optional close, minimize and
 * maximize buttons, the caller's content, and a region behind them that senses dragging and double
 * clicks. The band hands its inset area to the drag region function, which can also be called
 * alone with a rectangle of the caller's. Clicks turn into window requests, and the returned bits
 * are those of the content plus one for a reported close click. Whether a drag was already under
 * way is kept in the UI state between frames. The button painting at the end also serves the
 * separate chrome strip.
 */
#include "kavri/hosted/window_titlebar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/hosted/window_chrome.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri/window_hooks.hpp"

namespace kavri {

namespace {

// Three buttons and two gaps take 3 * 14 + 2 * 8 = 58, and with the space after them the content
// starts 70 from the cursor.
constexpr float kControlSize = 14.0f;
constexpr float kControlGap = 8.0f;
constexpr float kControlsToContent = 12.0f;

// The drag region's own interaction: clicks and drags. It is placed after
// the content, so that an item of the content under the pointer takes it.
struct DragSense {
    bool hovered = false;
    bool clicked = false;
    bool double_clicked = false;
    // True only in the frame where a drag begins, not while it goes on.
    bool drag_started = false;
};

DragSense sense_drag_region(KitContext& context, const Rect& region, std::uint8_t mode) {
    const detail::WidgetIds ids = detail::widget_ids("quelor-titlebar-drag");
    const ImRect bb({region.left, region.top}, {region.right, region.bottom});
    DragSense out;
    // In mode 0 the item is still added to ImGui, but it senses nothing and the result stays all
    // false.
    if (!ImGui::ItemAdd(bb, ids.imgui) || mode == 0) {
        return out;
    }
    bool held = false;
    out.clicked = ImGui::ButtonBehavior(bb, ids.imgui, &out.hovered, &held);
    // The double press comes from the context's events, not from ImGui. It counts only if ImGui
    // also finds the region hovered and the press itself was inside, so a double click on a button
    // or other content does not maximize the window.
    if (const auto at = context.events().double_press_position(PointerButton::Primary)) {
        out.double_clicked = out.hovered && region.contains(*at);
    }
    const KitId started = ids.kit.with("drag-started");
    // ImGui reports dragging only after the mouse passes its drag threshold, so a plain press does
    // not start moving the window.
    const bool dragging = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    // Compares with the value stored last frame, so the read must come before the write below.
    // Frames with dragging false, true, true give a start of false, true, false.
    out.drag_started = dragging && !read_ui_state<bool>(context, started).value_or(false);
    write_ui_state(context, started, dragging);
    return out;
}

void report_control(KitContext& context, const KitResponse& r, std::string_view label) {
    context.report_access_node({r.id, AccessRole::Button, std::string(label), {}, false, r.enabled, r.rect});
}

// The three controls from the cursor, centred in the row; acts on the one
// clicked. True when the close control was clicked and `report_close` keeps
// it from asking the window to close.
bool show_window_controls(KitContext& context, const Rect& row, const WindowControlLabels& labels, bool maximized,
                          bool report_close) {
    bool close_clicked = false;
    const ThemePalette palette = resolve_ui_theme(context);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The vertical place comes from the row, the horizontal one from the cursor. In a row 30 high
    // the buttons start (30 - 14) / 2 = 8 below its top.
    const float top = row.top + (row.height() - kControlSize) / 2.0f;
    const float width = 3.0f * kControlSize + 2.0f * kControlGap;
    // Takes the buttons' width and the space after them out of the layout in one step; the buttons
    // themselves are placed by absolute rectangles.
    ImGui::ItemSize(ImVec2(width + kControlsToContent, kControlSize));
    const Rect group{at.x, top, at.x + width, top + kControlSize};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Hovering anywhere in the group, gaps and a small margin included, shows the glyphs of all
    // three buttons together.
    const bool group_hovered = ImGui::IsWindowHovered() && group.expanded(2.0f).contains({mouse.x, mouse.y});
    static constexpr std::array<std::pair<WindowControl, const char*>, 3> kControls = {{
        {WindowControl::Close, "kavri-window-close"},
        {WindowControl::Minimize, "kavri-window-minimize"},
        {WindowControl::Maximize, "kavri-window-maximize"},
    }};
    for (const auto& [control, salt] : kControls) {
        // The enum's value is the slot: 0, 1 and 2 land at 0, 22 and 44 from the cursor.
        // Renumbering the enum would move the buttons and also change their colours in
        // window_control_fill.
        const float left = at.x + static_cast<float>(control) * (kControlSize + kControlGap);
        const Rect rect{left, top, left + kControlSize, top + kControlSize};
        const KitResponse r = detail::interact_at(context, detail::widget_ids(salt), rect, ButtonSense::ClickAndFocus).response;
        paint_window_control_glyph(palette, maximized, context.window_focused(), group_hovered, control, rect, r);
        switch (control) {
            case WindowControl::Close:
                report_control(context, r, labels.close);
                // A close click is either reported to the caller or sent to the window, never
                // both.
                if (r.clicked && report_close) {
                    close_clicked = true;
                } else if (r.clicked) {
                    request_window_close(context);
                }
                break;
            case WindowControl::Minimize:
                report_control(context, r, labels.minimize);
                if (r.clicked) request_window_minimize(context);
                break;
            case WindowControl::Maximize:
                report_control(context, r, maximized ? labels.restore : labels.maximize);
                if (r.clicked) request_window_maximize(context, !maximized);
                break;
        }
    }
    // Returns the cursor to the buttons' row so that the content follows beside them; the spacing
    // is zero because ItemSize already included it.
    ImGui::SameLine(0.0f, 0.0f);
    return close_clicked;
}

}  // namespace

WindowControlLabels window_control_labels(const KitContext& context) {
    return window_command_text(read_active_language(context));
}

// Order matters for the painting: the background goes down first, then the controls and content,
// and the highlight and divider last so that they lie on top. The maximized state is read from the
// context here and passed on.
std::uint8_t show_window_titlebar(KitContext& context, const TitlebarColors& colors, const WindowControlLabels& labels,
                                  TitlebarFlags flags, const TitlebarDrag& drag, const TitlebarContent& content) {
    // ImGui takes a child size of zero or below as a request for the remaining space, so the width
    // is kept at 1 or more.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    // The child's own background is transparent because the band is filled by hand below.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("quelor-window-titlebar", {width, kTitlebarHeight}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect band{at.x, at.y, at.x + width, at.y + kTitlebarHeight};
    const Painter painter = Painter::for_current_window();
    painter.fill_rect(band, {}, detail::faded(colors.background));

    // Leaves 14 free on the left, 12 on the right and 9 above and below; presses in that margin do
    // not drag the window.
    const Rect region{band.left + 14.0f, band.top + 9.0f, band.right - 12.0f, band.bottom - 9.0f};
    ImGui::SetCursorScreenPos({region.left, region.top});
    const std::uint8_t result =
        titlebar_drag_region(context, region, labels, flags, drag, context.window_state().maximized, content);

    // The red channel alone decides whether the background counts as light, which suits near-grey
    // colours. A light bar gets a much stronger highlight, alpha 110 against 14.
    const bool light = unmultiplied(colors.background).r >= 128;
    paint_inner_highlight(painter, band, {}, color_from_unmultiplied(255, 255, 255, light ? 110 : 14));
    painter.line({band.left, band.bottom - 0.5f}, {band.right, band.bottom - 0.5f}, {1.0f, detail::faded(colors.divider)});
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return result;
}

// Runs the controls, then the content, then the drag sensing over the whole region. The sensing
// must stay last, so that items already under the pointer keep their clicks. The group makes
// controls and content one layout item.
std::uint8_t titlebar_drag_region(KitContext& context, const Rect& region, const WindowControlLabels& labels,
                                  TitlebarFlags flags, const TitlebarDrag& drag, bool maximized,
                                  const TitlebarContent& content) {
    ImGui::SetCursorScreenPos({region.left, region.top});
    ImGui::BeginGroup();
    bool close_clicked = false;
    if (has_flag(flags, TitlebarFlags::WindowControls)) {
        close_clicked =
            show_window_controls(context, region, labels, maximized, has_flag(flags, TitlebarFlags::CloseReported));
    }
    // An empty content callback counts as no result bits; the close bit is added afterwards and
    // leaves the content's own bits as they are.
    std::uint8_t result = content ? content() : 0;
    if (close_clicked) {
        result |= kTitlebarCloseClicked;
    }
    ImGui::EndGroup();

    const DragSense sense = sense_drag_region(context, region, drag.mode);
    if (drag.mode != 0) {
        if (sense.double_clicked) {
            request_window_maximize(context, !maximized);
        } else if (sense.drag_started && (!sense.clicked || drag.mode == 1)) {
            // A callback given by the caller replaces the built-in window drag instead of adding
            // to it.
            if (drag.start_drag) {
                drag.start_drag();
            } else {
                begin_window_drag(context);
            }
        }
    }
    return result;
}

// The colour is looked up by the enum's value, so the table must follow the enum's order; an
// inactive window uses one grey for all three.
Color window_control_fill(WindowControl control, bool active, bool pressed) {
    static constexpr std::array<std::uint32_t, 3> kActive = {0xFF5F57, 0xFEBC2E, 0x28C840};
    const Color base = Color::rgb(active ? kActive[static_cast<std::size_t>(control)] : 0x55555C);
    if (!pressed) {
        return base;
    }
    const auto light = [](std::uint8_t c) {
        // Scales a channel to 80% and rounds to nearest: 255 becomes 204, 95 becomes 76 and 87
        // becomes 70. The alpha of 204 is 80% of 255 as well.
        return static_cast<std::uint8_t>(std::clamp(std::floor(c * 0.8f + 0.5f), 0.0f, 255.0f));
    };
    return color_from_unmultiplied(light(base.r), light(base.g), light(base.b), 204);
}

// The disc and its outline are drawn in every state. The sign inside appears when the caller
// passes `visible`, which both callers set from hovering the whole row, or when this button itself
// is hovered or focused, so keyboard users see it too.
void paint_window_control_glyph(const ThemePalette& palette, bool maximized, bool active, bool visible,
                                WindowControl control, const Rect& rect, const KitResponse& response) {
    const Painter painter = Painter::for_current_window();
    ImDrawList& list = painter.draw_list();
    const Point c{(rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f};
    painter.fill_circle(c, 6.5f, detail::faded(window_control_fill(control, active, response.held)));
    const Color outline = color_from_unmultiplied(0, 0, 0, active ? 36 : 24);
    list.AddCircle({c.x, c.y}, 6.5f, to_imgui_color(detail::faded(outline)), 0, 0.75f);
    // Marks the one button under the pointer, since the signs appear on all three at once.
    if (response.hovered) {
        list.AddCircle({c.x, c.y}, 5.5f, to_imgui_color(detail::faded(palette.text)), 0, 1.5f);
    }
    if (!(visible || response.hovered || response.focused)) {
        return;
    }
    const Color ink = detail::faded(color_from_unmultiplied(0, 0, 0, 145));
    switch (control) {
        case WindowControl::Close:
            painter.line({c.x - 2.25f, c.y - 2.25f}, {c.x + 2.25f, c.y + 2.25f}, {1.1f, ink});
            painter.line({c.x - 2.25f, c.y + 2.25f}, {c.x + 2.25f, c.y - 2.25f}, {1.1f, ink});
            break;
        case WindowControl::Minimize:
            painter.line({c.x - 2.65f, c.y}, {c.x + 2.65f, c.y}, {1.2f, ink});
            break;
        case WindowControl::Maximize: {
            // Normal: corners pointing out (top-left, bottom-right); maximised: pointing in.
            const float in = 0.55f;
            const float out = 2.45f;
            // Two right triangles, mirrored through the centre. In the normal state the right
            // angles sit 2.45 out and the legs are 2.45 + 0.55 = 3 long; when maximised the right
            // angles sit 0.55 from the centre and the legs are 2.45 - 0.55 = 1.9 long.
            const std::array<MeshVertex, 6> points =
                maximized ? std::array<MeshVertex, 6>{{{{c.x - in, c.y - in}, ink},
                                                       {{c.x - out, c.y - in}, ink},
                                                       {{c.x - in, c.y - out}, ink},
                                                       {{c.x + in, c.y + in}, ink},
                                                       {{c.x + out, c.y + in}, ink},
                                                       {{c.x + in, c.y + out}, ink}}}
                          : std::array<MeshVertex, 6>{{{{c.x - out, c.y - out}, ink},
                                                       {{c.x + in, c.y - out}, ink},
                                                       {{c.x - out, c.y + in}, ink},
                                                       {{c.x + out, c.y + out}, ink},
                                                       {{c.x - in, c.y + out}, ink},
                                                       {{c.x + out, c.y - in}, ink}}};
            static constexpr std::array<std::uint32_t, 6> kTriangles = {0, 1, 2, 3, 4, 5};
            painter.mesh(points, kTriangles);
            break;
        }
    }
}

}  // namespace kavri
