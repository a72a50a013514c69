/*
 * Paints the control strip twice, normal and maximised, then opens a hosted window over an editor
 * that withholds its frames for a while. The editor, window state, bypass flag and closed flag are
 * globals that carry over between frames: each call builds the window's options from them and
 * writes the result back.
 */
#include "hosted_window_section.hpp"

#include <imgui.h>

#include <optional>

#include "hosted_section.hpp"
#include "kavri/hosted/open_hosted_window.hpp"
#include "kavri/hosted/window_chrome.hpp"
#include "kavri/hosted/window_style_colours.hpp"
#include "kavri/kit_context.hpp"

namespace gallery {

namespace {

constexpr double kAttachAfter = 1.5;  // seconds

// The test pattern, withheld until it attaches; its input is not printed.
class LateEditor : public PatternEditor {
public:
    // Skips the base class, so the record count stays at zero and no pointer position is set: this
    // pattern shows no cross.
    void send_input(const kavri::EditorInputEvent&) override {}
    void set_keyboard_focus(bool) override {}
    std::optional<kavri::EditorFrame> take_frame() override {
        const double now = kavri::current_kit_context()->now();
        // The clock starts at the first request for a frame, not at construction.
        if (!opened_) opened_ = now;
        if (now - *opened_ < kAttachAfter) {
            // Asks for a repaint just when the wait ends, so the pattern appears without any
            // input. First asked at 10.0 s and again at 10.4 s, it requests one in 1.1 s.
            kavri::current_kit_context()->request_repaint_after(kAttachAfter - (now - *opened_));
            return std::nullopt;
        }
        return PatternEditor::take_frame();
    }

private:
    std::optional<double> opened_;
};

LateEditor g_late_editor;
kavri::OpenHostedWindowState g_window;
bool g_bypassed = false;
bool g_closed = false;

}  // namespace

float draw_hosted_window_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                 kavri::Point origin) {
    kavri::KitContext& kit = *kavri::current_kit_context();
    // Each strip at the right end of a title band in the style's window colours.
    const kavri::WindowStyleColours band = kavri::read_window_style_colours();
    for (const bool maximized : {false, true}) {
        const float y = origin.y + (maximized ? 34.0f : 0.0f);
        const kavri::Rect bar{origin.x, y, origin.x + 240.0f, y + kavri::kWindowChromeHeight};
        painter.fill_rect(bar, kavri::CornerRadius::same(4), band.band);
        painter.line({bar.left, bar.bottom - 0.5f}, {bar.right, bar.bottom - 0.5f}, {1.0f, band.edge});
        painter.text({origin.x + 10.0f, y + 6.0f}, kavri::FontFamily::Proportional, 12.0f, band.text,
                     maximized ? "Control strip, maximised" : "Control strip");
        // Both strips come from the same call, so each needs its own ID scope to keep its controls
        // apart in ImGui.
        ImGui::PushID(maximized ? 1 : 0);
        ImGui::SetCursorScreenPos({bar.right - kavri::kWindowChromeWidth - 6.0f, y});
        kavri::paint_window_chrome(kit, palette, maximized, true);
        ImGui::PopID();
    }
    // Nothing clears the flag, so the note stays for the rest of the run. The returned height is
    // the same either way, which keeps later sections in place.
    if (g_closed) {
        painter.text({origin.x, origin.y + 80.0f}, kavri::FontFamily::Proportional, 12.0f, palette.text,
                     "The hosted window was closed.");
        return 100.0f;
    }
    kavri::HostedWindowOptions options;
    options.title = "Test pattern";
    options.subtitle = "Instrument";
    options.bypass = g_bypassed ? kavri::kBypassBypassed : kavri::kBypassActive;
    options.close_on_escape = true;
    const kavri::HostedWindowResult result = kavri::open_hosted_window(kit, g_window, options, g_late_editor);
    // The options above were already filled in, so a toggle reaches the window on the next frame.
    g_bypassed ^= result.bypass_toggled;
    g_closed = result.closed;
    return 100.0f;
}

}  // namespace gallery
