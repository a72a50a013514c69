/*
 * Turns the editor app's interface into a pixel buffer: frame_due decides whether a frame is
 * wanted, draw runs one ImGui pass, converts its output and rasterises the changes. Construction,
 * drawing and destruction hold one process-wide mutex, because ImGui keeps its current context in
 * shared state. A repaint deadline left by one draw feeds the next due check. Changed tiles pile
 * up across frames until take_changed_tiles collects them.
 */
#include "sorvint/shell/editor/editor_frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/raster_renderer.hpp"
#include "sorvint/shell/editor/editor_fonts.hpp"

namespace sorvint {

namespace {

constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 4.0f;

// GetIO reads the current context, so the kit's context is made current for the lookup and the
// earlier one put back.
ImFontAtlas* atlas_of(kavri::KitContext& kit) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui::SetCurrentContext(previous);
    return atlas;
}

void ignore_recovery(void*, const char*, ...) {}

// Closes a pass that a failure left open: the windows ImGui still holds and
// the kit's frame.
void recover_pass(kavri::KitContext& kit) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(kit.imgui());
    ImGui::ErrorCheckEndFrameRecover(ignore_recovery, nullptr);
    ImGui::SetCurrentContext(previous);
    kit.end_frame();
}

}  // namespace

PixelSize fit_editor_size(std::uint32_t width, std::uint32_t height) noexcept {
    // A zero side counts as 1, which keeps the divisions below defined.
    double w = std::max<std::uint32_t>(width, 1);
    double h = std::max<std::uint32_t>(height, 1);
    double factor = std::min({1.0, kMaxEditorSide / w, kMaxEditorSide / h});
    // Area shrinks with the square of the factor, hence the root: an area four times the limit
    // gives 0.5, halving both sides.
    factor = std::min(factor, std::sqrt(static_cast<double>(kMaxEditorPixels) / (w * h)));
    auto side = [&](double v) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::floor(v * factor)), 1, kMaxEditorSide);
    };
    PixelSize size{side(w), side(h)};
    // Rounding may leave the area one row above the limit.
    while (std::uint64_t{size.width} * size.height > kMaxEditorPixels) {
        // Trimming the longer side keeps a side of 1 from dropping to 0.
        if (size.width >= size.height)
            --size.width;
        else
            --size.height;
    }
    return size;
}

float clamp_editor_scale(float scale) noexcept {
    // std::clamp would let NaN through, so non-finite scales become 1; finite ones are limited, as
    // in 8 to 4 or 0.1 to 0.5.
    if (!std::isfinite(scale)) return 1.0f;
    return std::clamp(scale, kMinScale, kMaxScale);
}

std::mutex& editor_gui_mutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

EditorRuntime::EditorRuntime(std::shared_ptr<EditorHost> host, std::unique_ptr<EditorApp> app, bool swap_red_blue,
                             PixelSize size, float scale)
    : host_(std::move(host)),
      app_(std::move(app)),
      swap_red_blue_(swap_red_blue),
      size_(fit_editor_size(size.width, size.height)),
      scale_(clamp_editor_scale(scale)) {
    std::lock_guard lock(editor_gui_mutex());
    kit_ = std::make_unique<kavri::KitContext>();
    build_fonts();
    // The adapter is built on the kit's font atlas, so the kit and its fonts have to exist first.
    adapter_ = std::make_unique<raster::ImGuiFrameAdapter>(atlas_of(*kit_));
    renderer_ = std::make_unique<raster::RasterRenderer>(raster::new_renderer(swap_red_blue_));
    pixels_.assign(std::size_t{size_.width} * size_.height, 0);
}

EditorRuntime::~EditorRuntime() {
    std::lock_guard lock(editor_gui_mutex());
    // Reverse order of construction: the adapter goes before the kit whose atlas it was given.
    adapter_.reset();
    kit_.reset();
}

void EditorRuntime::build_fonts() {
    kavri::build_font_definitions(*kit_, editor_font_options(scale_));
    font_scale_ = scale_;
}

// Records the scale alone; the next draw sees that it differs from font_scale_ and rebuilds the
// fonts.
void EditorRuntime::set_scale(float scale) { scale_ = clamp_editor_scale(scale); }

double EditorRuntime::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::optional<double> EditorRuntime::seconds_to_deadline() const {
    if (!deadline_) return std::nullopt;
    // An overdue deadline reads as 0 rather than a negative wait; no value means that no repaint
    // is scheduled.
    return std::max(0.0, *deadline_ - now());
}

bool EditorRuntime::frame_due(bool has_input, bool host_changed) {
    bool due = has_input || !drawn_once_ || host_changed;
    if (deadline_ && *deadline_ <= now()) {
        // A passed deadline is used up by this check, so a caller that gets true has to draw or
        // that repaint is lost.
        deadline_.reset();
        due = true;
    }
    if (due) return true;
    try {
        // The app is asked only when nothing else calls for a frame, and a throw counts as no.
        return app_->needs_redraw();
    } catch (...) {
        return false;
    }
}

bool EditorRuntime::draw(const std::function<void(kavri::KitContext&, double now)>& begin_pass) {
    std::lock_guard lock(editor_gui_mutex());
    bool pass_open = false;
    bool converted = false;
    try {
        app_->before_frame(*kit_);
        drawn_once_ = true;
        if (font_scale_ != scale_) {
            build_fonts();  // between passes: the atlas never changes inside one
        }
        if (kit_->window_focused() != focused_) kit_->events().push(kavri::FocusEvent{focused_});
        // begin_pass has to open the kit's frame and leave its context current, since the ImGui
        // calls below go to the current context. pass_open is set after it returns, so a pass that
        // failed to begin is not closed by recovery.
        begin_pass(*kit_, now());
        pass_open = true;
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos({0.0f, 0.0f});
        ImGui::SetNextWindowSize(io.DisplaySize);
        // The editor's window covers the display edge to edge.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin("sorvint-editor", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        // Begin has already read the three pushed styles; popping them here keeps them off the
        // windows the app opens in update.
        ImGui::PopStyleVar(3);
        app_->update(*kit_);
        ImGui::End();
        cursor_ = kit_->cursor_role();
        kit_->end_frame();
        pass_open = false;

        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(kit_->imgui());
        raster::ImGuiFrame frame = adapter_->convert(*ImGui::GetDrawData(), kit_->atlas_generation());
        ImGui::SetCurrentContext(previous);
        // From here a failure means that the adapter has handed over texture changes the renderer
        // may not have taken.
        converted = true;
        pixels_.resize(std::size_t{size_.width} * size_.height, 0);
        // pixels_ holds the renderer's last frame: only what changed is copied.
        renderer_->render_changes(raster::surface_view(pixels_, size_.width, size_.height), frame.primitives,
                                  frame.delta, frame.pixels_per_point);
        note_changed_tiles();
        const std::optional<double> wanted = kit_->repaint_deadline();
        // A non-finite deadline is stored as none, since it names no moment to wait for.
        deadline_ = wanted && std::isfinite(*wanted) ? wanted : std::nullopt;
        return true;
    } catch (...) {
        if (pass_open) recover_pass(*kit_);
        deadline_ = now();  // the next tick draws again
        if (converted) {
            // The frame's texture changes never reached the renderer: start
            // both afresh so that the next frame sends every texture again.
            adapter_ = std::make_unique<raster::ImGuiFrameAdapter>(atlas_of(*kit_));
            renderer_ = std::make_unique<raster::RasterRenderer>(raster::new_renderer(swap_red_blue_));
        }
        return false;
    }
}

void EditorRuntime::note_changed_tiles() {
    const std::span<const raster::TileFlags> flags = renderer_->tile_flags();
    // A different tile count makes the old marks meaningless. The list is emptied, and
    // take_changed_tiles then returns it empty and sizes a new one.
    if (changed_tiles_.size() != flags.size()) {
        changed_tiles_.clear();
        return;
    }
    if (!renderer_->composited()) return;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // Marks are set but not cleared here, so tiles from a frame that was not collected stay
        // marked. After a resize the whole list is marked.
        if (renderer_->resized() || raster::has_flags(flags[i], raster::TileFlags::dirty)) changed_tiles_[i] = 1;
    }
}

std::vector<std::uint8_t> EditorRuntime::take_changed_tiles() {
    std::vector<std::uint8_t> taken = std::move(changed_tiles_);
    changed_tiles_.assign(renderer_->tile_flags().size(), 0);
    return taken;
}

void EditorRuntime::close() {
    if (closed_) return;
    // Set before the callback, so a second close does nothing even if on_close threw.
    closed_ = true;
    app_->on_close();
}

}  // namespace sorvint
