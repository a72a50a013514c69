// The road's steps. Each reads the running state (never fixed coordinates)
// and saves its screenshot; the screenshots' sizes and differences are
// checked again by the test script with ImageMagick.

#include "road.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "app/state/frame_update.hpp"
#include "kavri/hosted/window_titlebar.hpp"
#include "preview_pitch.hpp"
#include "synthetic_input.hpp"

namespace app::road {

namespace {

constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 900;
// A blank frame has a grey deviation of 0; the title band and its text on the
// dark background alone give about 0.015.
constexpr double kNotBlankDeviation = 0.005;
// A whole tone; the vibrato and the preview's correction move a median by
// well under 1 %.
const double kToneRatio = std::pow(2.0, 2.0 / 12.0);
constexpr double kToneTolerance = 0.01;

// The rectangle a kit widget reported to accessibility in the last frame.
std::optional<kavri::Rect> reported_rect(const kavri::KitContext& kit, kavri::AccessRole role, std::string_view label) {
    for (const kavri::AccessNode& node : kit.access_nodes()) {
        if (node.role == role && node.label == label) return node.rect;
    }
    return std::nullopt;
}

// A primary click at the centre of `rect`: the move, the press and the
// release each at a frame boundary of their own.
std::vector<std::function<void()>> click(const kavri::Rect& rect) {
    const float x = (rect.left + rect.right) * 0.5f;
    const float y = (rect.top + rect.bottom) * 0.5f;
    return {[=] { push_pointer_move(x, y); }, [=] { push_button(true, x, y); }, [=] { push_button(false, x, y); }};
}

std::string notice_text(const AppState& s) { return s.notice.notice ? s.notice.notice->text : ""; }
std::string project_name(const AppState& s) { return read_session_status(s.session).project->name; }
std::size_t note_count(const AppState& s) { return s.clip_correction ? s.clip_correction->notes.size() : 0; }
bool idle(const AppState& s) { return s.progress_phase == kIdlePhase; }

void check_window_frame(Road& road, const FrameImage& image) {
    road.check(image.width == kWindowWidth && image.height == kWindowHeight,
               fmt::format("the frame is {} x {}", image.width, image.height));
    const double deviation = grey_deviation(image, whole(image));
    road.check(deviation > kNotBlankDeviation, fmt::format("the frame looks blank (deviation {:.4f})", deviation));
}

// The preview of the open session rendered as the render job renders it:
// the second note over the first is a whole tone, as the take was sung.
void check_note_interval(Road& road) {
    AppState& s = road.state();
    if (!road.check(note_count(s) >= 2, "fewer than two notes")) return;
    auto preview = render_preview(*s.engine, read_session_status(s.session));
    if (!road.check(preview.has_value(), preview ? "" : preview.error())) return;
    const auto& notes = s.clip_correction->notes;
    const auto first = median_pitch_hz(*preview, notes[0].start_seconds, notes[0].end_seconds);
    const auto second = median_pitch_hz(*preview, notes[1].start_seconds, notes[1].end_seconds);
    if (!road.check(first && second, "no pitch in the first two notes' ranges")) return;
    const double ratio = *second / *first;
    road.note(fmt::format("preview pitch: {:.2f} Hz then {:.2f} Hz (ratio {:.4f})", *first, *second, ratio));
    road.check(std::abs(ratio / kToneRatio - 1.0) <= kToneTolerance,
               fmt::format("the notes are {:.4f} apart, not a whole tone", ratio));
}

}  // namespace

std::vector<Step> road_steps() {
    std::vector<Step> steps;

    steps.push_back(Step{
        .name = "the demo session plays",
        .timeout_seconds = 60.0,
        .begin = {},
        .reached = [](Road& road) {
            const AppState& s = road.state();
            return idle(s) && note_count(s) > 0 && is_audio_loaded(s.audio);
        },
        .finish = [](Road& road) {
            check_window_frame(road, road.screenshot("01-demo.png"));
        },
    });

    steps.push_back(Step{
        .name = "a dropped take is analysed",
        .timeout_seconds = 60.0,
        .begin = [](Road& road) { push_file_drop(road.fixture().take); },
        .reached = [](Road& road) {
            AppState& s = road.state();
            const bool busy = !idle(s) && s.progress_fraction > 0.0f && s.progress_fraction < 1.0f;
            if (busy && road.kept("02-progress.png") == nullptr) {
                road.note(fmt::format("progress phase {} at {:.3f}", s.progress_phase, s.progress_fraction));
                check_window_frame(road, road.screenshot("02-progress.png"));
            }
            return idle(s) && project_name(s) == road.fixture().take.stem().string() && is_audio_loaded(s.audio);
        },
        .finish = [](Road& road) {
            AppState& s = road.state();
            road.check(road.kept("02-progress.png") != nullptr, "no frame showed the import's progress");
            const std::string text = notice_text(s);
            road.note("notice: " + text);
            road.check(text.starts_with("Analyzed " + project_name(s)) && text.find(" notes") != std::string::npos,
                       "the notice is \"" + text + "\"");
            road.check(note_count(s) >= 3, fmt::format("{} notes", note_count(s)));
            check_window_frame(road, road.screenshot("03-imported.png"));
            check_note_interval(road);
        },
    });

    steps.push_back(Step{
        .name = "the close control ends the program",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            road.check(!read_session_status(road.state().session).dirty, "the imported take is dirty");
            const auto control = reported_rect(road.kit(), kavri::AccessRole::Button,
                                               kavri::window_control_labels(road.kit()).close);
            if (road.check(control.has_value(), "the title band reported no close control"))
                road.queue_input(click(*control));
        },
        .reached = {},
        .finish = {},
        .ends_the_program = true,
    });
    return steps;
}

}  // namespace app::road
