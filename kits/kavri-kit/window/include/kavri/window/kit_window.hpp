#pragma once
// A desktop window that runs a kit context: SDL2, an OpenGL 3.3 core context
// and ImGui's backends. Input is recorded into the kit's event list before
// ImGui sees the frame; the loop sleeps until input arrives or the earliest
// repaint request is due, so an idle window does not redraw, and a frame
// draws again only where it changed.
//
// [UI thread] unless a member says otherwise.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/window/window_error.hpp"

namespace kavri {

struct WindowOptions {
    std::string title;
    int x = 0;  // screen position of the top-left corner, in pixels
    int y = 0;
    int width = 1280;
    int height = 800;
    // Without the system frame: the kit's window edges do the resizing.
    bool borderless = false;
    // The smallest inner size the window manager allows, in pixels; 0: no limit.
    int min_width = 0;
    int min_height = 0;
    // The X11 class (and Wayland application id); empty: the program's name.
    std::string app_id;
    // A PNG image for the window icon; none when empty or it does not decode.
    std::span<const std::uint8_t> icon_png;
    // Close requests are recorded for the application (is_close_requested)
    // instead of closing at once: the window then closes after a pass that
    // leaves the request pending (close_requested answers true).
    bool intercept_close = false;
};

// A texture the window uploaded (ImGui's texture id for it).
using TextureHandle = void*;

class KitWindow {
public:
    // Opens the window for `kit`, which must outlive it, and makes the kit's
    // ImGui context current. The kit learns the desktop's light/dark theme.
    [[nodiscard]] static std::expected<std::unique_ptr<KitWindow>, WindowError> open(const WindowOptions& options,
                                                                                     KitContext& kit);
    ~KitWindow();
    KitWindow(const KitWindow&) = delete;
    KitWindow& operator=(const KitWindow&) = delete;

    // Collects the window system's events into the kit's list. With `wait`,
    // first sleeps until an event arrives or the kit's repaint deadline
    // passes (no deadline: until an event). False once the window was closed.
    bool collect_events(bool wait);

    // Runs one pass of the kit around `draw` and shows it on a background of
    // `clear`. Only the parts the pass draws differently from the last one
    // are drawn again (into a kept copy of the frame, then copied onto the
    // window); a pass that changes nothing presents nothing, unless the
    // window lost its pixels (exposed, resized).
    void draw_frame(const std::function<void()>& draw, Color clear);
    // Frames shown on the window since it opened.
    std::uint64_t frames_presented() const;

    // With intercept_close: whether the last pass left a close request
    // pending, so that the window is to close now.
    bool close_requested() const;

    // [any-thread] Wakes a sleeping collect_events.
    void wake();

    // Uploads straight-alpha RGBA pixels (width × height × 4 bytes) with linear
    // filtering, clamped edges and no mipmaps; null when the sizes do not
    // match or the upload fails. Replacing keeps the handle. The window
    // installs these, its maximise, restore and native move into the kit as
    // its window hooks while it is open.
    TextureHandle upload_texture(std::span<const std::uint8_t> rgba, int width, int height);
    bool replace_texture(TextureHandle texture, std::span<const std::uint8_t> rgba, int width, int height);
    void release_texture(TextureHandle texture);

private:
    struct Impl;
    explicit KitWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavri
