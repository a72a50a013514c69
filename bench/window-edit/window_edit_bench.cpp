// A note edit heard in the melvane window as a user meets it: the window
// (software OpenGL under a virtual display) plays through a private
// PulseAudio daemon's null sink, one process per take. Each imports a
// synthetic sung take, loops a stretch inside a held note in the middle,
// records the sink's monitor with parec, drags the note up a whole tone with
// synthetic pointer input, and finds in the recording the first moment the
// new pitch sounds: the time from the logged release of the drag to it.
// The recording is placed on the clock by its end (parec stopped at a logged
// moment), so its own latency (20 ms asked for) makes the figure no smaller.
// With --shots the longest take's window is also saved fitted, zoomed to the
// note and with every note selected (Ctrl+A).
//
//   window-edit-bench [--shots] [minutes...]     (default 3 10 60; run as is:
//                                                 it starts its own display)
//
// Lines: "take <m> min: release to new pitch <ms> ms (render in <ms> ms,
// peak <MiB> MiB)"; for 10 minutes also whether that is within 300 ms. The
// peer, in the same run: Rubber Band R3 shifting the edited note (cut from
// the take with sox) up the same whole tone, from its start to its file
// written.

#include <fmt/format.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/audio/audio_link.hpp"
#include "app/state/files/file_commands.hpp"
#include "capture/testing/private_pulse_server.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "peer_program.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "resident_memory.hpp"
#include "sung_notes.hpp"
#include "window_drive.hpp"
#include "window_road/frame_capture.hpp"
#include "window_road/synthetic_input.hpp"
#include "window_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSinkRate = 48000;
constexpr double kLoopInset = 0.08;       // seconds inside the note's ends
constexpr double kPlayBefore = 1.5;       // seconds played before the drag
constexpr double kPlayAfter = 1.0;        // seconds played after the new audio is in
constexpr double kHeldSeconds = 0.03;     // the new pitch holds this long to count
constexpr double kWithinSeconds = 0.300;  // the figure the 10-minute take must meet

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double hz_of(float midi) { return 440.0 * std::exp2((static_cast<double>(midi) - 69.0) / 12.0); }

// The recording as mono floats (the two sides averaged).
std::vector<float> read_monitor(const fs::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

// Normalised autocorrelation of `x` from `at` over `n` samples at a lag of `period` samples.
double correlation(const std::vector<float>& x, std::size_t at, std::size_t n, double period) {
    const auto lag = static_cast<std::size_t>(std::lround(period));
    if (at + n + lag > x.size()) return 0.0;
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = at; i < at + n; ++i) {
        xy += double(x[i]) * x[i + lag];
        xx += double(x[i]) * x[i];
        yy += double(x[i + lag]) * x[i + lag];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The first time from `from` (seconds into the recording) at which a 20 ms
// window repeats at the new pitch's period better than at the old one's, and
// goes on doing so for kHeldSeconds; none when it never does.
std::optional<double> new_pitch_from(const std::vector<float>& x, double from, double old_hz, double new_hz) {
    const std::size_t window = kSinkRate / 50;
    const std::size_t hop = kSinkRate / 1000;
    const auto held = static_cast<std::size_t>(kHeldSeconds * kSinkRate / hop);
    std::size_t run = 0;
    for (auto at = static_cast<std::size_t>(std::max(from, 0.0) * kSinkRate); at + 2 * window < x.size(); at += hop) {
        const double now = correlation(x, at, window, kSinkRate / new_hz);
        const double was = correlation(x, at, window, kSinkRate / old_hz);
        run = now > 0.8 && now > was + 0.05 ? run + 1 : 0;
        if (run == held) return static_cast<double>(at + window / 2 - (held - 1) * hop) / kSinkRate;
    }
    return std::nullopt;
}

struct Result {
    double delay = -1.0;   // release to the new pitch, seconds
    double render = -1.0;  // release to the new render installed
    double peak_mib = 0.0;
    double note_start = 0.0;  // the edited note, seconds into the take
    double note_end = 0.0;
};

// One take in this process: drives the window frame by frame.
class Drive {
public:
    Drive(fs::path take, fs::path folder, const capture::testing::PrivatePulseServer& pulse, bool shots,
          std::string shot_prefix)
        : take_(std::move(take)),
          folder_(std::move(folder)),
          pulse_(pulse),
          shots_(shots),
          prefix_(std::move(shot_prefix)) {}

    bool after_frame(app::AppState& state, kavri::KitContext& kit) {
        kit.request_repaint_after(0.01);
        if (!input_.empty()) {
            input_.front()();
            input_.pop_front();
            return true;
        }
        if (wait_frames_ > 0) {
            --wait_frames_;
            return true;
        }
        const auto now = Clock::now();
        switch (stage_) {
            case Stage::Start:
                app::road::park_system_pointer();
                state.ui.start_screen_open = false;
                app::run_file_command(state, kit, app::ImportAudio{take_});
                stage_ = Stage::Analysing;
                break;
            case Stage::Analysing:
                if (state.clip_correction && !state.clip_correction->notes.empty() &&
                    app::is_audio_loaded(state.audio) && state.progress_phase == app::kIdlePhase && state.live_render) {
                    pick_note(state);
                    wait_frames_ = 10;
                    stage_ = shots_ ? Stage::ShotFitted : Stage::Zoom;
                }
                break;
            case Stage::ShotFitted:
                shot("fitted");
                input_.push_back([] { app::road::push_key(SDLK_a, true, KMOD_LCTRL); });
                input_.push_back([] { app::road::push_key(SDLK_a, false, KMOD_LCTRL); });
                wait_frames_ = 10;
                stage_ = Stage::ShotAll;
                break;
            case Stage::ShotAll:
                shot("select-all");
                stage_ = Stage::Zoom;
                break;
            case Stage::Zoom:
                state.ui.note_selection = {note_.id};
                input_.push_back([] { app::road::push_key(SDLK_z, true); });
                input_.push_back([] { app::road::push_key(SDLK_z, false); });
                wait_frames_ = 10;
                stage_ = Stage::Play;
                break;
            case Stage::Play: {
                if (shots_) shot("note");
                const double a = note_.start_seconds + kLoopInset;
                const double b = note_.end_seconds - kLoopInset;
                app::set_loop_region(state.audio, engine::PlaybackRegion{a, b});
                app::send_play_from(state.audio, a);
                recorder_ = pulse_.start(
                    "parec", {"-d", "null.monitor", "--format=float32le", "--rate=" + std::to_string(kSinkRate),
                              "--channels=2", "--latency-msec=20", (folder_ / "monitor.raw").string()});
                since_ = now;
                stage_ = Stage::Drag;
                break;
            }
            case Stage::Drag:
                if (seconds_between(since_, now) < kPlayBefore) break;
                queue_drag(state);
                stage_ = Stage::Rendering;
                break;
            case Stage::Rendering:
                if (!released_) break;
                if (state.live_render && state.live_render->revision() > revision_before_ &&
                    state.stale_spans.empty()) {
                    result_.render = seconds_between(*released_, now);
                    since_ = now;
                    stage_ = Stage::Listen;
                } else if (seconds_between(*released_, now) > 600.0) {
                    return finish(state, now);
                }
                break;
            case Stage::Listen:
                if (seconds_between(since_, now) < kPlayAfter) break;
                return finish(state, now);
        }
        return true;
    }

    const Result& result() const { return result_; }

private:
    enum class Stage { Start, Analysing, ShotFitted, ShotAll, Zoom, Play, Drag, Rendering, Listen };

    // A note in the middle of the take, long enough to loop inside.
    void pick_note(const app::AppState& state) {
        const auto& notes = state.clip_correction->notes;
        for (std::size_t i = notes.size() / 2; i < notes.size(); ++i) {
            if (notes[i].end_seconds - notes[i].start_seconds > 0.3) {
                note_ = notes[i];
                return;
            }
        }
        note_ = notes[notes.size() / 2];
    }

    void shot(const std::string& what) {
        const fs::path path = folder_.parent_path() / (prefix_ + "-" + what + ".png");
        if (auto written = app::road::write_png(app::road::read_shown_frame(), path); !written) {
            std::printf("  %s: %s\n", path.string().c_str(), written.error().c_str());
        } else {
            std::printf("  screenshot %s\n", path.string().c_str());
        }
    }

    // Up a whole tone from the blob's centre in twelve moves, then the release.
    void queue_drag(const app::AppState& state) {
        const kavri_pitch::CanvasLayout& layout = state.ui.canvas_layout;
        const float x = kavri_pitch::x_at_time(layout, 0.5 * (note_.start_seconds + note_.end_seconds));
        const float y = kavri_pitch::row_centre_y(layout, note_.target_pitch);
        const float rise = kavri_pitch::row_centre_y(layout, note_.target_pitch + 2.0f) - y;
        revision_before_ = state.session.revision;
        input_.push_back([=] { app::road::push_pointer_move(x, y); });
        input_.push_back([=] { app::road::push_pointer_move(x, y); });
        input_.push_back([=] { app::road::push_button(true, x, y); });
        for (int i = 1; i <= 12; ++i) {
            input_.push_back([=] { app::road::push_pointer_move(x, y + rise * static_cast<float>(i) / 12.0f); });
        }
        input_.push_back([this, x, y, rise] {
            app::road::push_button(false, x, y + rise);
            released_ = Clock::now();
        });
    }

    bool finish(app::AppState& state, Clock::time_point now) {
        app::send_pause(state.audio);
        result_.peak_mib = static_cast<double>(bench::peak_resident_kib()) / 1024.0;
        result_.note_start = note_.start_seconds;
        result_.note_end = note_.end_seconds;
        if (!recorder_ || !released_) return false;
        ::kill(recorder_->pid(), SIGTERM);
        const auto stopped = Clock::now();
        (void)recorder_->wait();
        (void)now;
        const std::vector<float> monitor = read_monitor(folder_ / "monitor.raw");
        const double length = static_cast<double>(monitor.size()) / kSinkRate;
        // Sample k sounded at stopped - (length - k / rate).
        const double release_at = length - seconds_between(*released_, stopped);
        const double old_hz = hz_of(note_.target_pitch);
        const double new_hz = hz_of(note_.target_pitch + 2.0f);
        if (const auto heard = new_pitch_from(monitor, release_at - 0.5, old_hz, new_hz)) {
            result_.delay = *heard - release_at;
        }
        return false;
    }

    fs::path take_;
    fs::path folder_;
    const capture::testing::PrivatePulseServer& pulse_;
    bool shots_ = false;
    std::string prefix_;
    Stage stage_ = Stage::Start;
    std::deque<std::function<void()>> input_;
    int wait_frames_ = 0;
    Clock::time_point since_;
    engine::NoteView note_;
    std::uint64_t revision_before_ = 0;
    std::optional<Clock::time_point> released_;
    std::optional<platform::ChildProcess> recorder_;
    Result result_;
};

// The synthetic take of `minutes` in the bench's folder.
fs::path take_path(const fs::path& folder, double minutes) { return folder / fmt::format("take-{}min.wav", minutes); }

// Wall seconds of `program` with `arguments`; none when it is missing or fails.
std::optional<double> timed_run(const std::string& program, const std::vector<platform::OsString>& arguments) {
    const auto path = bench::program_on_path(program);
    if (!path) return std::nullopt;
    const Clock::time_point begun = Clock::now();
    auto child = platform::ChildProcess::start(*path, arguments);
    if (!child || child->wait().value_or(1) != 0) return std::nullopt;
    return seconds_between(begun, Clock::now());
}

// The peer's seconds for the edit of `r`: the note cut from the take, then
// shifted up a whole tone by Rubber Band R3 (only the shift is timed).
std::optional<double> peer_seconds(const fs::path& take, const fs::path& folder, const Result& r) {
    const fs::path note = folder / "peer-note.wav";
    const fs::path shifted = folder / "peer-shifted.wav";
    if (!timed_run("sox", {take.string(), note.string(), "trim", fmt::format("{:.6f}", r.note_start),
                           fmt::format("{:.6f}", r.note_end - r.note_start)})) {
        return std::nullopt;
    }
    return timed_run("rubberband", {"-3", "-q", "-p", "2", note.string(), shifted.string()});
}

int run_take(double minutes, const fs::path& folder, bool shots, const fs::path& result) {
    const fs::path take = take_path(folder, minutes);
    if (!fs::exists(take) && !bench::write_sung_take(take, minutes * 60.0)) return 2;
    const fs::path work = folder / fmt::format("run-{}", minutes);
    fs::create_directories(work);
    // Stopped by hand: the process ends without running destructors.
    std::optional<capture::testing::PrivatePulseServer> pulse(std::in_place);
    if (!pulse->ok()) return 2;
    ::setenv("PULSE_SERVER", pulse->server().c_str(), 1);
    Drive drive(take, work, *pulse, shots, fmt::format("window-edit-{}min", minutes));
    const bool ran = bench::drive_main_window(
        [&drive](app::AppState& state, kavri::KitContext& kit) { return drive.after_frame(state, kit); });
    pulse.reset();
    if (!ran) return 1;
    const Result& r = drive.result();
    std::ofstream(result) << r.delay << ' ' << r.render << ' ' << r.peak_mib << ' ' << r.note_start << ' ' << r.note_end
                          << '\n';
    bench::end_driven_process();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string_view(argv[1]) == "--take") {
        return run_take(std::atof(argv[2]), argv[3], std::string_view(argv[4]) == "1", argv[5]);
    }
    const std::optional<fs::path> self = platform::executable_path();
    if (!self) return 2;
    const std::vector<platform::OsString> arguments(argv + 1, argv + argc);
    if (const std::optional<int> ran = bench::run_in_virtual_display(*self, arguments)) return *ran;
    bool shots = false;
    std::vector<double> lengths;
    for (const platform::OsString& a : arguments) {
        if (a == "--shots") {
            shots = true;
        } else {
            lengths.push_back(std::atof(a.c_str()));
        }
    }
    if (lengths.empty()) lengths = {3, 10, 60};
    char pattern[] = "/tmp/window-edit-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    int failures = 0;
    for (const double minutes : lengths) {
        const fs::path result = folder / "result.txt";
        fs::remove(result);
        const bool shoot = shots && minutes == *std::max_element(lengths.begin(), lengths.end());
        const std::vector<platform::OsString> args{"--take", fmt::format("{}", minutes), folder.string(),
                                                   shoot ? "1" : "0", result.string()};
        auto child = platform::ChildProcess::start(*self, args);
        const int code = child ? child->wait().value_or(2) : 2;
        Result r;
        std::ifstream in(result);
        if (code != 0 || !(in >> r.delay >> r.render >> r.peak_mib >> r.note_start >> r.note_end) || r.delay < 0.0) {
            std::printf("take %g min: failed (exit %d, render %.3f s)\n", minutes, code, r.render);
            ++failures;
            continue;
        }
        const auto peer = peer_seconds(take_path(folder, minutes), folder, r);
        const std::string peer_text = peer ? fmt::format("; peer Rubber Band R3 shifting the {:.2f} s note: {:.0f} ms",
                                                         r.note_end - r.note_start, 1000.0 * *peer)
                                           : "; peer Rubber Band R3: did not run";
        std::printf("take %g min: release to new pitch %.0f ms (render in %.0f ms, peak %.0f MiB)%s%s\n", minutes,
                    1000.0 * r.delay, 1000.0 * r.render, r.peak_mib,
                    minutes == 10 ? (r.delay <= kWithinSeconds ? ", within 300 ms" : ", OVER 300 ms") : "",
                    peer_text.c_str());
        if (minutes == 10 && r.delay > kWithinSeconds) ++failures;
        std::fflush(stdout);
    }
    std::printf("screenshots and takes in %s\n", folder.string().c_str());
    return failures == 0 ? 0 : 1;
}
