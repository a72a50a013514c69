// The canvas, the lanes and the inspector side by side over an editing
// session of the demo take, through the real frame update and handler,
// drawn by the CPU raster renderer into PNG images under
// <build>/screenshots: before a click on a note, after it, and after the
// note is moved up a semitone.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <vector>

#include "actions/handler_fixtures.hpp"
#include "app/window/frame_pass.hpp"
#include "app/views/workspace/canvas_host.hpp"
#include "app/views/workspace/inspector.hpp"
#include "app/views/workspace/lanes.hpp"
#include "build_paths.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/png_file.hpp"

namespace app::views {
namespace {

namespace fs = std::filesystem;
using kavri::ButtonEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

constexpr std::uint32_t kWidth = 1440;
constexpr std::uint32_t kHeight = 900;
constexpr int kChannelTolerance = 2;  // levels
// The panes: the canvas over the lanes on the left, the inspector on the right.
constexpr kavri::Rect kCanvasPane{0.0f, 0.0f, 1072.0f, 720.0f};
// The panes leave strips of 8 pixels between them, from 720 to 728 below the canvas and from 1072
// to 1080 beside the inspector.
constexpr kavri::Rect kLanePane{0.0f, 728.0f, 1072.0f, 892.0f};
constexpr kavri::Rect kInspectorPane{1080.0f, 0.0f, 1440.0f, 900.0f};

// Pixels of `region` with a channel more than the tolerance apart.
int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const kavri::Rect& region) {
    int n = 0;
    for (auto y = static_cast<std::uint32_t>(region.top); y < static_cast<std::uint32_t>(region.bottom); ++y) {
        for (auto x = static_cast<std::uint32_t>(region.left); x < static_cast<std::uint32_t>(region.right); ++x) {
            // Both images are stored row by row with kWidth pixels to a row, so they must have the
            // full size of the surface.
            const std::uint32_t pa = a[y * kWidth + x];
            const std::uint32_t pb = b[y * kWidth + x];
            for (int shift = 0; shift < 32; shift += 8) {
                if (std::abs(static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF)) >
                    kChannelTolerance) {
                    // Leaving the channel loop here counts a pixel once, however many of its
                    // channels differ.
                    ++n;
                    break;
                }
            }
        }
    }
    return n;
}

// Gives the contents a child window of exactly this rectangle, so that positions and remaining
// room read inside `contents` belong to the pane.
void pane(const char* id, const kavri::Rect& r, const std::function<void()>& contents) {
    ImGui::SetCursorScreenPos({r.left, r.top});
    ImGui::BeginChild(id, {r.width(), r.height()});
    contents();
    ImGui::EndChild();
}

// Replaces the session's views with three fixed panes and adds a raster step to the frame update.
// The canvas pane notes where it was drawn, and body_layout() uses that to work out where a note
// lies on the screen, so at least one pass must have drawn the canvas before it is called.
class PanelsImage : public app::testing::HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        state_->views = [this](kavri::KitContext& ui, const ViewContext& view, ViewState& s) {
            AppActionList actions;
            // Paints the whole surface first, so the strips between the panes have the theme's
            // window colour too.
            kavri::testing::frame_painter().fill_rect({0, 0, kWidth, kHeight}, {},
                                                      kavri::resolve_context_theme(ui).window);
            // The panes below read the clip view, so until there is one the frame holds the
            // background alone.
            if (!view.clip_view) return actions;
            pane("canvas", kCanvasPane, [&] {
                // Read inside the child window, where the cursor is at the start of the pane's
                // content. Both values are refreshed by each pass that draws the canvas.
                canvas_origin_ = {ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
                canvas_room_ = ImGui::GetContentRegionAvail();
                show_note_canvas_panel(ui, view.clip_view->canvas, view, s, actions);
            });
            pane("lanes", kLanePane, [&] { show_lane_panel(ui, view.clip_view->canvas, view, s, actions); });
            pane("inspector", kInspectorPane, [&] { show_inspector_panel(ui, view, s, actions); });
            return actions;
        };
        // GetIO() works on the current context, so the kit's own context has to be selected before
        // its font atlas is handed to the adapter.
        ImGui::SetCurrentContext(ui_.kit().imgui());
        adapter_.emplace(ImGui::GetIO().Fonts);
    }

    // Runs one frame update and then renders its draw data into `pixels_`. Every pass is rendered,
    // not just the ones saved as images, so the renderer receives each frame's delta in order.
    void pass(const std::vector<kavri::InputEvent>& events = {}) {
        ui_.frame(events, [&] { update_frame(*state_, ui_.kit(), now_); });
        // GetDrawData() also reads the current context. The previous one is put back as soon as
        // the conversion is done.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(ui_.kit().imgui());
        const raster::ImGuiFrame frame = adapter_->convert(*ImGui::GetDrawData(), ui_.kit().atlas_generation());
        ImGui::SetCurrentContext(previous);
        renderer_.render_frame(raster::surface_view(pixels_, kWidth, kHeight), frame.primitives, frame.delta,
                               frame.pixels_per_point);
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) pass();
    }
    // Returns a copy of the pixels, because later passes draw into the same buffer and the tests
    // compare images from different moments.
    std::vector<std::uint32_t> shot(const std::string& name) {
        const fs::path folder = build_paths::kScreenshotDir;
        fs::create_directories(folder);
        EXPECT_TRUE(raster::testing::write_rgba_png(folder / (name + ".png"), pixels_, kWidth, kHeight));
        return pixels_;
    }

    // The body layout the canvas drew with in the last pass.
    kavri_pitch::CanvasLayout body_layout() const {
        using namespace kavri_pitch;
        const CanvasViewport& v = state_->ui.canvas_viewport;
        const CanvasSizes sizes = canvas_sizes(canvas_room_.x, canvas_room_.y, 220.0f);
        const float rows = std::clamp(v.row_height, kMinRowHeight, kMaxRowHeight) * kPitchRows;
        // The content starts below the header and moves up by the scroll offset, so rows scrolled
        // out of view lie above the pane.
        const float top = canvas_origin_.y + kHeaderHeight - v.offset;
        const kavri::Rect content{canvas_origin_.x, top, canvas_origin_.x + sizes.content_width,
                                  top + std::max(sizes.body_height, rows)};
        return canvas_layout(content, visible_time_window(v, state_->clip_correction->duration_seconds),
                             v.row_height);
    }

    raster::RasterRenderer renderer_{false, nullptr};
    std::optional<raster::ImGuiFrameAdapter> adapter_;
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(std::size_t{kWidth} * kHeight, 0);
    kavri::Point canvas_origin_;
    ImVec2 canvas_room_;
};

TEST_F(PanelsImage, AClickedNoteFillsTheInspectorAndAMovedNoteRedrawsItsRows) {
    ui_.frame([] {});  // the context's first frame sets up its display
    passes(6);  // the canvas fits the take, the scroll follows
    const std::vector<std::uint32_t> before = shot("workspace-panels-before");

    const std::size_t index = notes().size() / 2;
    // A copy, so that the old pitch is still at hand after the edit has changed the session's
    // notes.
    const engine::NoteView note = notes()[index];
    // Used for the click and again for the rows compared at the end, which relies on the viewport
    // staying the same in between.
    const kavri_pitch::CanvasLayout layout = body_layout();
    const float x = kavri_pitch::x_at_time(layout, (note.start_seconds + note.end_seconds) * 0.5);
    const float y = kavri_pitch::row_centre_y(layout, note.target_pitch);
    // Move, press and release go in separate passes, so each is handled by a frame of its own.
    pass({PointerMoved{x, y}});
    pass({ButtonEvent{PointerButton::Primary, true, x, y}});
    pass({ButtonEvent{PointerButton::Primary, false, x, y}});
    // Takes the pointer down into the lane pane, so the picture does not show the note as hovered.
    pass({PointerMoved{x, 880.0f}});
    passes(4);
    EXPECT_EQ(state_->ui.note_selection, (std::set<NoteId>{note.id}));
    const std::vector<std::uint32_t> clicked = shot("workspace-panels-note-selected");
    // The one-note section replaces the hint: a large share of the pane changes.
    EXPECT_GT(differing(before, clicked, kInspectorPane), 4000);

    // What the Up shortcut queues: the selection a semitone up, committed.
    apply(action::Canvas{kavri_pitch::SetPitches{{{note.id, note.target_pitch + 1.0f}}, true}});
    // Applying the action changes only the session; the pixels follow with the next passes.
    passes(4);
    const std::vector<std::uint32_t> moved = shot("workspace-panels-note-moved");
    EXPECT_NEAR(notes()[index].target_pitch, note.target_pitch + 1.0f, 1e-3f);
    // Covers the old row and the new one above it. With a row height of 20 and the old centre at y
    // = 300, the new centre is 280 and the region runs from 260 to 310.
    const kavri::Rect rows{kavri_pitch::x_at_time(layout, note.start_seconds),
                           kavri_pitch::row_centre_y(layout, note.target_pitch + 1.0f) - layout.row_height,
                           kavri_pitch::x_at_time(layout, note.end_seconds),
                           kavri_pitch::row_centre_y(layout, note.target_pitch) + layout.row_height * 0.5f};
    EXPECT_GT(differing(clicked, moved, rows), 100);
}

}  // namespace
}  // namespace app::views
