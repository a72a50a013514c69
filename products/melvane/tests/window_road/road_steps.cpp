// The road's steps. Each reads the running state (never fixed coordinates)
// and saves its screenshot; the screenshots' sizes and differences are
// checked again by the test script with ImageMagick.

#include "road.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app/state/app_action.hpp"
#include "app/i18n/app_texts.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/recording/microphone_recorder.hpp"
#include "app/views/shell/dialogs.hpp"
#include "kavri/font_table.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri/i18n/text_catalog.hpp"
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

// The English text of `key`, as the views label their controls.
std::string text(std::string_view key) {
    return std::string(kavri::translate_text(app_text_catalog(kavri::UiLanguage::English), key));
}

// The last reported widget labelled `label` (a modal sheet reports after the
// page under it), of `role` when one is given.
std::optional<kavri::Rect> find_control(Road& road, std::optional<kavri::AccessRole> role, std::string_view label) {
    std::optional<kavri::Rect> found;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if ((!role || node.role == *role) && node.label == label) found = node.rect;
    }
    return found;
}

// The title band's close control: the first one reported (a notice's close
// button, reported later, has the same label).
std::optional<kavri::Rect> title_close_control(Road& road) {
    const std::string_view label = kavri::window_control_labels(road.kit()).close;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (node.role == kavri::AccessRole::Button && node.label == label) return node.rect;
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

// Holds each post of the jobs started while it is open until the window has
// shown a frame drawn after it: a frame pass drains the job messages at its
// start, so the second frame shown after a post is the first sure to show
// it. However the machine schedules a job against the frame pass, the frames
// then see every state the job reports.
class JobPostPacer {
public:
    // Jobs spawned from now on carry the pacing repaint.
    static void open(const std::shared_ptr<JobPostPacer>& pacer, JobHub& hub) {
        std::scoped_lock lock(pacer->mutex_);
        if (pacer->open_) return;
        pacer->open_ = true;
        pacer->window_thread_ = std::this_thread::get_id();
        pacer->hub_repaint_ = hub.repaint;
        hub.repaint = [pacer, inner = hub.repaint] {
            if (inner) inner();
            pacer->await_frames_after_post();
        };
    }
    // [UI thread] After each shown frame.
    void frame_shown() {
        {
            std::scoped_lock lock(mutex_);
            ++frames_;
        }
        shown_.notify_all();
    }
    // Posts wait no more; jobs spawned from now on get the hub's own repaint.
    void close(JobHub& hub) {
        {
            std::scoped_lock lock(mutex_);
            if (!open_) return;
            open_ = false;
            hub.repaint = std::move(hub_repaint_);
        }
        shown_.notify_all();
    }

private:
    void await_frames_after_post() {
        std::unique_lock lock(mutex_);
        if (!open_ || std::this_thread::get_id() == window_thread_) return;
        const std::uint64_t until = frames_ + 2;
        // A window that stops drawing fails its step's own time-out; the job goes on.
        shown_.wait_for(lock, std::chrono::seconds(5), [&] { return !open_ || frames_ >= until; });
    }

    std::mutex mutex_;
    std::condition_variable shown_;
    std::uint64_t frames_ = 0;
    bool open_ = false;
    std::thread::id window_thread_;
    engine::RepaintCallback hub_repaint_;
};

std::string notice_text(const AppState& s) { return s.notice.notice ? s.notice.notice->text : ""; }
std::string project_name(const AppState& s) { return read_session_status(s.session).project->name; }
std::size_t note_count(const AppState& s) { return s.clip_correction ? s.clip_correction->notes.size() : 0; }
bool idle(const AppState& s) { return s.progress_phase == kIdlePhase; }
bool dirty(const AppState& s) { return read_session_status(s.session).dirty; }
std::uint64_t revision(const AppState& s) { return read_session_status(s.session).revision; }
std::string notice_prefix(std::string_view key) {
    const std::string t = text(key);
    return t.substr(0, t.find('{'));
}

// A key press and release at two frame boundaries.
std::vector<std::function<void()>> key(SDL_Keycode k, Uint16 modifiers = KMOD_NONE) {
    return {[=] { push_key(k, true, modifiers); }, [=] { push_key(k, false, modifiers); }};
}

// The second note of the open clip.
const engine::NoteView* second_note(const AppState& s) {
    return note_count(s) >= 2 ? &s.clip_correction->notes[1] : nullptr;
}

// Where the canvas draws the blob of `note` in the last frame.
kavri::Point blob_centre(const AppState& s, const engine::NoteView& note) {
    const kavri_pitch::CanvasLayout& layout = s.ui.canvas_layout;
    return {kavri_pitch::x_at_time(layout, 0.5 * (note.start_seconds + note.end_seconds)),
            kavri_pitch::row_centre_y(layout, note.target_pitch)};
}

// Whether MIDI pitch `pitch` is in D major.
bool d_major(int pitch) {
    constexpr std::array<bool, 12> kFromD = {true, false, true, false, true, true, false, true, false, true, false, true};
    return kFromD[static_cast<std::size_t>(((pitch - 2) % 12 + 12) % 12)];
}

// The accent family of the blobs (orange in the dark theme): red well above
// green, green above blue.
bool accent_pixel(Rgb c) { return c.r > 150 && c.r > c.g + 40 && c.g > c.b; }

void check_window_frame(Road& road, const FrameImage& image) {
    road.check(image.width == kWindowWidth && image.height == kWindowHeight,
               fmt::format("the frame is {} x {}", image.width, image.height));
    const double deviation = grey_deviation(image, whole(image));
    road.check(deviation > kNotBlankDeviation, fmt::format("the frame looks blank (deviation {:.4f})", deviation));
}

// The pixels of `region` that differ between two frames by more than 2 % of
// full scale in any channel (below that, anti-aliasing and text hinting).
int changed_pixels(const FrameImage& a, const FrameImage& b, const kavri::Rect& region) {
    int n = 0;
    const int left = std::max(0, static_cast<int>(region.left));
    const int right = std::min({a.width, b.width, static_cast<int>(region.right)});
    const int top = std::max(0, static_cast<int>(region.top));
    const int bottom = std::min({a.height, b.height, static_cast<int>(region.bottom)});
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            if (std::abs(p.r - q.r) > 5 || std::abs(p.g - q.g) > 5 || std::abs(p.b - q.b) > 5) ++n;
        }
    }
    return n;
}

// The status bar's message: the lowest label of the frame.
kavri::Rect status_label(Road& road) {
    kavri::Rect band;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (node.role == kavri::AccessRole::Label && node.rect.top >= band.top) band = node.rect;
    }
    return band;
}

// The pointer rests on the status bar's message, where nothing lights up.
void rest_pointer(Road& road) {
    const kavri::Rect r = status_label(road);
    road.queue_input({[x = (r.left + r.right) * 0.5f, y = (r.top + r.bottom) * 0.5f] { push_pointer_move(x, y); }});
}

// No notice floats over the canvas (it goes 5 s after it came).
bool calm(const AppState& s) { return !s.notice.notice.has_value(); }

// A step that clicks the control labelled `label` once its rectangle held
// still over three frames (sheets and menus slide in as they open), then
// waits for `reached`; `shot_before_click` names the screenshot of the
// settled frame, when one is wanted.
Step click_step(std::string name, std::optional<kavri::AccessRole> role, std::string label,
                std::function<bool(Road&)> reached, std::function<void(Road&)> finish = {},
                std::function<void(Road&)> begin = {}, std::string shot_before_click = {}) {
    struct Settle {
        std::optional<kavri::Rect> last;
        int still = 0;
        bool clicked = false;
    };
    auto settle = std::make_shared<Settle>();
    return Step{
        .name = std::move(name),
        .timeout_seconds = 10.0,
        .begin = [settle, begin](Road& road) {
            *settle = {};
            if (begin) begin(road);
        },
        .reached = [settle, role, label, reached, shot_before_click](Road& road) {
            if (settle->clicked) return !road.input_pending() && reached(road);
            const std::optional<kavri::Rect> now = find_control(road, role, label);
            const bool same = now && settle->last && now->left == settle->last->left &&
                              now->top == settle->last->top && now->right == settle->last->right &&
                              now->bottom == settle->last->bottom;
            settle->still = same ? settle->still + 1 : 0;
            settle->last = now;
            if (settle->still >= 2 && !road.input_pending()) {
                if (!shot_before_click.empty()) check_window_frame(road, road.screenshot(shot_before_click));
                road.queue_input(click(*now));
                settle->clicked = true;
            }
            return false;
        },
        .finish = std::move(finish),
    };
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

// The vocal track's companion insert as the window's control shows it.
CompanionInsert companion(const AppState& s) {
    if (!s.plugin_host) return {};
    return companion_insert(s.plugin_host->inserts(), s.selected_track);
}

// The accessibility node labelled `label`, when the frame reported one.
std::optional<kavri::AccessNode> node_labelled(Road& road, std::string_view label) {
    std::optional<kavri::AccessNode> found;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (node.label == label) found = node;
    }
    return found;
}

// The companion control's main button says what a click does in its hint.
bool companion_button_offers(Road& road, std::string_view tip) {
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (node.role == kavri::AccessRole::Button && node.hint == tip && node.enabled) return true;
    }
    return false;
}

}  // namespace


// The next file dialog answers `file` in the output folder (the exports go
// beside the take, not over it: "exported/take.wav").
void answer_dialog(Road& road, const std::string& file) {
    std::filesystem::create_directories((road.fixture().output / file).parent_path());
    road.fixture().dialogs->answers.push_back(road.fixture().output / file);
}

// Reached once an export wrote `file` in the output folder and said so.
std::function<bool(Road&)> exported(std::string file) {
    return [file](Road& road) {
        const AppState& s = road.state();
        return idle(s) && notice_text(s).starts_with(notice_prefix("notice.exported_one")) &&
               std::filesystem::exists(road.fixture().output / file);
    };
}

// Through the File menu to the export dialog; there the select showing
// `current` opens and `option` is picked (`chosen` tells when the view took
// it; `shot` names the dialog's screenshot then), and Export Audio writes
// `file`.
void add_audio_export(std::vector<Step>& steps, const std::string& what, std::string_view current,
                      std::string_view option, std::function<bool(const ViewState&)> chosen, const std::string& file,
                      const std::string& shot = {}) {
    steps.push_back(click_step("the File menu opens for " + what, kavri::AccessRole::Menu, text("menu.file"),
                               [](Road& road) { return find_control(road, {}, text("file.export_audio")).has_value(); }));
    steps.push_back(click_step("the export dialog opens for " + what, {}, text("file.export_audio"),
                               [](Road& road) { return road.state().ui.export_open; }));
    steps.push_back(click_step("the select opens for " + what, kavri::AccessRole::ComboBox, std::string(current),
                               [option = std::string(option)](Road& road) {
                                   return find_control(road, {}, option).has_value();
                               }));
    steps.push_back(click_step(
        std::string(option) + " is chosen", {}, std::string(option),
        [chosen](Road& road) { return chosen(road.state().ui); },
        [shot](Road& road) {
            if (!shot.empty()) check_window_frame(road, road.screenshot(shot));
        }));
    steps.push_back(click_step(what + " is exported", kavri::AccessRole::Button, text("file.export_audio"),
                               exported(file), {}, [file](Road& road) { answer_dialog(road, file); }));
}

// What the drag step measured, for the render and reopen steps after it.
struct DragRecord {
    std::uint64_t id = 0;
    float cents_before = 0.0f;
    double start = 0.0;
    double end = 0.0;
    std::uint64_t render_sequence = 0;
    std::uint64_t revision_before = 0;
    std::optional<pcm::AudioBuffer> preview_before;
};


// The companion control on the vocal track: load the built plug-in (its
// editor opens where it offers one), close the editor, list the presets and
// pick the second, toggle bypass, remove it; each step seen in the control's
// nodes.
void add_companion_steps(std::vector<Step>& steps) {
    steps.push_back(Step{
        .name = "the companion plug-in is found",
        .timeout_seconds = 60.0,
        .begin = rest_pointer,
        .reached = [](Road& road) {
            return companion(road.state()).available && companion_button_offers(road, "Add Plugin FX");
        },
        .finish = {},
    });
    steps.push_back(click_step("the companion loads into the vocal track", kavri::AccessRole::Button, "Sorvint",
                               [](Road& road) {
                                   const CompanionInsert c = companion(road.state());
                                   return c.loaded && node_labelled(road, "Active").has_value() &&
                                          companion_button_offers(road, c.editor_open ? "Close Rack" : "Open Rack");
                               },
                               [](Road& road) {
                                   const CompanionInsert c = companion(road.state());
                                   road.note(fmt::format("companion {} loaded with {} presets, editor {}",
                                                         c.plugin_name, c.presets.size(),
                                                         c.editor_open ? "open" : "closed"));
                                   road.check(c.presets.size() >= 2, "fewer than two presets");
                                   road.check(dirty(road.state()), "the insert is not in the project");
                                   check_window_frame(road, road.screenshot("09-companion-loaded.png"));
                               }));
    // The load opens the editor where the plug-in offers one (its window
    // inside the main window); the main button then closes it.
    steps.push_back(Step{
        .name = "the companion's editor is closed",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            if (!companion(road.state()).editor_open) {
                road.note("the editor did not open: " + notice_text(road.state()));
                return;
            }
            if (const auto button = find_control(road, kavri::AccessRole::Button, "Sorvint"))
                road.queue_input(click(*button));
        },
        .reached = [](Road& road) {
            return !companion(road.state()).editor_open && companion_button_offers(road, "Open Rack");
        },
        .finish = rest_pointer,
    });
    auto chosen = std::make_shared<std::string>();
    steps.push_back(Step{
        .name = "the preset list opens",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            const CompanionInsert c = companion(road.state());
            const std::string shown = c.current_preset.value_or("Preset");
            if (const auto button = find_control(road, kavri::AccessRole::Button, shown);
                road.check(button.has_value(), "no preset button \"" + shown + "\""))
                road.queue_input(click(*button));
        },
        .reached = [](Road& road) {
            const CompanionInsert c = companion(road.state());
            return c.presets.size() >= 2 && node_labelled(road, c.presets[1]).has_value() &&
                   node_labelled(road, "Remove").has_value();
        },
        .finish = [chosen](Road& road) {
            *chosen = companion(road.state()).presets[1];
            check_window_frame(road, road.screenshot("10-companion-presets.png"));
        },
    });
    steps.push_back(Step{
        .name = "the second preset is picked",
        .timeout_seconds = 10.0,
        .begin = [chosen](Road& road) {
            if (const auto item = node_labelled(road, *chosen)) road.queue_input(click(item->rect));
        },
        .reached = [chosen](Road& road) {
            return companion(road.state()).current_preset == *chosen &&
                   find_control(road, kavri::AccessRole::Button, *chosen).has_value();
        },
        .finish = [chosen](Road& road) { road.note("preset: " + *chosen); },
    });
    steps.push_back(click_step("the companion is bypassed", kavri::AccessRole::Button, "Active",
                               [](Road& road) {
                                   return companion(road.state()).bypassed && node_labelled(road, "Bypassed").has_value();
                               },
                               [](Road& road) {
                                   rest_pointer(road);
                                   check_window_frame(road, road.screenshot("11-companion-bypassed.png"));
                               }));
    steps.push_back(Step{
        .name = "the list opens again to remove the companion",
        .timeout_seconds = 10.0,
        .begin = [chosen](Road& road) {
            if (const auto button = find_control(road, kavri::AccessRole::Button, *chosen);
                road.check(button.has_value(), "no preset button"))
                road.queue_input(click(*button));
        },
        .reached = [](Road& road) { return node_labelled(road, "Remove").has_value(); },
        .finish = {},
    });
    // The list is longer than the window: its end, with Remove, is scrolled to.
    auto removing = std::make_shared<bool>(false);
    steps.push_back(Step{
        .name = "the companion is removed",
        .timeout_seconds = 10.0,
        .begin = [chosen, removing](Road& road) {
            *removing = false;
            if (const auto item = node_labelled(road, *chosen)) {
                const kavri::Rect r = item->rect;
                std::vector<std::function<void()>> frames = {
                    [x = (r.left + r.right) * 0.5f, y = (r.top + r.bottom) * 0.5f] { push_pointer_move(x, y); }};
                for (int i = 0; i < 8; ++i) frames.push_back([] { push_wheel(-10.0f); });
                road.queue_input(std::move(frames));
            }
        },
        .reached = [removing](Road& road) {
            if (!*removing) {
                const auto remove = node_labelled(road, "Remove");
                if (remove && !road.input_pending() && remove->rect.bottom <= static_cast<float>(kWindowHeight)) {
                    road.queue_input(click(remove->rect));
                    *removing = true;
                }
                return false;
            }
            const CompanionInsert c = companion(road.state());
            return !road.input_pending() && !c.loaded && companion_button_offers(road, "Add Plugin FX") &&
                   !node_labelled(road, "Bypassed") && !node_labelled(road, "Active");
        },
        .finish = [](Road& road) { check_window_frame(road, road.screenshot("12-companion-removed.png")); },
    });
}

// A recording from the test's PulseAudio daemon: the transport's stop
// button with the running time, then the take is imported.
// The zoom level button of the stage tools: its label ends in "×" once the view is zoomed.
std::optional<kavri::AccessNode> zoom_level_button(Road& road) {
    std::optional<kavri::AccessNode> found;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (node.role == kavri::AccessRole::Button && node.label.ends_with("\xC3\x97")) found = node;
    }
    return found;
}

// Fit frames the selected note: the time zoom rises and the zoom level names
// it; a click on the zoom level returns the view to the whole take.
void add_zoom_steps(std::vector<Step>& steps) {
    steps.push_back(click_step(
        "Fit frames the selected note", kavri::AccessRole::Button, text("action.fit_view") + " (Z)",
        [](Road& road) { return road.state().ui.canvas_viewport.time_zoom > 1.02 && zoom_level_button(road); },
        [](Road& road) {
            road.note(fmt::format("fitted: zoom {:.2f}, the level reads \"{}\"", road.state().ui.canvas_viewport.time_zoom,
                                  zoom_level_button(road)->label));
            check_window_frame(road, road.screenshot("04-fitted.png"));
        },
        [](Road& road) { road.check(!road.state().ui.note_selection.empty(), "no note is selected"); }));
    steps.push_back(Step{
        .name = "the zoom level resets the view",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            if (const auto level = zoom_level_button(road)) road.queue_input(click(level->rect));
        },
        .reached = [](Road& road) {
            return !road.input_pending() && road.state().ui.canvas_viewport.time_zoom == 1.0 &&
                   find_control(road, kavri::AccessRole::Button, text("action.fit_view")).has_value();
        },
        .finish = {},
    });
}

void add_recording_steps(std::vector<Step>& steps) {
    const std::string stop = text("transport.stop_record");
    steps.push_back(click_step("the microphone records", kavri::AccessRole::Button, text("transport.record"),
                               [stop](Road& road) {
                                   const AppState& s = road.state();
                                   if (!engine::is_microphone_recording(s.recorder)) return false;
                                   const double seconds = engine::read_recording_status(s.recorder).recorded_seconds;
                                   for (const kavri::AccessNode& node : road.kit().access_nodes()) {
                                       if (node.label.starts_with(stop + " 00:0") && seconds > 1.0) return true;
                                   }
                                   return false;
                               },
                               [stop](Road& road) {
                                   for (const kavri::AccessNode& node : road.kit().access_nodes()) {
                                       if (node.label.starts_with(stop + " 0")) road.note("recording: " + node.label);
                                   }
                                   check_window_frame(road, road.screenshot("13-recording.png"));
                               }));
    steps.push_back(Step{
        .name = "the stop button ends the recording and imports the take",
        .timeout_seconds = 60.0,
        .begin = [stop](Road& road) {
            for (const kavri::AccessNode& node : road.kit().access_nodes()) {
                if (node.label.starts_with(stop + " 0")) {  // "Stop 00:01.25", not "Stop (Enter)"
                    road.queue_input(click(node.rect));
                    return;
                }
            }
            road.check(false, "no stop button");
        },
        .reached = [](Road& road) {
            const AppState& s = road.state();
            return !engine::is_microphone_recording(s.recorder) && idle(s) &&
                   project_name(s).starts_with("vocal-take-");
        },
        .finish = [](Road& road) { road.note("recorded take: " + project_name(road.state())); },
    });
}

std::vector<Step> road_steps() {
    std::vector<Step> steps;
    auto drag = std::make_shared<DragRecord>();

    steps.push_back(click_step("the start screen closes", kavri::AccessRole::Button, text("action.close"),
                               [](Road& road) { return !road.state().ui.start_screen_open; }, {},
                               [](Road& road) {
                                   road.check(road.state().ui.start_screen_open, "no start screen on start");
                               }));

    steps.push_back(Step{
        .name = "the demo session plays",
        .timeout_seconds = 60.0,
        .begin = {},
        .reached = [](Road& road) {
            const AppState& s = road.state();
            return idle(s) && note_count(s) > 0 && is_audio_loaded(s.audio);
        },
        .finish = [](Road& road) {
            const FrameImage& shot = road.screenshot("01-demo.png");
            check_window_frame(road, shot);
            // The demo's 22 textured blobs give some 1500 pixels of the full
            // accent; 500 allows another zoom, while the empty canvas (grey
            // grid and keys, one lit key) gives under 100.
            const int blobs = count_pixels(shot, road.state().ui.canvas_body, accent_pixel);
            road.note(fmt::format("accent pixels in the canvas: {}", blobs));
            road.check(blobs > 500, fmt::format("only {} accent pixels in the canvas", blobs));
        },
    });

    // On a loaded machine the 4-second take's import can end between two frame
    // passes: its posts wait for the frames until one has shown its progress.
    auto import_pacer = std::make_shared<JobPostPacer>();
    steps.push_back(Step{
        .name = "a dropped take is analysed",
        .timeout_seconds = 60.0,
        .begin = [import_pacer](Road& road) {
            JobPostPacer::open(import_pacer, road.state().job_hub);
            push_file_drop(road.fixture().take);
        },
        .reached = [import_pacer](Road& road) {
            AppState& s = road.state();
            import_pacer->frame_shown();
            const bool busy = !idle(s) && s.progress_fraction > 0.0f && s.progress_fraction < 1.0f;
            if (busy && road.kept("02-progress.png") == nullptr) {
                road.note(fmt::format("progress phase {} at {:.3f}", s.progress_phase, s.progress_fraction));
                check_window_frame(road, road.screenshot("02-progress.png"));
                import_pacer->close(s.job_hub);
            }
            return idle(s) && project_name(s) == road.fixture().take.stem().string() && is_audio_loaded(s.audio);
        },
        .finish = [import_pacer](Road& road) {
            AppState& s = road.state();
            import_pacer->close(s.job_hub);
            road.check(road.kept("02-progress.png") != nullptr, "no frame showed the import's progress");
            const std::string text = notice_text(s);
            road.note("notice: " + text);
            road.check(text.starts_with("Analyzed " + project_name(s)) && text.find(" notes") != std::string::npos,
                       "the notice is \"" + text + "\"");
            road.check(note_count(s) >= 3, fmt::format("{} notes", note_count(s)));
        },
    });

    steps.push_back(Step{
        .name = "the imported take rests",
        .timeout_seconds = 10.0,
        .begin = rest_pointer,
        .reached = [](Road& road) { return calm(road.state()); },
        .finish = [](Road& road) {
            const FrameImage& shot = road.screenshot("03-imported.png");
            check_window_frame(road, shot);
            if (const FrameImage* busy = road.kept("02-progress.png")) {
                // The status bar's message differs between busy and ready.
                const kavri::Rect band = status_label(road);
                const int changed = changed_pixels(*busy, shot, band);
                road.note(fmt::format("status bar pixels changed from busy to ready: {}", changed));
                road.check(changed > 200, "the status bar looked the same busy and ready");
            }
            check_note_interval(road);
        },
    });

    steps.push_back(Step{
        .name = "the second note is dragged up a whole tone",
        .timeout_seconds = 10.0,
        .begin = [drag](Road& road) {
            AppState& s = road.state();
            road.check(s.ui.canvas_tool == CanvasTool::Select, "the select tool is not active");
            const engine::NoteView* note = second_note(s);
            if (!road.check(note != nullptr, "no second note")) return;
            drag->id = note->id;
            drag->cents_before = note->manual_cents;
            drag->start = note->start_seconds;
            drag->end = note->end_seconds;
            drag->render_sequence = s.job_hub.render_sequence;
            if (auto before = render_preview(*s.engine, read_session_status(s.session))) drag->preview_before = *before;
            const kavri::Point from = blob_centre(s, *note);
            const float rise = kavri_pitch::row_centre_y(s.ui.canvas_layout, note->target_pitch + 2.0f) - from.y;
            const std::uint64_t revision_before = revision(s);
            drag->revision_before = revision_before;
            std::vector<std::function<void()>> frames;
            frames.push_back([=] { push_pointer_move(from.x, from.y); });
            frames.push_back([&road, id = note->id] {
                road.check(road.state().ui.focused_note == id, "the pointer is not over the second note's blob");
            });
            frames.push_back([=] { push_button(true, from.x, from.y); });
            constexpr int kMoves = 12;
            for (int i = 1; i <= kMoves; ++i) {
                const float y = from.y + rise * static_cast<float>(i) / kMoves;
                frames.push_back([=] { push_pointer_move(from.x, y); });
            }
            frames.push_back([&road, revision_before] {
                road.check(revision(road.state()) == revision_before, "the drag committed before its release");
            });
            frames.push_back([=] { push_button(false, from.x, from.y + rise); });
            road.queue_input(std::move(frames));
            road.note(fmt::format("drag from {:.0f},{:.0f} by {:.1f} px, revision {}", from.x, from.y, rise,
                                  revision_before));
        },
        // The clip's view follows the session once the release's edit is in.
        .reached = [drag](Road& road) {
            const engine::NoteView* note = second_note(road.state());
            return !road.state().edit_gesture.active && note && note->manual_cents != drag->cents_before;
        },
        .finish = [drag](Road& road) {
            AppState& s = road.state();
            const engine::NoteView* note = second_note(s);
            if (!road.check(note != nullptr && note->id == drag->id, "the second note is gone")) return;
            const float moved = note->manual_cents - drag->cents_before;
            road.note(fmt::format("manual cents {:.1f} -> {:.1f}, revision {}", drag->cents_before,
                                  note->manual_cents, revision(s)));
            // A point of drag is 100/22 cents; the move snaps to whole cents.
            road.check(std::abs(moved - 200.0f) <= 1.0f, fmt::format("the note moved {:.1f} cents", moved));
            road.check(dirty(s), "the drag left the session clean");
            road.check(revision(s) == drag->revision_before + 1,
                       fmt::format("the drag made {} revisions", revision(s) - drag->revision_before));
        },
    });

    const auto moved_by = [drag](Road& road, float cents) {
        const engine::NoteView* note = second_note(road.state());
        return note && note->id == drag->id && std::abs(note->manual_cents - drag->cents_before - cents) <= 1.0f;
    };
    steps.push_back(Step{
        .name = "Ctrl+Z restores the note",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) { road.queue_input(key(SDLK_z, KMOD_LCTRL)); },
        .reached = [moved_by](Road& road) { return moved_by(road, 0.0f); },
        .finish = {},
    });
    steps.push_back(Step{
        .name = "Ctrl+Shift+Z moves it again",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            road.queue_input(key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT));
            rest_pointer(road);
        },
        .reached = [moved_by](Road& road) { return moved_by(road, 200.0f) && calm(road.state()); },
        .finish = [](Road& road) { check_window_frame(road, road.screenshot("04-dragged.png")); },
    });

    steps.push_back(Step{
        .name = "the preview is rendered again",
        .timeout_seconds = 30.0,
        .begin = {},
        .reached = [drag](Road& road) {
            const AppState& s = road.state();
            return idle(s) && s.job_hub.render_sequence > drag->render_sequence && is_audio_loaded(s.audio);
        },
        .finish = [drag](Road& road) {
            AppState& s = road.state();
            const FrameImage* before = road.kept("03-imported.png");
            const FrameImage* after = road.kept("04-dragged.png");
            if (before && after) {
                const kavri::Rect body = s.ui.canvas_body;
                const float left = kavri_pitch::x_at_time(s.ui.canvas_layout, drag->start) - 12.0f;
                const float right = kavri_pitch::x_at_time(s.ui.canvas_layout, drag->end) + 12.0f;
                const int inside = changed_pixels(*before, *after, {left, body.top, right, body.bottom});
                // Right of the column nothing was edited: 1 % of that part for
                // the glide into the third note and anti-aliasing. (Left of it
                // the selection moved from the first note to the second, and
                // the keys light the new pitch.)
                const kavri::Rect rest{right, body.top, body.right, body.bottom};
                const int outside = changed_pixels(*before, *after, rest);
                const double limit = 0.01 * rest.width() * rest.height();
                road.note(fmt::format("canvas pixels changed: {} in the note's column, {} right of it", inside, outside));
                road.check(inside > 300, "the note's column did not change");
                road.check(outside < limit, "the canvas changed right of the note's column");
            }
            if (!road.check(drag->preview_before.has_value(), "no preview before the drag")) return;
            auto now = render_preview(*s.engine, read_session_status(s.session));
            if (!road.check(now.has_value(), now ? "" : now.error())) return;
            // The middle of the note: its edges glide from and to the neighbours.
            const double span = drag->end - drag->start;
            const auto a = median_pitch_hz(*drag->preview_before, drag->start + 0.2 * span, drag->end - 0.2 * span);
            const auto b = median_pitch_hz(*now, drag->start + 0.2 * span, drag->end - 0.2 * span);
            if (road.check(a && b, "no pitch in the note's range")) {
                const double ratio = *b / *a;
                road.note(fmt::format("the note: {:.2f} Hz then {:.2f} Hz (ratio {:.4f})", *a, *b, ratio));
                road.check(std::abs(ratio / kToneRatio - 1.0) <= kToneTolerance, "the note did not rise a whole tone");
            }
            // Before the note (away from its glide in): unchanged within 0.2 %.
            const auto c = median_pitch_hz(*drag->preview_before, 0.0, drag->start - 0.1);
            const auto d = median_pitch_hz(*now, 0.0, drag->start - 0.1);
            if (road.check(c && d, "no pitch before the note")) {
                const double ratio = *d / *c;
                road.note(fmt::format("before the note: ratio {:.5f}", ratio));
                road.check(std::abs(ratio - 1.0) <= 0.002, "the pitch before the note changed");
            }
        },
    });

    add_zoom_steps(steps);

    auto play_from = std::make_shared<double>(0.0);
    steps.push_back(Step{
        .name = "Space plays through the null device",
        .timeout_seconds = 2.0,
        .begin = [play_from](Road& road) {
            *play_from = read_playback_status(road.state().audio).position;
            road.queue_input(key(SDLK_SPACE));
        },
        .reached = [play_from](Road& road) {
            const engine::PlaybackStatus st = read_playback_status(road.state().audio);
            return st.playing && st.position >= *play_from + 0.5 && std::max(st.meter_left, st.meter_right) > 0.0f;
        },
        .finish = [](Road& road) {
            const engine::PlaybackStatus st = read_playback_status(road.state().audio);
            road.note(fmt::format("playing at {:.3f} s, meters {:.3f} {:.3f}", st.position, st.meter_left,
                                  st.meter_right));
            const FrameImage& shot = road.screenshot("05-playing.png");
            check_window_frame(road, shot);
            if (const FrameImage* still = road.kept("04-dragged.png")) {
                // The ruler above the body holds only the playhead's head as it moves.
                const kavri::Rect body = road.state().ui.canvas_body;
                const kavri::Rect ruler{body.left, body.top - 26.0f, body.right, body.top};
                const int moved = changed_pixels(*still, shot, ruler);
                road.note(fmt::format("ruler pixels changed by playing: {}", moved));
                road.check(moved > 20, "the playhead did not move");
            }
        },
    });

    auto paused_at = std::make_shared<double>(0.0);
    steps.push_back(Step{
        .name = "Space pauses and the position stops",
        .timeout_seconds = 5.0,
        .begin = [](Road& road) { road.queue_input(key(SDLK_SPACE)); },
        .reached = [paused_at](Road& road) {
            const engine::PlaybackStatus st = read_playback_status(road.state().audio);
            if (st.playing || road.input_pending()) return false;
            if (*paused_at != st.position) {
                *paused_at = st.position;
                return false;
            }
            return true;  // the same position in two frames
        },
        .finish = {},
    });

    add_audio_export(steps, "WAV 24-bit at 48 kHz", views::kExportRates[0].label, views::kExportRates[1].label,
                     [](const ViewState& v) { return v.export_sample_rate == 48000; }, "exported/take.wav",
                     "06-export.png");
    add_audio_export(steps, "FLAC 24-bit", views::kExportFormats[0].label, views::kExportFormats[3].label,
                     [](const ViewState& v) {
                         return v.export_encoding == static_cast<std::uint8_t>(codec::AudioEncoding::Flac24);
                     },
                     "exported/take.flac");
    steps.push_back(click_step("the File menu opens for MIDI", kavri::AccessRole::Menu, text("menu.file"),
                               [](Road& road) { return find_control(road, {}, text("file.export_midi")).has_value(); }));
    steps.push_back(click_step("MIDI is exported", {}, text("file.export_midi"), exported("exported/take.mid"), {},
                               [](Road& road) { answer_dialog(road, "exported/take.mid"); }));

    add_companion_steps(steps);

    steps.push_back(Step{
        .name = "a close request asks about the unsaved changes",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            road.check(dirty(road.state()), "the edited take is not dirty");
            const auto control = title_close_control(road);
            if (road.check(control.has_value(), "the title band reported no close control"))
                road.queue_input(click(*control));
        },
        // The dialog's card (the last window reported) settles in the
        // window's centre, to the pixel.
        .reached = [](Road& road) {
            if (!road.state().ui.close_confirm_open) return false;
            std::optional<kavri::Rect> card;
            for (const kavri::AccessNode& node : road.kit().access_nodes()) {
                if (node.role == kavri::AccessRole::Window) card = node.rect;
            }
            const FrameImage& f = road.frame();
            return card && std::abs((card->left + card->right) - static_cast<float>(f.width)) <= 2.0f &&
                   std::abs((card->top + card->bottom) - static_cast<float>(f.height)) <= 2.0f;
        },
        .finish = {},
    });
    // The dialog's cancel is "Keep Editing".
    steps.push_back(click_step("Keep Editing cancels the close", kavri::AccessRole::Button, "Keep Editing",
                               [](Road& road) { return !road.state().ui.close_confirm_open; },
                               [](Road& road) { road.check(dirty(road.state()), "cancel lost the changes"); },
                               {}, "07-unsaved.png"));

    steps.push_back(Step{
        .name = "Ctrl+S saves the take",
        .timeout_seconds = 20.0,
        .begin = [](Road& road) {
            answer_dialog(road, "take");
            road.queue_input(key(SDLK_s, KMOD_LCTRL));
        },
        .reached = [](Road& road) {
            const AppState& s = road.state();
            return idle(s) && !dirty(s) && notice_text(s).starts_with(notice_prefix("notice.saved"));
        },
        .finish = [](Road& road) {
            road.note("notice: " + notice_text(road.state()));
            road.check(std::filesystem::exists(road.fixture().output / "take.melvane"), "no take.melvane");
        },
    });

    steps.push_back(Step{
        .name = "the dropped bundle reopens",
        .timeout_seconds = 30.0,
        .begin = [](Road& road) {
            push_file_drop(road.fixture().output / "take.melvane");
            rest_pointer(road);
        },
        .reached = [drag](Road& road) {
            const AppState& s = road.state();
            const engine::NoteView* note = second_note(s);
            const auto saved = read_session_status(s.session).saved_file;
            return idle(s) && saved && note && is_audio_loaded(s.audio) && calm(s) &&
                   std::abs(note->manual_cents - drag->cents_before - 200.0f) <= 1.0f;
        },
        .finish = [](Road& road) {
            road.note(fmt::format("clip notes: {}", note_count(road.state())));
            const FrameImage& shot = road.screenshot("08-reopened.png");
            check_window_frame(road, shot);
            if (const FrameImage* dragged = road.kept("04-dragged.png")) {
                // The same project at the same view. The reopened take selects
                // its first note where the drag left the second selected: the
                // two blobs' fill and outline (their spans, three rows high)
                // may differ, and 1 % of the canvas for anti-aliasing.
                const AppState& s = road.state();
                const kavri::Rect body = s.ui.canvas_body;
                double allowed = 0.01 * body.width() * body.height();
                for (std::size_t i = 0; i < 2 && i < note_count(s); ++i) {
                    const engine::NoteView& n = s.clip_correction->notes[i];
                    const float span = kavri_pitch::x_at_time(s.ui.canvas_layout, n.end_seconds) -
                                       kavri_pitch::x_at_time(s.ui.canvas_layout, n.start_seconds);
                    allowed += (span + 24.0f) * 3.0f * s.ui.canvas_layout.row_height;
                }
                const int changed = changed_pixels(*dragged, shot, body);
                road.note(fmt::format("canvas pixels changed from the drag: {} (allowed {:.0f})", changed, allowed));
                road.check(changed < allowed, "the reopened canvas differs");
            }
        },
    });

    // Scale Lock in D major: the grid and snap follow the locked scale, so a
    // note dragged up to 0.3 rows above a pitch outside D major lands on the
    // pitch above it, where chromatic snap would keep the outside one.
    steps.push_back(Step{
        .name = "Scale Lock in D major",
        .timeout_seconds = 15.0,
        .begin = [](Road& road) {
            apply_app_action(road.state(), road.kit(), action::SetScale{2, 1, 0});
            road.state().ui.snap_enabled = true;
        },
        .reached = [](Road& road) {
            const AppState& s = road.state();
            const auto& rules = read_session_status(s.session).project->tuning.rules;
            return idle(s) && rules && rules->scale.tonic == harmony::Note::D && second_note(s) && calm(s);
        },
        .finish = {},
    });
    auto locked = std::make_shared<std::pair<int, std::uint64_t>>();  // the outside pitch, revision before
    steps.push_back(Step{
        .name = "a note dragged under Scale Lock snaps into D major",
        .timeout_seconds = 15.0,
        .begin = [locked](Road& road) {
            AppState& s = road.state();
            const engine::NoteView* note = second_note(s);
            if (!road.check(note != nullptr, "no second note")) return;
            // The first pitch above the note's outside D major (D, E, F♯, G, A, B and C♯ are in).
            int outside = static_cast<int>(std::lround(note->target_pitch)) + 1;
            while (d_major(outside)) ++outside;
            *locked = {outside, revision(s)};
            const kavri::Point from = blob_centre(s, *note);
            const float rise = -(static_cast<float>(outside) + 0.3f - note->target_pitch) * s.ui.canvas_layout.row_height;
            std::vector<std::function<void()>> frames;
            frames.push_back([=] { push_pointer_move(from.x, from.y); });
            frames.push_back([=] { push_button(true, from.x, from.y); });
            for (int i = 1; i <= 8; ++i) {
                frames.push_back([=] { push_pointer_move(from.x, from.y + rise * static_cast<float>(i) / 8.0f); });
            }
            frames.push_back([=] { push_button(false, from.x, from.y + rise); });
            road.queue_input(std::move(frames));
            road.note(fmt::format("scale-lock drag from pitch {:.2f} by {:.1f} px", note->target_pitch, rise));
        },
        .reached = [locked](Road& road) {
            const AppState& s = road.state();
            return !road.input_pending() && !s.edit_gesture.active && revision(s) > locked->second && idle(s);
        },
        .finish = [locked](Road& road) {
            const engine::NoteView* note = second_note(road.state());
            if (!road.check(note != nullptr, "the second note is gone")) return;
            const int pitch = static_cast<int>(std::lround(note->target_pitch));
            road.note(fmt::format("dragged to {}.3, the note is at {:.2f}", locked->first, note->target_pitch));
            road.check(pitch == locked->first + 1 && d_major(pitch),
                       fmt::format("the note is at {}, not at {} in D major", pitch, locked->first + 1));
            rest_pointer(road);
            road.screenshot("09-scale-lock-d-major.png");
        },
    });
    steps.push_back(Step{
        .name = "undo takes the drag and the lock back",
        .timeout_seconds = 15.0,
        .begin = [](Road& road) {
            apply_app_action(road.state(), road.kit(), action::Undo{});
            apply_app_action(road.state(), road.kit(), action::Undo{});
        },
        .reached = [](Road& road) { return !dirty(road.state()) && idle(road.state()); },
        .finish = {},
    });
    // The kit's dialogs in Japanese: every character of their texts drawn
    // from the fonts (none of ImGui's "?"), screenshots for a person to judge.
    const auto japanese_sheet = [](std::string name, std::string shot, bool ViewState::*open) {
        auto passes = std::make_shared<int>(0);
        return Step{
            .name = std::move(name),
            .timeout_seconds = 10.0,
            .begin = [passes, open](Road& road) {
                *passes = 0;
                AppState& s = road.state();
                apply_app_action(s, road.kit(), action::SetLanguage{kavri::UiLanguage::Japanese});
                s.ui.shortcuts_open = false;
                s.ui.about_open = false;
                s.ui.*open = true;
            },
            // The sheet's entrance runs 0.22 s: well over at 40 passes.
            .reached = [passes](Road&) { return ++*passes >= 40; },
            .finish = [shot, open](Road& road) {
                check_window_frame(road, road.screenshot(shot));
                const ImFont* font = road.kit().fonts().font_for(kavri::FontFamily::Proportional, 13.0f);
                int missing = 0;
                for (const kavri::AccessNode& node : road.kit().access_nodes()) {
                    for (const char* p = node.label.c_str(); *p != 0;) {
                        unsigned int code = 0;
                        p += ImTextCharFromUtf8(&code, p, nullptr);
                        if (code > 0x7F && font && font->FindGlyphNoFallback(static_cast<ImWchar>(code)) == nullptr) {
                            if (++missing <= 5) road.note(fmt::format("U+{:04X} missing in \"{}\"", code, node.label));
                        }
                    }
                }
                road.check(missing == 0, fmt::format("{} characters without a glyph", missing));
                road.state().ui.*open = false;
            },
        };
    };
    steps.push_back(japanese_sheet("the shortcuts sheet in Japanese", "10-shortcuts-ja.png", &ViewState::shortcuts_open));
    steps.push_back(japanese_sheet("the About dialog in Japanese", "11-about-ja.png", &ViewState::about_open));
    auto english_passes = std::make_shared<int>(0);
    steps.push_back(Step{
        .name = "English again",
        .timeout_seconds = 10.0,
        .begin = [english_passes](Road& road) {
            *english_passes = 0;
            apply_app_action(road.state(), road.kit(), action::SetLanguage{kavri::UiLanguage::English});
        },
        .reached = [english_passes](Road&) { return ++*english_passes >= 5; },
        .finish = {},
    });

    add_recording_steps(steps);

    steps.push_back(Step{
        .name = "the close control ends the program",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            road.check(!dirty(road.state()), "the recorded take is dirty");
            const auto control = title_close_control(road);
            if (road.check(control.has_value(), "the title band reported no close control"))
                road.queue_input(click(*control));
        },
        .reached = {},
        .finish = {},
        .ends_the_program = true,
    });
    return steps;
}

std::vector<Step> start_path_steps(bool opens) {
    std::vector<Step> steps;
    const auto quit = Step{
        .name = "the program quits",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) { apply_app_action(road.state(), road.kit(), action::RunFileCommand{Quit{}}); },
        .reached = {},
        .finish = {},
        .ends_the_program = true,
    };
    if (opens) {
        steps.push_back(Step{
            .name = "the named take opens in front",
            .timeout_seconds = 60.0,
            .begin = {},
            .reached = [](Road& road) {
                const AppState& s = road.state();
                return idle(s) && note_count(s) > 0 && !s.edit_gesture.active;
            },
            .finish = [](Road& road) {
                check_window_frame(road, road.screenshot("start-path-take.png"));
                road.check(!road.state().ui.start_screen_open, "the start screen covers the workspace");
            },
        });
        steps.push_back(Step{
            .name = "Ctrl+S opens the save dialog",
            .timeout_seconds = 10.0,
            .begin = [](Road& road) { road.queue_input(key(SDLK_s, KMOD_LCTRL)); },
            .reached = [](Road& road) { return !road.fixture().dialogs->asked.empty(); },
            .finish = [](Road& road) {
                road.check(road.fixture().dialogs->asked.front().mode == platform::FileDialogMode::Save,
                           "the dialog Ctrl+S opened is not a save dialog");
            },
        });
    } else {
        steps.push_back(Step{
            .name = "the failed open shows the start screen, the notice above it and the hint",
            .timeout_seconds = 30.0,
            .begin = {},
            .reached = [](Road& road) {
                const AppState& s = road.state();
                return idle(s) && s.notice.notice.has_value() && s.ui.start_screen_open;
            },
            .finish = [](Road& road) {
                check_window_frame(road, road.screenshot("start-path-bad.png"));
                const AppState& s = road.state();
                road.check(s.notice.notice->text.find("x.melvane") != std::string::npos,
                           "the notice does not name the file: " + s.notice.notice->text);
                // The notice's window lies in front of every kit modal (the start screen's sheet).
                int toast = -1, modal = -1;
                const ImGuiContext& g = *GImGui;
                for (int i = 0; i < g.Windows.Size; ++i) {
                    const std::string_view name = g.Windows[i]->Name;
                    if (name == "pitch-floating-toast") toast = i;
                    if (name.starts_with("##kavri-modal-") && (g.Windows[i]->Flags & ImGuiWindowFlags_ChildWindow) == 0)
                        modal = std::max(modal, i);
                }
                road.check(toast > modal && modal >= 0, fmt::format("the notice (window {}) is behind the start screen ({})", toast, modal));
                road.check(s.ui.canvas_body.width() > 0.0f, "no canvas with its hint behind the start screen");
            },
        });
    }
    steps.push_back(quit);
    return steps;
}

// ---- the main window's rough edges -------------------------------------------

namespace {

// The transport row's controls right of the play button, by their order: a
// click where one was lands on it after play changed its text.
std::vector<float> transport_lefts(Road& road, std::string_view play_label) {
    const std::optional<kavri::AccessNode> play = node_labelled(road, play_label);
    std::vector<float> lefts;
    if (!play) return lefts;
    for (const kavri::AccessNode& node : road.kit().access_nodes()) {
        if (std::abs(node.rect.top - play->rect.top) <= 3.0f && node.rect.left > play->rect.left &&
            node.rect.left < play->rect.left + 700.0f) {
            lefts.push_back(node.rect.left);
        }
    }
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

// WCAG contrast of the darkest pixel of `region` against its median: the
// text it holds against its background.
double darkest_against_median(const FrameImage& image, const kavri::Rect& region) {
    const auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    std::vector<double> levels;
    const int left = std::max(0, static_cast<int>(region.left));
    const int right = std::min(image.width, static_cast<int>(region.right));
    const int top = std::max(0, static_cast<int>(region.top));
    const int bottom = std::min(image.height, static_cast<int>(region.bottom));
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const Rgb p = image.at(x, y);
            levels.push_back(0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b));
        }
    }
    if (levels.empty()) return 0.0;
    std::sort(levels.begin(), levels.end());
    const double median = levels[levels.size() / 2];
    return (std::max(median, levels.front()) + 0.05) / (std::min(median, levels.front()) + 0.05);
}

// Play and pause in `language`: the controls right of the button keep their
// places; a screenshot before and after.
void add_play_steps(std::vector<Step>& steps, kavri::UiLanguage language, const std::string& tag) {
    const kavri::TextCatalog catalog = app_text_catalog(language);
    const std::string play(kavri::translate_text(catalog, "transport.play"));
    const std::string pause(kavri::translate_text(catalog, "transport.pause"));
    auto before = std::make_shared<std::vector<float>>();
    auto passes = std::make_shared<int>(0);
    steps.push_back(Step{
        .name = "the window speaks " + tag,
        .timeout_seconds = 10.0,
        .begin = [language, passes](Road& road) {
            *passes = 0;
            apply_app_action(road.state(), road.kit(), action::SetLanguage{language});
            rest_pointer(road);
        },
        .reached = [passes, play](Road& road) { return ++*passes >= 10 && node_labelled(road, play).has_value(); },
        .finish = {},
    });
    steps.push_back(click_step(
        "play in " + tag, kavri::AccessRole::Button, play,
        [pause](Road& road) { return node_labelled(road, pause).has_value(); },
        [before, pause, tag](Road& road) {
            check_window_frame(road, road.screenshot("edges-" + tag + "-playing.png"));
            const std::vector<float> after = transport_lefts(road, pause);
            road.note(fmt::format("{}: {} controls right of play", tag, after.size()));
            road.check(!after.empty() && after == *before, tag + ": a control moved when play became pause");
        },
        [before, play, tag](Road& road) {
            *before = transport_lefts(road, play);
        },
        "edges-" + tag + "-stopped.png"));
    steps.push_back(click_step("pause in " + tag, kavri::AccessRole::Button, pause,
                               [play](Road& road) { return node_labelled(road, play).has_value(); }, rest_pointer));
}

}  // namespace

std::vector<Step> edges_steps() {
    std::vector<Step> steps;
    steps.push_back(click_step("the start screen closes", kavri::AccessRole::Button, text("action.close"),
                               [](Road& road) { return !road.state().ui.start_screen_open; }));
    steps.push_back(Step{
        .name = "the demo session and the companion are ready",
        .timeout_seconds = 60.0,
        .begin = rest_pointer,
        .reached = [](Road& road) {
            const AppState& s = road.state();
            return idle(s) && note_count(s) > 0 && is_audio_loaded(s.audio) && companion(s).available &&
                   companion_button_offers(road, "Add Plugin FX");
        },
        .finish = {},
    });
    add_play_steps(steps, kavri::UiLanguage::English, "en");
    add_play_steps(steps, kavri::UiLanguage::German, "de");

    // The companion in German: loaded, its editor shut, its preset list open
    // under the button and within the window.
    steps.push_back(click_step("the companion loads", kavri::AccessRole::Button, "Sorvint",
                               [](Road& road) { return companion(road.state()).loaded; }));
    // The editor's first frames take a moment to come through its surface.
    auto editor_passes = std::make_shared<int>(0);
    steps.push_back(Step{
        .name = "the companion's editor says what hosts it",
        .timeout_seconds = 20.0,
        .begin = [editor_passes](Road&) { *editor_passes = 0; },
        .reached = [editor_passes](Road& road) {
            return companion(road.state()).editor_open && !road.input_pending() && ++*editor_passes >= 90;
        },
        .finish = [](Road& road) { check_window_frame(road, road.screenshot("edges-de-companion-editor.png")); },
    });
    steps.push_back(Step{
        .name = "the companion's editor is closed",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            if (const auto button = find_control(road, kavri::AccessRole::Button, "Sorvint"))
                road.queue_input(click(*button));
        },
        .reached = [](Road& road) { return !companion(road.state()).editor_open && !road.input_pending(); },
        .finish = rest_pointer,
    });
    auto button = std::make_shared<kavri::Rect>();
    steps.push_back(Step{
        .name = "the preset popup opens under its button",
        .timeout_seconds = 10.0,
        .begin = [button](Road& road) {
            const CompanionInsert c = companion(road.state());
            const std::string shown = c.current_preset.value_or("Preset");
            if (const auto found = find_control(road, kavri::AccessRole::Button, shown);
                road.check(found.has_value(), "no preset button \"" + shown + "\"")) {
                *button = *found;
                road.queue_input(click(*found));
            }
        },
        .reached = [](Road& road) {
            const CompanionInsert c = companion(road.state());
            return c.presets.size() >= 2 && node_labelled(road, c.presets[1]).has_value() && !road.input_pending();
        },
        .finish = [button](Road& road) {
            check_window_frame(road, road.screenshot("edges-de-companion-popup.png"));
            const CompanionInsert c = companion(road.state());
            const std::optional<kavri::AccessNode> first = node_labelled(road, c.presets.front());
            road.check(first && first->rect.top > button->bottom, "the popup does not open under its button");
            road.check(first && first->rect.top < button->bottom + 80.0f, "the popup's list starts far below it");
        },
    });
    steps.push_back(Step{
        .name = "the preset popup closes",
        .timeout_seconds = 10.0,
        .begin = [button](Road& road) { road.queue_input(click(*button)); },
        .reached = [](Road& road) {
            const CompanionInsert c = companion(road.state());
            return !road.input_pending() && !node_labelled(road, c.presets[1]).has_value();
        },
        .finish = rest_pointer,
    });

    // An export into the folder the script made refuse writes: the notice
    // names that folder, in the window's language.
    const auto refused_export = [](kavri::UiLanguage language, const std::string& tag) {
        return Step{
            .name = "an export into a locked folder in " + tag,
            .timeout_seconds = 30.0,
            .begin = [language](Road& road) {
                apply_app_action(road.state(), road.kit(), action::SetLanguage{language});
                road.fixture().dialogs->answers.push_back(road.fixture().output / "locked" / "take.wav");
                apply_app_action(road.state(), road.kit(), action::Export{});
            },
            .reached = [](Road& road) {
                return idle(road.state()) &&
                       notice_text(road.state()).find((road.fixture().output / "locked").string()) != std::string::npos;
            },
            .finish = [tag](Road& road) {
                check_window_frame(road, road.screenshot("edges-" + tag + "-export-refused.png"));
                road.note(tag + " export notice: " + notice_text(road.state()));
                road.check(notice_text(road.state()).find(".part") == std::string::npos, "the notice names the part file");
            },
        };
    };
    steps.push_back(refused_export(kavri::UiLanguage::German, "de"));
    steps.push_back(refused_export(kavri::UiLanguage::English, "en"));

    // The light theme: the ruler's labels and the overview's read at 4.5:1.
    auto light_passes = std::make_shared<int>(0);
    steps.push_back(Step{
        .name = "the light theme",
        .timeout_seconds = 20.0,
        .begin = [light_passes](Road& road) {
            *light_passes = 0;
            apply_app_action(road.state(), road.kit(), action::SetAppearance{1});
            clear_notice(road.state().notice);
            rest_pointer(road);
        },
        .reached = [light_passes](Road& road) { return ++*light_passes >= 20 && calm(road.state()); },
        .finish = [](Road& road) {
            const FrameImage& shot = road.screenshot("edges-en-light.png");
            check_window_frame(road, shot);
            // The ruler: the band above the canvas's visible body.
            // From 3 s on: the playhead, paused under a second in, and its dark
            // triangle are left of it.
            const kavri::Rect body = road.state().ui.canvas_body;
            const float from = kavri_pitch::x_at_time(road.state().ui.canvas_layout, 3.0);
            const kavri::Rect ruler{from, body.top - 24.0f, body.right - 2.0f, body.top - 2.0f};
            const double ruler_ratio = darkest_against_median(shot, ruler);
            road.note(fmt::format("light ruler labels: {:.2f}:1 over {:.0f},{:.0f}-{:.0f},{:.0f}", ruler_ratio,
                                  ruler.left, ruler.top, ruler.right, ruler.bottom));
            road.check(ruler_ratio >= 4.5, fmt::format("the ruler's labels read at {:.2f}:1", ruler_ratio));
            if (const auto strip = node_labelled(road, "Waveform preview")) {
                const kavri::Rect label{strip->rect.left + 2.0f, strip->rect.top + 2.0f, strip->rect.left + 62.0f,
                                        strip->rect.bottom - 2.0f};
                const double label_ratio = darkest_against_median(shot, label);
                road.note(fmt::format("light overview label: {:.2f}:1", label_ratio));
                road.check(label_ratio >= 4.5, fmt::format("the overview label reads at {:.2f}:1", label_ratio));
            }
        },
    });
    steps.push_back(Step{
        .name = "the program quits",
        .timeout_seconds = 10.0,
        .begin = [](Road& road) {
            // The loaded companion left the project unsaved: quit without saving.
            apply_app_action(road.state(), road.kit(), action::RunFileCommand{Quit{}});
            apply_app_action(road.state(), road.kit(), action::ResolvePending{false});
            // Applied after the frame's close check: an event wakes the idle
            // window for the pass that sees the request.
            rest_pointer(road);
        },
        .reached = {},
        .finish = {},
        .ends_the_program = true,
    });
    return steps;
}

}  // namespace app::road
