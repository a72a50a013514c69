#pragma once
// One editor frame, the same in both modes: the decision to draw, the app's
// before_frame, the kit pass around its update, the conversion of ImGui's
// output, the CPU renderer into the editor's pixels and the next redraw
// deadline. The mode supplies the input and the pass's start and shows the
// pixels.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kavri/cursor_role.hpp"
#include "sorvint/plugin/state/editor_app.hpp"

namespace kavri {
class KitContext;
}
namespace raster {
class ImGuiFrameAdapter;
class RasterRenderer;
}  // namespace raster

namespace sorvint {

inline constexpr std::uint32_t kMaxEditorSide = 8192;
inline constexpr std::uint64_t kMaxEditorPixels = 16'777'216;

struct PixelSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Each side at least 1; a size over 8192 a side or 16,777,216 pixels is
// scaled down to fit, keeping its aspect.
PixelSize fit_editor_size(std::uint32_t width, std::uint32_t height) noexcept;

// A content scale in 0.5..4; a non-finite one counts as 1.
float clamp_editor_scale(float scale) noexcept;

// The lock under which every editor of the process uses its kit context:
// ImGui's current context is one global of the module.
std::mutex& editor_gui_mutex() noexcept;

// [editor-thread] The kit context, renderer and pixels of one open editor.
class EditorRuntime {
public:
    // Builds the kit context and its fonts at `scale` (under the GUI lock).
    // `swap_red_blue`: B, G, R, X pixels for a child window; R, G, B, A otherwise.
    EditorRuntime(std::shared_ptr<EditorHost> host, std::unique_ptr<EditorApp> app, bool swap_red_blue, PixelSize size,
                  float scale);
    ~EditorRuntime();
    EditorRuntime(const EditorRuntime&) = delete;
    EditorRuntime& operator=(const EditorRuntime&) = delete;

    // Whether a frame is due: input waiting, a passed redraw deadline (then
    // cleared), no frame drawn yet, a changed host value or the app asking.
    bool frame_due(bool has_input, bool host_changed);

    // Draws one frame into pixels(). `begin_pass` starts the kit's pass at
    // the given time (the mode's input, display size and scale). False when
    // the frame failed: it ended there, nothing is to be shown, the next one
    // draws again.
    bool draw(const std::function<void(kavri::KitContext&, double now)>& begin_pass);

    // Once, when the editor closes.
    void close();

    // The kit context, for values written outside the pass (under the GUI lock).
    kavri::KitContext& kit() { return *kit_; }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    std::vector<std::uint32_t>& pixels() { return pixels_; }
    // One value per 64 x 64 tile of pixels(), row by row: non-zero where a
    // frame drawn since the last call changed it; empty when unknown (before
    // the first call, after a resize).
    std::vector<std::uint8_t> take_changed_tiles();
    PixelSize size() const { return size_; }
    void set_size(PixelSize size) { size_ = fit_editor_size(size.width, size.height); }
    float scale() const { return scale_; }
    void set_scale(float scale);
    bool focused() const { return focused_; }
    void set_focused(bool focused) { focused_ = focused; }
    // Asks for a frame at the next chance.
    void redraw_now() { deadline_ = now(); }
    // The seconds until the redraw deadline (0 when passed); none without one.
    std::optional<double> seconds_to_deadline() const;
    // The pointer shape of the last drawn frame.
    kavri::CursorRole cursor() const { return cursor_; }
    // Seconds since the editor started.
    double now() const;

private:
    void build_fonts();
    void render(kavri::KitContext& kit);
    void note_changed_tiles();

    std::shared_ptr<EditorHost> host_;  // outlives app_
    std::unique_ptr<EditorApp> app_;
    std::unique_ptr<kavri::KitContext> kit_;
    std::unique_ptr<raster::ImGuiFrameAdapter> adapter_;
    std::unique_ptr<raster::RasterRenderer> renderer_;
    bool swap_red_blue_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::uint8_t> changed_tiles_;
    PixelSize size_;
    float scale_ = 1.0f;
    float font_scale_ = 0.0f;  // the scale the fonts were built at
    bool focused_ = true;
    bool drawn_once_ = false;
    bool closed_ = false;
    std::optional<double> deadline_;  // seconds since the start
    kavri::CursorRole cursor_ = kavri::CursorRole::Default;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace sorvint
