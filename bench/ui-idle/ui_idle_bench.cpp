// Windows at rest and at work as a user meets them, under a virtual display:
// the plug-in editor in the project's X11 embed host, idle and processing a
// sung take in the host's block loop; the melvane window with a 3-minute
// take open and nothing playing, and playing the demo into a private null
// sink. Beside each, the same window showing a static image: the peer, the
// floor of the display stack. For every case, over `seconds` after it
// settled: the frames its window presented per second (the editor's counted
// through X Damage on its child window, the main window's as it swaps them)
// and the processor time per second of its process, all threads.
//
//   ui-idle-bench [seconds [part]]   (default 10 s, every case; run as is: it
//                                     starts its own virtual display and
//                                     PulseAudio daemon; with `part` only the
//                                     cases whose name holds it)
//
// One line per case: "<case>: <frames>/s, <cpu> % CPU".
//
// Sections: measuring a process; the editor in the embed host; the main
// window (a child of this program); the run.

#include <fmt/format.h>
#include <imgui.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/app_state.hpp"
#include "app/state/audio/audio_link.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/window/main_window.hpp"
#include "build_paths.hpp"
#include "capture/testing/private_pulse_server.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/window/kit_window.hpp"
#include "platform/child_process.hpp"
#include "platform/piped_child.hpp"
#include "platform/readiness.hpp"
#include "sung_notes.hpp"
#include "window_session.hpp"

// Last: Xlib's macros would take names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kEditorSettleSeconds = 3.0;
// After the analysis the notices fade and the last jobs end.
constexpr double kWindowSettleSeconds = 15.0;
constexpr double kTakeSeconds = 180.0;

// ---- measuring a process ----
struct Reading {
    double frames_per_second = 0.0;
    double cpu_percent = 0.0;
};

// User and system time of process `pid` (0: this one), in seconds.
double cpu_seconds(int pid) {
    std::ifstream stat(pid == 0 ? std::string("/proc/self/stat") : fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string line(const std::string& name, const std::optional<Reading>& r) {
    if (!r) return name + ": failed";
    return fmt::format("{}: {:.1f}/s, {:.1f} % CPU", name, r->frames_per_second, r->cpu_percent);
}

// Counts the frames another client puts on a window: X Damage reports when
// its damage turns from none to some, and each report is taken back at once,
// so every frame (one or more puts in one go) reports once.
class DamageCounter {
public:
    explicit DamageCounter(Window window) : display_(XOpenDisplay(nullptr)) {
        int error_base = 0;
        if (display_ == nullptr || !XDamageQueryExtension(display_, &event_base_, &error_base)) return;
        damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~DamageCounter() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (damage_ != 0) XDamageDestroy(display_, damage_);
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return damage_ != 0; }
    std::uint64_t frames() const { return frames_.load(); }

private:
    void run() {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        while (!stop_.load()) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == event_base_ + XDamageNotify) {
                    ++frames_;
                    XDamageSubtract(display_, damage_, 0, 0);
                    XFlush(display_);
                }
            }
            (void)::poll(&fd, 1, 20);
        }
    }

    Display* display_;
    int event_base_ = 0;
    Damage damage_ = 0;
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// ---- the editor in the embed host ----
// The first window of the tree whose WM_CLASS class is `name`; 0 when none.
Window find_window(Display* display, Window under, const char* name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint) != 0) {
            if (hint.res_class != nullptr && std::string_view(hint.res_class) == name) found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (found == 0) found = find_window(display, children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The embed host with `arguments`, measured over `seconds` once its child
// window shows and it has settled.
std::optional<Reading> editor_case(std::vector<platform::OsString> arguments, double seconds) {
    auto pipe = platform::OutputPipe::create();
    if (!pipe) return std::nullopt;
    auto host = platform::PipedChild::start(build_paths::kX11EmbedHost, arguments, std::move(*pipe));
    if (!host) return std::nullopt;
    std::string output;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (output.find("x11-embed-host: ready") == std::string::npos && Clock::now() < until) {
        const int fd = host->output_descriptor();
        (void)platform::wait_readable(std::span(&fd, 1), std::chrono::milliseconds(100));
        char buffer[4096];
        const auto read = host->read_available(buffer);
        if (!read || read->ended) break;
        output.append(buffer, read->bytes);
    }
    Display* display = XOpenDisplay(nullptr);
    Window child = 0;
    while (display != nullptr && child == 0 && Clock::now() < until) {
        child = find_window(display, DefaultRootWindow(display), "QuelorChild");
        if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (display != nullptr) XCloseDisplay(display);
    std::optional<Reading> reading;
    if (child != 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(kEditorSettleSeconds));
        DamageCounter counter(child);
        const double cpu_before = cpu_seconds(host->pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (counter.ok()) {
            reading = Reading{static_cast<double>(counter.frames()) / elapsed,
                              100.0 * (cpu_seconds(host->pid()) - cpu_before) / elapsed};
        }
    }
    host->kill_and_reap();
    return reading;
}

// ---- the main window (a child of this program) ----
// Wakes the window's loop at `at`, for a stage that ends while nothing draws.
class Waker {
public:
    void at(kavri::KitContext& kit, Clock::time_point when) {
        join();
        thread_ = std::thread([&kit, when] {
            std::this_thread::sleep_until(when);
            kit.request_repaint_from_any_thread();
        });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    ~Waker() { join(); }

private:
    std::thread thread_;
};

// Counts the frames shown from `start` for `seconds`, and the processor
// time meanwhile; a wake ends the window (its frame is not counted).
class FrameCount {
public:
    void start(kavri::KitContext& kit, double seconds, Waker& waker) {
        start_ = Clock::now();
        end_ = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        cpu_before_ = cpu_seconds(0);
        waker.at(kit, end_);
    }
    // After a frame: false once the window has ended.
    bool frame() {
        if (Clock::now() < end_) {
            ++frames_;
            return true;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        reading_ = Reading{static_cast<double>(frames_) / elapsed, 100.0 * (cpu_seconds(0) - cpu_before_) / elapsed};
        return false;
    }
    const std::optional<Reading>& reading() const { return reading_; }

private:
    Clock::time_point start_, end_;
    double cpu_before_ = 0.0;
    std::uint64_t frames_ = 0;
    std::optional<Reading> reading_;
};

// The window with a take open (or the demo when `take` is empty) until it is
// analysed and its preview loaded; settled; then measured, playing when asked.
std::optional<Reading> window_case(const std::optional<fs::path>& take, bool play, double seconds) {
    enum class Stage { Start, Loading, Settling, Measuring };
    Stage stage = Stage::Start;
    Waker waker;
    FrameCount measure;
    Clock::time_point settled;
    app::MainWindowSeams seams;
    seams.after_frame = [&](app::AppState& state, kavri::KitContext& kit) {
        switch (stage) {
            case Stage::Start:
                if (take) app::run_file_command(state, kit, app::ImportAudio{*take});
                stage = Stage::Loading;
                break;
            case Stage::Loading:
                if (state.clip_correction && !state.clip_correction->notes.empty() &&
                    app::is_audio_loaded(state.audio)) {
                    stage = Stage::Settling;
                    settled = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(play ? 1.0 : kWindowSettleSeconds));
                    if (play) {
                        // As a user closing the start screen on the demo, then pressing play.
                        state.ui.start_screen_open = false;
                        app::apply_app_action(state, kit, app::action::TransportPlay{});
                    }
                    waker.at(kit, settled);
                }
                break;
            case Stage::Settling:
                if (Clock::now() >= settled) {
                    stage = Stage::Measuring;
                    measure.start(kit, seconds, waker);
                }
                break;
            case Stage::Measuring:
                return measure.frame();
        }
        // While loading, the jobs' messages wake the loop; a last look every second.
        if (stage == Stage::Loading) kit.request_repaint_after(1.0);
        return true;
    };
    if (auto ran = app::launch_main_window(std::nullopt, std::move(seams)); !ran) {
        std::printf("the window did not start: %s\n", ran.error().c_str());
        return std::nullopt;
    }
    return measure.reading();
}

// A window of the main window's size showing one still image, then waiting.
std::optional<Reading> still_window_case(double seconds) {
    kavri::KitContext kit;
    kavri::FontOptions fonts;
    fonts.cjk = false;  // nothing is written
    kavri::build_font_definitions(kit, fonts);
    const kavri::WindowOptions options = app::main_window_options();
    auto window = kavri::KitWindow::open(options, kit);
    if (!window) return std::nullopt;
    std::vector<std::uint8_t> image(std::size_t(options.width) * options.height * 4);
    for (std::size_t i = 0; i < image.size() / 4; ++i) {
        const std::size_t x = i % options.width;
        const std::size_t y = i / options.width;
        image[4 * i] = static_cast<std::uint8_t>(x * 255 / options.width);
        image[4 * i + 1] = static_cast<std::uint8_t>(y * 255 / options.height);
        image[4 * i + 2] = 96;
        image[4 * i + 3] = 255;
    }
    const kavri::TextureHandle texture = (*window)->upload_texture(image, options.width, options.height);
    const auto draw = [&] {
        ImGui::GetBackgroundDrawList()->AddImage(texture, {0.0f, 0.0f}, ImGui::GetIO().DisplaySize);
    };
    const kavri::Color clear = app::window_clear_color();
    (*window)->draw_frame(draw, clear);
    Waker waker;
    FrameCount measure;
    waker.at(kit, Clock::now() +
                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kWindowSettleSeconds)));
    bool measuring = false;
    while ((*window)->collect_events(true)) {
        (*window)->draw_frame(draw, clear);
        if (!measuring) {
            measuring = true;
            measure.start(kit, seconds, waker);
        } else if (!measure.frame()) {
            break;
        }
    }
    (*window)->release_texture(texture);
    return measure.reading();
}

// Child: one window case; writes "frames cpu" to `result`.
int run_window_case(std::string_view kind, const fs::path& take, double seconds, const fs::path& result) {
    std::optional<Reading> r;
    if (kind == "idle") r = window_case(take, false, seconds);
    if (kind == "playing") r = window_case(std::nullopt, true, seconds);
    if (kind == "still") r = still_window_case(seconds);
    if (r) std::ofstream(result) << r->frames_per_second << ' ' << r->cpu_percent << '\n';
    std::fflush(nullptr);
    std::quick_exit(r ? 0 : 1);
}

// ---- the run ----
std::optional<Reading> window_child(const fs::path& self, const std::string& kind, const fs::path& folder,
                                    double seconds) {
    const fs::path result = folder / "result.txt";
    fs::remove(result);
    const std::vector<platform::OsString> args{"--window", kind, (folder / "take.wav").string(),
                                               std::to_string(seconds), result.string()};
    auto child = platform::ChildProcess::start(self, args);
    if (!child || child->wait().value_or(1) != 0) return std::nullopt;
    Reading r;
    std::ifstream in(result);
    if (!(in >> r.frames_per_second >> r.cpu_percent)) return std::nullopt;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<platform::OsString> arguments(argv + 1, argv + argc);
    const fs::path self = fs::canonical("/proc/self/exe");
    if (arguments.size() == 5 && arguments[0] == "--window") {
        return run_window_case(arguments[1], arguments[2], std::atof(arguments[3].c_str()), arguments[4]);
    }
    const std::string seconds_text = arguments.empty() ? "10" : arguments[0];
    const std::string part = arguments.size() > 1 ? arguments[1] : "";
    const double seconds = std::atof(seconds_text.c_str());
    if (!(seconds > 0.0) || arguments.size() > 2) {
        std::printf("usage: ui-idle-bench [seconds [part]]\n");
        return 2;
    }
    std::vector<platform::OsString> inside{seconds_text};
    if (!part.empty()) inside.push_back(part);
    if (const std::optional<int> ran = bench::run_in_virtual_display(self, inside)) return *ran;
    capture::testing::PrivatePulseServer pulse;
    const std::optional<fs::path> session = bench::private_session(pulse, "ui-idle-bench");
    if (!session) return 2;
    const fs::path folder = *session;
    if (!bench::write_sung_take(folder / "take.wav", kTakeSeconds)) return 2;
    // The editor sings a take of the development set when there is one, else the synthetic take.
    const fs::path devset_take = fs::path(build_paths::kDevsetDir) / "solfege_1011.flac";
    const fs::path editor_take = fs::exists(devset_take) ? devset_take : folder / "take.wav";

    const std::string host_seconds = std::to_string(static_cast<int>(seconds + kEditorSettleSeconds + 60.0));
    const std::string bundle = build_paths::kSorvintBundle;
    struct Case {
        std::string name;
        std::function<std::optional<Reading>()> run;
    };
    const std::vector<Case> cases{
        {"editor idle",
         [&] {
             return editor_case({"--bundle", bundle, "--seconds", host_seconds}, seconds);
         }},
        {"editor with audio",
         [&] {
             return editor_case({"--bundle", bundle, "--audio", editor_take.string(), "--seconds", host_seconds},
                                seconds);
         }},
        {"editor static image (peer)",
         [&] {
             return editor_case({"--section", "knobs", "--size", "1180x760", "--still", "--seconds", host_seconds},
                                seconds);
         }},
        {"window idle, 3-minute take", [&] { return window_child(self, "idle", folder, seconds); }},
        {"window playing the demo", [&] { return window_child(self, "playing", folder, seconds); }},
        {"window static image (peer)", [&] { return window_child(self, "still", folder, seconds); }},
    };
    int failures = 0;
    for (const Case& c : cases) {
        if (c.name.find(part) == std::string::npos) continue;
        const std::optional<Reading> r = c.run();
        if (!r) ++failures;
        std::printf("%s\n", line(c.name, r).c_str());
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
