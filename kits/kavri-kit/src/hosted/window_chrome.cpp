/*
 * Lays out a strip of three window buttons at the ImGui cursor, paints them and acts on clicks.
 * Minimize and maximize clicks become requests to the window at once, while a close click is only
 * returned, so the caller decides what closing means. The labels come from the built-in text
 * tables in the active language, and the painting is shared with the titlebar's buttons.
 */
#include "kavri/hosted/window_chrome.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include "kavri/i18n/kit_texts.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri/window_hooks.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

// Button centres fall at 6.5, 27.5 and 48.5 from the strip's left edge. The hit width stays 1
// below the pitch so that neighbouring hit areas do not overlap.
constexpr float kControlPitch = 21.0f;
constexpr float kGlyphHalf = 6.5f;
constexpr float kHitWidth = 20.0f;

}  // namespace

WindowControlLabels window_command_text(UiLanguage language) {
    return {lookup_kit_text(language, "window.close"), lookup_kit_text(language, "window.minimize"),
            lookup_kit_text(language, "window.maximize"), lookup_kit_text(language, "window.restore")};
}

bool paint_window_chrome(KitContext& context, const ThemePalette& palette, bool maximized, bool active) {
    const WindowControlLabels labels = window_control_labels(context);
    // Read before the Dummy, which moves the cursor on while reserving the strip's full size in
    // the layout.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({kWindowChromeWidth, kWindowChromeHeight});
    const Rect strip{at.x, at.y, at.x + kWindowChromeWidth, at.y + kWindowChromeHeight};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool strip_hovered = ImGui::IsWindowHovered() && strip.contains({mouse.x, mouse.y});
    // Left to right order; the place comes from the index here, not from the enum's value as in
    // the titlebar.
    static constexpr std::array<WindowControl, 3> kOrder = {WindowControl::Minimize, WindowControl::Maximize,
                                                            WindowControl::Close};
    bool close = false;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const WindowControl control = kOrder[i];
        const float centre = strip.left + kControlPitch * static_cast<float>(i) + kGlyphHalf;
        const Rect rect{centre - kHitWidth / 2.0f, strip.top, centre + kHitWidth / 2.0f, strip.bottom};
        // All three share one id string, so the pushed control value has to tell them apart.
        ImGui::PushID(static_cast<int>(control));
        const KitResponse r =
            detail::interact_at(context, detail::widget_ids("quelor-window-control"), rect, ButtonSense::ClickAndFocus)
                .response;
        ImGui::PopID();
        paint_window_control_glyph(palette, maximized, active, strip_hovered, control, rect, r);
        const std::string_view text = control == WindowControl::Close      ? labels.close
                                      : control == WindowControl::Minimize ? labels.minimize
                                      : maximized                          ? labels.restore
                                                                           : labels.maximize;
        context.report_access_node({r.id, AccessRole::Button, std::string(text), {}, false, r.enabled, r.rect});
        if (r.hovered) {
            show_tooltip_text(text);
        }
        if (!r.clicked) {
            continue;
        }
        switch (control) {
            // Nothing is requested here: a caller that ignores the result leaves the window open.
            case WindowControl::Close: close = true; break;
            case WindowControl::Minimize: request_window_minimize(context); break;
            case WindowControl::Maximize: request_window_maximize(context, !maximized); break;
        }
    }
    return close;
}

// The dark theme gets a far denser shadow, alpha 132 against 36.
Shadow hosted_window_shadow(bool dark) {
    return dark ? Shadow{0, 14, 36, 1, Color{0, 0, 0, 132}} : Shadow{0, 12, 30, 0, Color{0, 0, 0, 36}};
}

}  // namespace kavri
