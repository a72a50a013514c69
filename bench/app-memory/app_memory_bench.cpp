// The application's memory as a user meets it: the melvane window (software
// OpenGL under a virtual display) with a private PulseAudio daemon whose null
// sink is the output, one process per take: no take, the demo (15.7 s), and
// synthetic sung takes of 60, 180 and 600 s. Each waits until the analysis
// has shown its notes and the preview is loaded, settles, reads its resident
// memory; makes 10 note edits, settles, reads it again; the analysis peak is
// the process's peak resident memory from the import to the first reading. Beside
// each reading, the owners: glibc's heap in use and held free, the resident
// anonymous and file pages, and the engine's caches by what they hold. The
// peer: ffmpeg decoding the 600 s take, its peak from /usr/bin/time.
//
//   app-memory-bench [settle-seconds]     (default 30; run as is: it starts
//                                          its own virtual display)
//
// Lines: "take <seconds> s: analysed <MiB> MiB, edited <MiB> MiB, peak <MiB>
// MiB" (0 for no take), then "growth <MiB> MiB/s" between 60 and 600 s.

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/state/app_state.hpp"
#include "app/state/audio/audio_link.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/frame_update.hpp"
#include "capture/testing/private_pulse_server.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/editing_session.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "resident_memory.hpp"
#include "sung_notes.hpp"
#include "window_drive.hpp"
#include "window_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEdits = 10;
constexpr double kDemoSeconds = 15.7;
constexpr double kTakes[] = {0.0, kDemoSeconds, 60.0, 180.0, 600.0};

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// A field of /proc/self/status in KiB ("VmRSS:", "RssAnon:"); 0 when absent.
std::uint64_t status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
    }
    return 0;
}

std::uint64_t resident_kib() { return status_kib("VmRSS:"); }

// glibc's heap in use: the arenas' allocated bytes and the mapped blocks.
double heap_mib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

std::string mib_text(std::uint64_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0); }

// Who holds the memory: the heap in use and free inside glibc's arenas, the
// resident anonymous and file pages, and each engine cache that holds bytes.
std::string memory_owners(const engine::EngineService& engine) {
    const struct mallinfo2 info = mallinfo2();
    std::string text = fmt::format("heap in use {} (mapped {}), free in arenas {}; anonymous {}, files {}; caches",
                                   mib_text(info.uordblks + info.hblkhd), mib_text(info.hblkhd),
                                   mib_text(info.fordblks), mib_text(status_kib("RssAnon:") * 1024),
                                   mib_text(status_kib("RssFile:") * 1024));
    const engine::ArtifactCacheSet& c = engine.caches();
    const std::pair<const char*, engine::CacheStats> caches[] = {
        {"decoded", c.decoded_audio.stats()},        {"rendered", c.rendered_audio.stats()},
        {"prepared", c.prepared_sources.stats()},    {"lead-attacks", c.lead_attacks.stats()},
        {"voice-attacks", c.voice_attacks.stats()},  {"voice-origins", c.voice_origins.stats()},
        {"attacks", c.attacks.stats()},              {"pitch", engine.pitch_tracks().stats()},
        {"notes", engine.note_sequences().stats()},  {"spectra", engine.spectra().stats()},
    };
    for (const auto& [name, stats] : caches) {
        if (stats.used_bytes != 0) text += fmt::format(" {} {} ({})", name, mib_text(stats.used_bytes), stats.entries);
    }
    return text;
}

struct Reading {
    double analysed = 0.0, edited = 0.0, peak = 0.0, heap_analysed = 0.0, heap_edited = 0.0;
    std::string owners_analysed, owners_edited;
};

// One take in this process: drives the window frame by frame.
class Drive {
public:
    Drive(double seconds, std::optional<fs::path> take, double settle) : seconds_(seconds), take_(std::move(take)), settle_(settle) {}

    bool after_frame(app::AppState& state, kavri::KitContext& kit) {
        const auto now = Clock::now();
        switch (stage_) {
        case Stage::Start:
            bench::reset_peak_resident();
            if (seconds_ == kDemoSeconds) app::run_file_command(state, kit, app::LoadDemo{});
            if (take_) app::run_file_command(state, kit, app::ImportAudio{*take_});
            stage_ = seconds_ == 0.0 ? Stage::Settle : Stage::Analysing;
            since_ = now;
            break;
        case Stage::Analysing:
            if (state.clip_correction && !state.clip_correction->notes.empty() && app::is_audio_loaded(state.audio)) {
                stage_ = Stage::Settle;
                since_ = now;
            }
            break;
        case Stage::Settle:
            if (seconds_since(now) < settle_) break;
            reading_.analysed = mib(resident_kib());
            reading_.heap_analysed = heap_mib();
            reading_.owners_analysed = memory_owners(*state.engine);
            reading_.peak = mib(bench::peak_resident_kib());
            if (seconds_ == 0.0) return false;
            stage_ = Stage::Editing;
            break;
        case Stage::Editing: {
            const auto& notes = state.clip_correction->notes;
            const pitch::NoteId note{notes[static_cast<std::size_t>(edits_) * notes.size() / kEdits].id};
            pitch::NoteEdit edit;
            edit.id = note;
            edit.manual_cents = 40.0f + 10.0f * static_cast<float>(edits_);
            engine::EditBatch batch{state.session.revision, {engine::edit::SetNoteEdit{edit, state.selected_clip}},
                                    std::nullopt};
            if (engine::apply_edit_batch(state.session, std::move(batch))) app::schedule_render(state);
            if (++edits_ == kEdits) {
                stage_ = Stage::SettleEdited;
                since_ = now;
            }
            break;
        }
        case Stage::SettleEdited:
            if (seconds_since(now) < settle_) break;
            reading_.edited = mib(resident_kib());
            reading_.heap_edited = heap_mib();
            reading_.owners_edited = memory_owners(*state.engine);
            return false;
        }
        kit.request_repaint_after(0.05);
        return true;
    }

    const Reading& reading() const { return reading_; }

private:
    enum class Stage { Start, Analysing, Settle, Editing, SettleEdited };
    double seconds_since(Clock::time_point now) const { return std::chrono::duration<double>(now - since_).count(); }

    double seconds_;
    std::optional<fs::path> take_;
    double settle_;
    Stage stage_ = Stage::Start;
    Clock::time_point since_;
    int edits_ = 0;
    Reading reading_;
};

// Child: one take; writes "analysed edited peak heap heap" to `result`, then
// a line of owners for each reading.
int run_take(double seconds, const fs::path& folder, double settle, const fs::path& result) {
    std::optional<fs::path> take;
    if (seconds != 0.0 && seconds != kDemoSeconds) {
        take = folder / ("take-" + std::to_string(static_cast<int>(seconds)) + ".wav");
        if (!fs::exists(*take) && !bench::write_sung_take(*take, seconds)) return 2;
    }
    Drive drive(seconds, take, settle);
    if (!bench::drive_main_window([&drive](app::AppState& state, kavri::KitContext& kit) {
            return drive.after_frame(state, kit);
        })) {
        return 1;
    }
    const Reading& r = drive.reading();
    std::ofstream(result) << r.analysed << ' ' << r.edited << ' ' << r.peak << ' ' << r.heap_analysed << ' '
                          << r.heap_edited << '\n'
                          << r.owners_analysed << '\n'
                          << r.owners_edited << '\n';
    bench::end_driven_process();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<platform::OsString> arguments(argv + 1, argv + argc);
    const std::optional<fs::path> self = platform::executable_path();
    if (!self) return 2;
    if (arguments.size() == 5 && arguments[0] == "--take") {
        return run_take(std::atof(arguments[1].c_str()), arguments[2], std::atof(arguments[3].c_str()), arguments[4]);
    }
    const std::string settle = arguments.empty() ? "30" : arguments[0];
    if (const std::optional<int> ran = bench::run_in_virtual_display(*self, {settle})) return *ran;
    capture::testing::PrivatePulseServer pulse;
    const std::optional<fs::path> session = bench::private_session(pulse, "app-memory-bench");
    if (!session) return 2;
    const fs::path folder = *session;
    std::vector<Reading> readings;
    int failures = 0;
    for (const double seconds : kTakes) {
        const fs::path result = folder / "result.txt";
        fs::remove(result);
        const std::vector<platform::OsString> args{"--take", std::to_string(seconds), folder.string(), settle,
                                                   result.string()};
        auto child = platform::ChildProcess::start(*self, args);
        const int code = child ? child->wait().value_or(2) : 2;
        Reading r;
        std::ifstream in(result);
        const bool read = static_cast<bool>(in >> r.analysed >> r.edited >> r.peak >> r.heap_analysed >> r.heap_edited);
        if (read) {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            std::getline(in, r.owners_analysed);
            std::getline(in, r.owners_edited);
        }
        if (code != 0 || !read) {
            std::printf("take %.1f s: failed (exit %d)\n", seconds, code);
            ++failures;
        } else if (seconds == 0.0) {
            std::printf("take 0 s: analysed %.0f MiB, edited 0 MiB, peak %.0f MiB (heap %.0f MiB)\n", r.analysed,
                        r.peak, r.heap_analysed);
        } else {
            std::printf("take %g s: analysed %.0f MiB, edited %.0f MiB, peak %.0f MiB (heap %.0f / %.0f MiB)\n",
                        seconds, r.analysed, r.edited, r.peak, r.heap_analysed, r.heap_edited);
        }
        if (!r.owners_analysed.empty()) std::printf("  analysed: %s\n", r.owners_analysed.c_str());
        if (!r.owners_edited.empty()) std::printf("  edited: %s\n", r.owners_edited.c_str());
        std::fflush(stdout);
        readings.push_back(r);
    }
    const double growth = (readings[4].edited - readings[2].edited) / (600.0 - 60.0);
    std::printf("peer ffmpeg decoding the 600 s take: peak %.0f MiB\n", mib(bench::peer_peak_resident_kib(folder, {"/usr/bin/ffmpeg", "-v", "quiet", "-i", (folder / "take-600.wav").string(), "-f", "null", "-"})));
    std::printf("growth %.2f MiB/s\n", growth);
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
