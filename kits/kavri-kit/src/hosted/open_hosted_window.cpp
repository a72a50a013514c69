/*
 * Opens the ImGui window around a hosted editor, paints its background and frame, and reports
 * close and bypass requests. Each call sets position and size limits, begins the window, paints
 * shadow, fill, contents and frame in that order, then ends it and reads the title bar's flags.
 * OpenHostedWindowState carries the flags and a pending reset between calls. The window is not
 * closed here; the caller stops calling once a close is reported.
 */
#include "kavri/hosted/open_hosted_window.hpp"

#include <imgui.h>

#include <charconv>

#include "kavri/hosted/window_chrome.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/theme.hpp"

namespace kavri {

// ImGui does not display text after ##, so the name acts as an id: value 255 gives
// ##kavri-hosted-ff.
std::string hosted_window_name(KitId id) {
    // 16 hex digits hold a 64-bit value. std::to_chars writes no terminator, so the zeroed 17th
    // character ends the string.
    char hex[17] = {};
    std::to_chars(hex, hex + 16, id.value(), 16);
    return std::string("##kavri-hosted-") + hex;
}

HostedWindowResult open_hosted_window(KitContext& context, OpenHostedWindowState& state,
                                      const HostedWindowOptions& options, HostedEditorHandle& editor) {
    if (!editor.alive()) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(context);
    const UiLanguage language =
        options.language == UiLanguage::Unset ? read_active_language(context) : options.language;
    const HostedChromeTexts& texts = hosted_chrome_texts(language);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect screen{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                      viewport->Pos.y + viewport->Size.y};
    const HostedWindowGeometry g = hosted_window_geometry(screen, editor.preferred_size());
    // FirstUseEver lets the user's own placement stand. A pending reset forces the computed
    // geometry for one frame, after which the window can be moved and sized again.
    const ImGuiCond cond = state.reset_pending ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    if (state.reset_pending) {
        state.reset_pending = false;
        context.request_repaint();
    }
    ImGui::SetNextWindowPos({g.x, g.y}, cond);
    ImGui::SetNextWindowSize({g.width, g.height}, cond);
    ImGui::SetNextWindowSizeConstraints({g.min_width, g.min_height}, {g.max_width, g.max_height});

    // Cleared first because a collapsed or clipped window skips the title bar, and old clicks
    // would otherwise be reported again.
    state.title_bar = {};
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    const std::string name = hosted_window_name(options.id);
    // The window paints its own fill, after its shadow, on its own draw list:
    // below its contents and above every window behind it.
    const bool shown = ImGui::Begin(name.c_str(), nullptr,
                                    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                        ImGuiWindowFlags_NoBackground);
    if (shown) {
        const ImVec2 at = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        state.last_rect = {at.x, at.y, at.x + size.x, at.y + size.y};
        const Painter painter = Painter::for_current_window();
        // The shadow lies outside the window, whose own clip rectangle would cut it off. Passing
        // false replaces that rectangle instead of intersecting with it.
        ImGui::PushClipRect(viewport->Pos, {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y},
                            false);
        paint_shadow(painter, state.last_rect, CornerRadius::same(14), hosted_window_shadow(palette.dark));
        ImGui::PopClipRect();
        painter.fill_rect(state.last_rect, CornerRadius::same(14), palette.raised);
        // The callback captures by reference and runs inside show_hosted_window_content, so the
        // flags it stores are ready for the checks after End.
        HostedWindowContent content{options.title, 100, options.language, options.mode, options.icon, [&] {
                                        state.title_bar = paint_window_chrome_controls(
                                            context, palette, options.icon, options.title, options.subtitle,
                                            options.bypass, texts);
                                    }};
        show_hosted_window_content(state.hosted, context, editor, content);
        // Painted after the contents, so that the outline and the grip stay visible above the
        // editor's picture.
        paint_hosted_window_frame(Painter::for_current_window(), state.last_rect, palette);
    }
    // Must come before End, because the focus test asks about the current window. The key is
    // consumed last in the chain, so an unfocused window or a disabled option leaves Escape for
    // others.
    const bool escape = options.close_on_escape && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                        context.events().consume_key_with(Key::Escape, Modifiers::None);
    // ImGui requires End even when Begin returned false.
    ImGui::End();
    ImGui::PopStyleVar(3);

    // This frame's geometry is already set, so the reset waits for the next call, and the repaint
    // makes sure that one comes.
    if (state.title_bar.reset_requested) {
        state.reset_pending = true;
        context.request_repaint();
    }
    return {state.title_bar.close_clicked || escape, state.title_bar.bypass_toggle_clicked};
}

}  // namespace kavri
