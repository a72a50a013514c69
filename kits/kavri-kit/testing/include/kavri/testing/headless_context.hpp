#pragma once
// A kit context without a window: fixed display size and frame step, the
// Latin font atlas built once per test binary, a frame driver that feeds
// synthetic events through the same event list as the window shell, and
// readers of what a frame produced.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/input_event.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri::testing {

struct DrawnVertex {
    Point position;
    Color color;  // premultiplied, as the kit counts it
};

// Every triangle of a frame, over all draw lists, in drawing order.
struct DrawnMesh {
    std::vector<DrawnVertex> vertices;
    std::vector<std::uint32_t> indices;

    // Vertices lying inside `rect` (edges included).
    std::vector<DrawnVertex> vertices_in(const Rect& rect) const;
};

class HeadlessContext {
public:
    // Display size in points; each frame advances the clock by `frame_seconds`.
    explicit HeadlessContext(float width = 800.0f, float height = 600.0f, double frame_seconds = 1.0 / 60.0);
    // The same with fonts of its own that also carry the CJK glyphs of
    // `cjk_texts`, as a window builds them (slower: the atlas is baked anew).
    HeadlessContext(float width, float height, std::vector<std::string> cjk_texts);
    ~HeadlessContext();

    KitContext& kit() { return kit_; }
    // The display size of the next passes, in points.
    void resize(float width, float height) {
        width_ = width;
        height_ = height;
    }

    // Runs one pass: pushes `events`, then calls `draw` inside a full-display
    // window without background or decoration.
    void frame(const std::vector<InputEvent>& events, const std::function<void()>& draw);
    void frame(const std::function<void()>& draw) { frame({}, draw); }
    // The same at `now` seconds of the frame clock (later frames step on from there).
    void frame_at(double now, const std::vector<InputEvent>& events, const std::function<void()>& draw);
    void frame_at(double now, const std::function<void()>& draw) { frame_at(now, {}, draw); }

    // What the last pass drew.
    DrawnMesh drawn() const { return last_mesh_; }

    // Passes for which will_discard() answers true.
    void discard_passes(std::set<std::uint64_t> passes);

    double now() const { return now_; }

private:
    struct OwnFonts;
    HeadlessContext(std::unique_ptr<OwnFonts> fonts, float width, float height, double frame_seconds);

    std::unique_ptr<OwnFonts> own_fonts_;  // declared before kit_, which holds its atlas
    KitContext kit_;
    float width_;
    float height_;
    double frame_seconds_;
    double now_ = 0.0;
    DrawnMesh last_mesh_;
};

// The painter of the headless window in the running frame.
Painter frame_painter();

// One palette of the kit's appearances and accents, named for traces.
struct NamedPalette {
    std::string name;  // "light, accent 0"
    ThemePalette palette;
};
// The light and dark palettes with each of the four accents, as the theme
// builds them in `kit`.
std::vector<NamedPalette> every_palette(KitContext& kit);

}  // namespace kavri::testing
