#pragma once
// The main window's own title bar: a band 44 points high whose free space
// the user drags to move the window and double-clicks to maximise or
// restore, with round window-control buttons; and those buttons' glyphs.
// Window commands go through the shell's window hooks (none installed: they
// do nothing), so the plug-in's editor shell uses the same band.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct TitlebarColors {
    Color background;
    Color divider;
};

// The controls' labels ("window.close", "window.minimize", "window.maximize",
// "window.restore").
struct WindowControlLabels {
    std::string_view close;
    std::string_view minimize;
    std::string_view maximize;
    std::string_view restore;
};
// The labels in the context's active language.
WindowControlLabels window_control_labels(const KitContext& context);

// WindowControls: the window controls at the row's start. CloseReported: a
// click on the close control is reported in the band's result
// (kTitlebarCloseClicked) instead of asking the window to close.
enum class TitlebarFlags : std::uint32_t { None = 0, WindowControls = 1, CloseReported = 2 };
constexpr TitlebarFlags operator|(TitlebarFlags a, TitlebarFlags b) {
    return static_cast<TitlebarFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool has_flag(TitlebarFlags set, TitlebarFlags flag) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// How the band's free space reacts: mode 0 senses nothing; other modes take
// double clicks and drags (mode 1 also looks at a drag start in a frame that
// has a single click). `start_drag`, when given, replaces the native move.
struct TitlebarDrag {
    std::uint8_t mode = 1;
    std::function<void()> start_drag;
};

// The bit of the band's result that a reported close click sets; the
// content's own byte leaves it clear.
inline constexpr std::uint8_t kTitlebarCloseClicked = 0x80;

// The caller's title-bar content, laid out from the row's left after the
// controls (use SameLine between items); its byte is the band's result.
using TitlebarContent = std::function<std::uint8_t()>;

inline constexpr float kTitlebarHeight = 44.0f;

// The band at the cursor across the available width, then the highlight
// along its top and the divider along its bottom. Returns the content's byte.
std::uint8_t show_window_titlebar(KitContext& context, const TitlebarColors& colors, const WindowControlLabels& labels,
                                  TitlebarFlags flags, const TitlebarDrag& drag, const TitlebarContent& content);

// The band's content in `region` (26 points high): the window controls when
// the flag is set and the caller's content, then the drag region under the
// whole row, which takes the pointer wherever the content does not.
std::uint8_t titlebar_drag_region(KitContext& context, const Rect& region, const WindowControlLabels& labels,
                                  TitlebarFlags flags, const TitlebarDrag& drag, bool maximized,
                                  const TitlebarContent& content);

enum class WindowControl : std::uint8_t { Close = 0, Minimize = 1, Maximize = 2 };

// The control's fill: its colour when the window is active, grey when not,
// each channel at 80 % (rounded) with alpha 204 while pressed.
Color window_control_fill(WindowControl control, bool active, bool pressed);

// Paints one control centred in `rect`: the filled circle and its outline,
// the hover ring, and the glyph while `visible` or the control is hovered or focused.
void paint_window_control_glyph(const ThemePalette& palette, bool maximized, bool active,
                                bool visible, WindowControl control, const Rect& rect, const KitResponse& response);

}  // namespace kavri
