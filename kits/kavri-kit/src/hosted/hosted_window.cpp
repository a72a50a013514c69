/*
 * Shows a hosted editor's picture inside the current ImGui window and keeps the editor informed of
 * settings, size, scale and input. show_hosted_window_content applies the opening fade, runs the
 * title bar callback and hands the rest to show_hosted_editor. That function sends changed
 * settings, takes a new frame if there is one, reserves the area, reports a resize, paints and
 * finally forwards input. HostedWindowState carries what was last sent and the last texture
 * between frames, so one state belongs to one editor. An editor that is no longer alive gets
 * nothing drawn.
 */
#include "kavri/hosted/hosted_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kavri/hosted/hosted_chrome.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

constexpr double kEnterSeconds = 0.16;
// Added to the editor's height for the initial window size. The bar itself is drawn with
// kHostedTitleBarHeight, so the two have to be changed together.
constexpr float kTitleBarHeight = 38.0f;

// True for empty text as well. The cast is needed because std::isspace is undefined for negative
// char values, which UTF-8 bytes can be.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Rounds to whole points with a floor: with at_least 300, 640.4 gives 640 and 120 gives 300.
std::uint32_t whole_points(float v, std::uint32_t at_least) {
    const float r = std::round(v);
    // Written as a negated comparison so that NaN also ends up at the minimum.
    if (!(r >= static_cast<float>(at_least))) {
        return at_least;
    }
    // 4294967040 is the largest float below 2^32; converting anything larger to 32 bits would be
    // undefined.
    return r >= 4294967040.0f ? 4294967040u : static_cast<std::uint32_t>(r);
}

// The texture over the area snapped to whole physical pixels, with the
// options' corners rounded.
void paint_frame(const Rect& area, float scale, TextureId texture, CornerRadius radius) {
    // Rounds in physical pixels and converts back: at scale 2, 10.3 becomes 20.6, then 21, then
    // 10.5. Edges between pixels would blur the picture.
    const auto snap = [scale](float v) { return std::round(v * scale) / scale; };
    const ImVec2 min{snap(area.left), snap(area.top)};
    const ImVec2 max{snap(area.right), snap(area.bottom)};
    ImDrawFlags corners = 0;
    corners |= radius.nw > 0 ? ImDrawFlags_RoundCornersTopLeft : 0;
    corners |= radius.ne > 0 ? ImDrawFlags_RoundCornersTopRight : 0;
    corners |= radius.sw > 0 ? ImDrawFlags_RoundCornersBottomLeft : 0;
    corners |= radius.se > 0 ? ImDrawFlags_RoundCornersBottomRight : 0;
    // ImGui takes one radius for the flagged corners, so the largest wins: {0, 0, 13, 13} rounds
    // the two bottom corners by 13.
    const float rounding = std::max({radius.nw, radius.ne, radius.sw, radius.se});
    ImDrawList* list = ImGui::GetWindowDrawList();
    // GetColorU32 multiplies in the style alpha, which is how the opening fade reaches the
    // picture.
    const ImU32 white = ImGui::GetColorU32(IM_COL32_WHITE);
    // ImGui reads zero corner flags as all corners, so the square case takes the plain call.
    if (corners == 0) {
        list->AddImage(texture, min, max, {0, 0}, {1, 1}, white);
    } else {
        list->AddImageRounded(texture, min, max, {0, 0}, {1, 1}, white, rounding, corners);
    }
}

}  // namespace

HostedChromeOptions new_hosted_chrome_options() { return {}; }

// A blank title leaves the one already in the options.
HostedChromeOptions hosted_with_title(HostedChromeOptions options, std::string_view title) {
    if (!blank(title)) {
        options.title = std::string(title);
    }
    return options;
}

// Computes the initial place and the size limits. For a 1280 by 800 screen at the origin and a 900
// by 600 editor, the width is 900 and x is 190. The height is min(638, 624, 760) = 624 and y is
// 88. The fixed floors keep each minimum at or below its maximum, but on a tiny screen the window
// may be larger than the screen; its margin from the left and top edges still holds.
HostedWindowGeometry hosted_window_geometry(const Rect& screen, EditorSize editor) {
    const float w = screen.width();
    const float h = screen.height();
    HostedWindowGeometry g;
    g.max_width = std::max(w - 32.0f, 400.0f);
    g.width = std::min(static_cast<float>(editor.width), std::min(std::clamp(0.8f * w, 520.0f, 980.0f), g.max_width));
    g.x = std::max(screen.left + w / 2.0f - g.width / 2.0f, screen.left + 16.0f);
    g.max_height = std::max(h - 40.0f, 300.0f);
    g.height = std::min(static_cast<float>(editor.height) + kTitleBarHeight,
                        std::min(std::clamp(0.78f * h, 400.0f, 680.0f), g.max_height));
    g.y = std::max(screen.top + h / 2.0f - g.height / 2.0f, screen.top + 20.0f);
    g.min_width = std::max(std::min(g.max_width, 480.0f), 320.0f);
    g.min_height = std::max(std::min(g.max_height, 320.0f), 240.0f);
    return g;
}

// Returns the eased opening progress from 0 to 1. The clock starts at the first call with motion
// allowed, and reduced motion returns 1 without starting it.
float hosted_enter_progress(HostedEnter& enter, KitContext& context, const ThemePalette& palette) {
    if (palette.reduced_motion) {
        return 1.0f;
    }
    if (!enter.started) {
        enter.started = true;
        enter.start_time = context.now();
    }
    const double t = std::clamp((context.now() - enter.start_time) / kEnterSeconds, 0.0, 1.0);
    if (t < 0.99999997) {
        context.request_repaint();
    }
    const double rest = 1.0 - t;
    // Cubic ease-out: half way through, at 0.08 seconds, the result is 1 - 0.125 = 0.875.
    return static_cast<float>(1.0 - rest * rest * rest);
}

// Sends a setting when it differs from the value remembered in the state, so calling this each
// frame costs no repeated messages. Returns the language in force, which the caller needs for the
// placeholder caption.
UiLanguage sync_hosted_editor_settings(HostedWindowState& state, KitContext& context, UiLanguage language,
                                       std::uint8_t mode, HostedEditorHandle& editor) {
    const UiLanguage in_force = language == UiLanguage::Unset ? read_active_language(context) : language;
    // Mode 3 becomes 0 before the comparison, so a switch between the two sends nothing.
    const std::uint8_t mode_in_force = mode == 3 ? 0 : mode;
    const bool dark = resolve_ui_theme(context).dark;
    if (state.dark != dark) {
        state.dark = dark;
        send_editor_input(editor, editor_event::Appearance{dark});
    }
    if (state.language != in_force) {
        state.language = in_force;
        send_editor_input(editor, editor_event::Language{in_force});
    }
    if (state.mode != mode_in_force) {
        state.mode = mode_in_force;
        send_editor_input(editor, editor_event::Mode{mode_in_force});
    }
    return in_force;
}

// Replaces the texture when a usable frame has arrived. With no frame, a frame of zero or
// excessive size, too few bytes or a failed upload, the previous texture stays on screen.
void upload_hosted_frame(HostedWindowState& state, KitContext& context, KitId window, std::string_view title,
                         HostedEditorHandle& editor) {
    const std::optional<EditorFrame> frame = editor.take_frame();
    if (!frame || frame->width == 0 || frame->height == 0 || frame->width > kMaxHostedFrameSide ||
        frame->height > kMaxHostedFrameSide) {
        return;
    }
    // In 64 bits, so that no width and height can wrap the byte count.
    const std::uint64_t bytes = std::uint64_t{frame->width} * frame->height * 4;
    if (frame->rgba.size() < bytes) {
        return;
    }
    const std::string name = "kavri-hosted-" + std::string(title);
    if (const auto texture = upload_named_texture(context, name, window, {frame->rgba, frame->width, frame->height})) {
        state.texture = *texture;
    }
}

EditorAreaResponse show_hosted_editor(HostedWindowState& state, KitContext& context, HostedEditorHandle& editor,
                                      const HostedChromeOptions& options) {
    if (!editor.alive()) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(context);
    const UiLanguage language = sync_hosted_editor_settings(state, context, options.language, options.mode, editor);
    // Mixes in the ImGui window id, so the upload is tied to the window it is shown in.
    const KitId window = KitId::of("kavri-hosted-window").with(std::uint64_t{ImGui::GetCurrentWindow()->ID});
    upload_hosted_frame(state, context, window, options.title, editor);

    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The minimum size wins over the available room, so the area can extend past a small window.
    const float width = std::max(available.x, static_cast<float>(options.minimum_size.width));
    const float height = std::max(available.y, static_cast<float>(options.minimum_size.height));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Advances the layout without registering an item; sensing the pointer is left to
    // sense_editor_area.
    ImGui::ItemSize(ImVec2(width, height));
    const Rect area{at.x, at.y, at.x + width, at.y + height};
    const EditorAreaResponse sensed = sense_editor_area(context, "kavri-hosted-editor", area);

    const float scale = std::clamp(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f, 2.0f);
    const EditorSize logical{whole_points(width, options.minimum_size.width),
                             whole_points(height, options.minimum_size.height)};
    // Small scale differences up to 0.01 are ignored so that they do not cause a resize. Size and
    // scale are stored together, so the next comparison is against what the editor was last told.
    if (logical != state.logical_size || std::abs(scale - state.scale) > 0.01f) {
        state.logical_size = logical;
        state.scale = scale;
        editor.resize(logical, scale);
    }

    if (state.texture) {
        paint_frame(area, scale, *state.texture, options.corner_radius);
    } else {
        paint_hosted_placeholder(context, Painter::for_current_window(), area, options.corner_radius, palette,
                                 options.icon, hosted_chrome_texts(language).connecting);
    }
    // Comes after the settings and the resize, so the editor is told of a new size before input
    // that belongs to it.
    bridge_hosted_editor_input(state.bridge, context, area, sensed, editor);
    return sensed;
}

void show_hosted_window_content(HostedWindowState& state, KitContext& context, HostedEditorHandle& editor,
                                const HostedWindowContent& content) {
    // Leaves before the style pushes below, which keeps ImGui's style stack balanced.
    if (!editor.alive()) {
        return;
    }
    const ThemePalette palette = resolve_ui_theme(context);
    const float progress = hosted_enter_progress(state.enter, context, palette);
    const bool fading = progress < 0.999f;
    if (fading) {
        // Opacity runs from 68 percent to full: progress 0.875 gives 0.68 + 0.28 = 0.96 of the
        // current alpha.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (0.68f + 0.32f * progress));
    }
    // Without this, ImGui's item spacing would open a gap between the title bar and the picture.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    if (content.title_bar) {
        content.title_bar();
    }
    HostedChromeOptions options = hosted_with_title(new_hosted_chrome_options(), content.title);
    // The top corners are square because they meet the title bar; the bottom ones follow the
    // window's rounding of 14, one point inside.
    options.corner_radius = {0, 0, 13, 13};
    options.status = content.status;
    options.language = content.language;
    options.mode = content.mode;
    options.icon = content.icon;
    show_hosted_editor(state, context, editor, options);
    // The count must match the pushes above: the alpha was pushed only while fading.
    ImGui::PopStyleVar(fading ? 2 : 1);
}

}  // namespace kavri
