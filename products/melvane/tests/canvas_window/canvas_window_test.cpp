// The note canvas on the demo take in a real window: the project built
// through the engine as the acceptance run builds it, the canvas in the kit's
// SDL2/OpenGL window at 1440 × 900 in the dark appearance, the X pointer
// driven by xdotool (SDL turns it into the window's events) and the screen
// saved by ImageMagick's import. Runs under xvfb-run with a screen of the
// window's size.
//
// Sections: running programs and reading screenshots; the window and its
// frames; the pointer; the test.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/acceptance_smoke.hpp"
#include "build_paths.hpp"
#include "engine/service/engine_service.hpp"
#include "kavri/color.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"
#include "kavri/window/kit_window.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "platform/child_process.hpp"
#include "platform/folder.hpp"
#include "platform/piped_child.hpp"
#include "sync/cancel_token.hpp"
#include "app/state/clip/canvas_feed.hpp"

namespace app::views {
namespace {

namespace fs = std::filesystem;
using namespace kavri_pitch;

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// ---- Running programs and reading screenshots --------------------------------

// Runs `program` to its end; its exit code, or -1 when it did not start.
int run_program(const fs::path& program, const std::vector<std::string>& arguments) {
    auto child = platform::ChildProcess::start(program, arguments);
    if (!child) {
        ADD_FAILURE() << child.error().message();
        return -1;
    }
    const auto code = child->wait();
    return code ? *code : -1;
}

// Everything `program` writes to its standard output.
std::string program_output(const fs::path& program, const std::vector<std::string>& arguments) {
    auto pipe = platform::OutputPipe::create();
    if (!pipe) return {};
    auto child = platform::PipedChild::start(program, arguments, std::move(*pipe));
    if (!child) {
        ADD_FAILURE() << child.error().message();
        return {};
    }
    std::string out;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const auto read = child->read_available(buffer);
        if (!read) break;
        out.append(buffer.data(), read->bytes);
        if (read->ended) break;
        if (read->bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    child->kill_and_reap();
    return out;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// A saved screenshot: its size from the PNG header, its pixels through ImageMagick.
struct Screenshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgb;  // 8-bit R, G, B, rows top to bottom

    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }

    // Pixels of `region` (clamped to the image) for which `keep` holds.
    int count(const kavri::Rect& region, const std::function<bool(Rgb)>& keep) const {
        const int left = std::max(0, static_cast<int>(region.left));
        const int top = std::max(0, static_cast<int>(region.top));
        const int right = std::min(static_cast<int>(width), static_cast<int>(region.right));
        const int bottom = std::min(static_cast<int>(height), static_cast<int>(region.bottom));
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) n += keep(at(x, y)) ? 1 : 0;
        }
        return n;
    }
};

std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

Screenshot read_screenshot(const fs::path& png) {
    Screenshot shot;
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in || std::string_view(reinterpret_cast<char*>(header) + 12, 4) != "IHDR") return shot;
    shot.width = big_endian(header + 16);
    shot.height = big_endian(header + 20);
    shot.rgb = program_output(MELVANE_CONVERT, {png.string(), "-depth", "8", "rgb:-"});
    if (shot.rgb.size() != std::size_t{shot.width} * shot.height * 3) shot.rgb.clear();
    return shot;
}

// Within `tolerance` levels per channel of the opaque colour.
bool near(Rgb p, std::uint32_t rgb, int tolerance) {
    return std::abs(p.r - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
           std::abs(p.g - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(p.b - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

// ---- The window and its frames -------------------------------------------------

class CanvasWindow {
public:
    explicit CanvasWindow(const engine::ClipCorrection& correction) : feed_(canvas_feed_from_correction(correction)) {
        kavri::build_font_definitions(kit_, kavri::FontOptions{.glyph_ranges = {}, .cjk = false});
        kavri::WindowOptions options;
        options.title = "Note canvas";
        options.width = kWidth;
        options.height = kHeight;
        auto window = kavri::KitWindow::open(options, kit_);
        if (!window) {
            ADD_FAILURE() << window.error().message();
            return;
        }
        window_ = std::move(*window);
        palette_ = kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, kavri::AccentColor::Blue}, kit_);
    }

    bool is_open() const { return window_ != nullptr; }
    const CanvasFeed& feed() const { return feed_; }
    const CanvasViewport& viewport() const { return viewport_; }
    const kavri::ThemePalette& palette() const { return palette_; }
    const CanvasEventList& events() const { return events_; }

    // One frame, after at most 20 ms of waiting for input.
    void frame() {
        window_->collect_events(true);
        window_->draw_frame([this] { draw(); }, palette_.window);
    }

    // Frames until `done` holds, for at most `seconds`.
    bool frames_until(const std::function<bool()>& done, double seconds = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
        }
        return true;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // The pointer and the primary button as the kit fed them to the last frame.
    kavri::Point pointer() const {
        ImGui::SetCurrentContext(kit_.imgui());
        return {ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
    }
    bool button_down(int button) const {
        ImGui::SetCurrentContext(kit_.imgui());
        return ImGui::GetIO().MouseDown[button];
    }
    std::optional<NoteId> hovered() const { return hovered_; }

    // The body's layout in window points, as the body lays it out this frame.
    CanvasLayout body_layout() const {
        const CanvasSizes sizes = canvas_sizes(static_cast<float>(kWidth), static_cast<float>(kHeight), 220.0f);
        const float rows = std::clamp(viewport_.row_height, kMinRowHeight, kMaxRowHeight) * kPitchRows;
        const float top = kHeaderHeight - viewport_.offset;
        const kavri::Rect content{0.0f, top, sizes.content_width, top + std::max(sizes.body_height, rows)};
        return canvas_layout(content, visible_time_window(viewport_, feed_.duration), viewport_.row_height);
    }
    // The body as shown: below the ruler, above the horizontal strip.
    kavri::Rect body_rect() const {
        const CanvasSizes sizes = canvas_sizes(static_cast<float>(kWidth), static_cast<float>(kHeight), 220.0f);
        return {body_layout().notes_rect.left, kHeaderHeight, sizes.content_width, kHeaderHeight + sizes.body_height};
    }

    const NoteBlob* note(NoteId id) const {
        const auto it = std::ranges::find(feed_.notes, id, &NoteBlob::id);
        return it == feed_.notes.end() ? nullptr : &*it;
    }

private:
    // The canvas over the whole window; committed pitches and selections are
    // applied as the stage would apply them.
    void draw() {
        kavri::install_kit_theme(palette_, kit_);
        ImGui::SetNextWindowPos({0.0f, 0.0f});
        ImGui::SetNextWindowSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("canvas-window", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
        CanvasInput input = canvas_input_of(feed_);
        input.selection = &selection_;
        CanvasOutput output = show_note_canvas(input, kit_, viewport_);
        ImGui::End();
        ImGui::PopStyleVar(2);
        hovered_ = output.hovered_note;
        for (CanvasEvent& event : output.events) {
            apply(event);
            events_.push_back(std::move(event));
        }
        kit_.request_repaint_after(0.02);
    }

    void apply(const CanvasEvent& event) {
        if (const auto* select = std::get_if<SelectNotes>(&event)) {
            selection_ = NoteSelection(select->ids.begin(), select->ids.end());
        } else if (const auto* pitches = std::get_if<SetPitches>(&event); pitches && pitches->commit) {
            for (const NotePitch& p : pitches->pitches) {
                const auto it = std::ranges::find(feed_.notes, p.id, &NoteBlob::id);
                if (it != feed_.notes.end()) it->pitch = p.pitch;
            }
        }
    }

    kavri::KitContext kit_;
    std::unique_ptr<kavri::KitWindow> window_;
    kavri::ThemePalette palette_;
    CanvasFeed feed_;
    NoteSelection selection_;
    CanvasViewport viewport_ = new_canvas_viewport();
    CanvasEventList events_;
    std::optional<NoteId> hovered_;
};

// ---- The pointer ---------------------------------------------------------------

// The X server's pointer, moved and clicked by xdotool; each step returns once
// the window's frames have seen it.
class XPointer {
public:
    explicit XPointer(CanvasWindow& window) : window_(window) {}

    bool move(kavri::Point p) {
        if (run_program(MELVANE_XDOTOOL, {"mousemove", number(p.x), number(p.y)}) != 0) return false;
        return window_.frames_until([&] { return window_.pointer().x == p.x && window_.pointer().y == p.y; });
    }
    bool press(int button) { return set_button(button, true); }
    bool release(int button) { return set_button(button, false); }

private:
    static std::string number(float v) { return std::to_string(static_cast<int>(v)); }

    // X buttons 1 and 3 are the kit's primary and secondary.
    bool set_button(int button, bool down) {
        if (run_program(MELVANE_XDOTOOL, {down ? "mousedown" : "mouseup", std::to_string(button)}) != 0) return false;
        const int kit_button = button == 3 ? 1 : 0;
        return window_.frames_until([&] { return window_.button_down(kit_button) == down; });
    }

    CanvasWindow& window_;
};

bool save_screen(const fs::path& png) {
    return run_program(MELVANE_IMPORT, {"-window", "root", png.string()}) == 0 && fs::exists(png);
}

// The note to drag: the widest blob well inside the note area whose row two
// rows up still leaves room for the label above it.
const NoteBlob* note_to_drag(const CanvasWindow& window) {
    const CanvasLayout layout = window.body_layout();
    const kavri::Rect body = window.body_rect();
    const NoteBlob* best = nullptr;
    float best_width = 0.0f;
    for (const NoteBlob& note : window.feed().notes) {
        const float left = x_at_time(layout, note.start);
        const float right = x_at_time(layout, note.end);
        const float y = row_centre_y(layout, note.pitch);
        const bool inside = left > body.left + 40.0f && right < body.right - 40.0f && std::isfinite(note.pitch) &&
                            y - 2.0f * layout.row_height > body.top + 90.0f && y < body.bottom - 40.0f;
        if (inside && right - left > best_width) {
            best = &note;
            best_width = right - left;
        }
    }
    return best;
}

kavri::Point note_centre(const CanvasWindow& window, const NoteBlob& note) {
    const CanvasLayout layout = window.body_layout();
    const float x = (x_at_time(layout, note.start) + x_at_time(layout, note.end)) / 2.0f;
    return {std::round(x), std::round(row_centre_y(layout, note.pitch))};
}

// ---- The test ------------------------------------------------------------------

TEST(CanvasWindow, DemoTakeNoteMoveAndContextMenu) {
    const fs::path work = build_paths::kWorkDir;
    const fs::path shots = build_paths::kScreenshotDir;
    ASSERT_TRUE(platform::create_folders(work).has_value());
    ASSERT_TRUE(platform::create_folders(shots).has_value());
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    auto engine = engine::create_engine(engine::default_engine_config());
    ASSERT_TRUE(engine.has_value()) << engine.error().message();
    auto project = build_acceptance_project(**engine, work, token);
    ASSERT_TRUE(project.has_value()) << project.error().message();

    CanvasWindow window(project->correction);
    ASSERT_TRUE(window.is_open());
    // The automatic fit takes a frame to place the rows, the scroll one more.
    ASSERT_TRUE(window.frames_until([&] { return window.viewport().initial_scrolled; }));
    window.frames(5);

    // A dozen or more notes, every blob inside the note area.
    ASSERT_GE(window.feed().notes.size(), 12u);
    const CanvasLayout layout = window.body_layout();
    const kavri::Rect body = window.body_rect();
    for (const NoteBlob& note : window.feed().notes) {
        SCOPED_TRACE(note.id);
        const float y = row_centre_y(layout, note.pitch);
        EXPECT_GE(x_at_time(layout, note.start), body.left);
        EXPECT_LE(x_at_time(layout, note.end), body.right);
        EXPECT_GT(y - layout.row_height / 2.0f, body.top);
        EXPECT_LT(y + layout.row_height / 2.0f, body.bottom);
    }

    const NoteBlob* dragged = note_to_drag(window);
    ASSERT_NE(dragged, nullptr);
    const NoteId id = dragged->id;
    const float start_pitch = dragged->pitch;
    const kavri::Point from = note_centre(window, *dragged);
    const float rise = std::round(2.0f * layout.row_height);
    const kavri::Point to{from.x, from.y - rise};

    XPointer pointer(window);
    ASSERT_TRUE(pointer.move(from));
    window.frames(3);
    EXPECT_EQ(window.hovered(), std::optional<NoteId>(id));

    // Two rows up in steps of 4 points (each step under a fifth of a row), held.
    ASSERT_TRUE(pointer.press(1));
    for (float y = from.y - 4.0f; y > to.y; y -= 4.0f) ASSERT_TRUE(pointer.move({from.x, y}));
    ASSERT_TRUE(pointer.move(to));
    window.frames(2);  // held still: the note stays where the pointer has it
    const auto* move = std::get_if<NoteMoveDrag>(&window.viewport().drag);
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->snap);  // the label's mode reads "FREE"
    EXPECT_FALSE(move->fine);
    EXPECT_NEAR(move->delta, rise / layout.row_height, 1e-3f);
    const fs::path mid_drag = shots / "note-canvas-demo.png";
    ASSERT_TRUE(save_screen(mid_drag));
    const std::size_t before_release = window.events().size();
    ASSERT_TRUE(pointer.release(1));
    ASSERT_TRUE(window.frames_until([&] { return std::holds_alternative<std::monostate>(window.viewport().drag); }));
    window.frames(2);

    // The secondary click on the moved note opens its menu.
    const kavri::Point menu_at = note_centre(window, *window.note(id));
    ASSERT_TRUE(pointer.move(menu_at));
    ASSERT_TRUE(pointer.press(3));
    ASSERT_TRUE(pointer.release(3));
    ASSERT_TRUE(window.frames_until([&] { return window.viewport().context_target.open; }));
    EXPECT_EQ(window.viewport().context_target.note, id);
    window.frames(20);  // the popup's entrance
    const fs::path menu = shots / "note-canvas-demo-menu.png";
    ASSERT_TRUE(save_screen(menu));

    // Previews while dragging, one committed move of the grabbed note, and an
    // audition each time its rounded pitch crossed into the next semitone.
    const CanvasEventList& events = window.events();
    int previews = 0;
    int commits = 0;
    float committed = start_pitch;
    std::vector<float> auditions;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (const auto* set = std::get_if<SetPitches>(&events[i])) {
            ASSERT_EQ(set->pitches.size(), 1u);
            EXPECT_EQ(set->pitches.front().id, id);
            if (set->commit) {
                ++commits;
                committed = set->pitches.front().pitch;
            } else {
                ++previews;
            }
        } else if (const auto* audition = std::get_if<AuditionPitch>(&events[i]); audition && i < before_release) {
            auditions.push_back(audition->pitch);
        }
    }
    EXPECT_GT(previews, 0);
    EXPECT_EQ(commits, 1);
    EXPECT_NEAR(committed - start_pitch, rise / layout.row_height, 1e-3f);
    const int crossed = static_cast<int>(std::lround(committed) - std::lround(start_pitch));
    EXPECT_GE(crossed, 1);
    ASSERT_EQ(static_cast<int>(auditions.size()), crossed);
    for (int k = 0; k < crossed; ++k) {
        EXPECT_EQ(std::lround(auditions[static_cast<std::size_t>(k)]), std::lround(start_pitch) + k + 1);
    }

    // Both screens at the window's size.
    const Screenshot shot = read_screenshot(mid_drag);
    const Screenshot menu_shot = read_screenshot(menu);
    EXPECT_EQ(shot.width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(shot.height, static_cast<std::uint32_t>(kHeight));
    EXPECT_EQ(menu_shot.width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(menu_shot.height, static_cast<std::uint32_t>(kHeight));
    ASSERT_FALSE(shot.rgb.empty());

    // The blobs: warm pixels of the ramp from 0xBC926E to 0xEA524A at partial
    // opacity over the dark rows, red well above blue.
    EXPECT_GT(shot.count(body, [](Rgb p) { return p.r > 90 && p.r > p.b + 30 && p.r >= p.g; }), 2000);
    // The grid under them: the dark in-scale row fills 0x181B22 and 0x14161D
    // (the background 0x111318 lies under the rows, which cover every pitch
    // of the note area) make up most of it.
    const int area = static_cast<int>(body.width() * body.height());
    EXPECT_GT(shot.count(body, [](Rgb p) { return near(p, 0x181B22, 2) || near(p, 0x14161D, 2); }), area / 2);
    // The corrected contour, a warm white (255, 246, 236) over the rows and
    // blobs; the texts are the cool 0xF4F5FA.
    EXPECT_GT(shot.count(body, [](Rgb p) { return p.r > 215 && p.g > 195 && p.r >= p.g && p.r - p.b >= 8; }), 600);
    // The label box above the pointer: its accent outline lies between 16 and
    // 60 points above the pointer, and none of it below.
    const kavri::Color accent = kavri::unmultiplied(window.palette().accent);
    const std::uint32_t outline = (std::uint32_t{accent.r} << 16) | (std::uint32_t{accent.g} << 8) | accent.b;
    const auto is_outline = [outline](Rgb p) { return near(p, outline, 40); };
    EXPECT_GT(shot.count({to.x - 120.0f, to.y - 60.0f, to.x + 120.0f, to.y - 16.0f}, is_outline), 40);
    EXPECT_EQ(shot.count({to.x - 120.0f, to.y + 16.0f, to.x + 120.0f, to.y + 60.0f}, is_outline), 0);
}

}  // namespace
}  // namespace app::views
