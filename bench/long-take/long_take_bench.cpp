// An hour-long take from end to end: a synthetic sung mono take at 44.1 kHz
// written as a 16-bit WAV, linked and analysed with YIN, one note in its 55th
// minute raised, exported to a float WAV and a 24-bit FLAC in render windows
// (each export's peak resident memory printed, the peak started over before
// it), the WAV's frames from the 55th minute compared with one render of a
// window there, and the preview rendered and played from the 55th minute on a
// null device, then from the start and from the 55th minute through PortAudio
// into a private PulseAudio daemon's null sink, whose monitor is recorded. A
// pan other than 0 pans the track, so that the preview is stereo. The peer:
// sox turning the same WAV into a FLAC, its peak resident memory from
// /usr/bin/time.
//
//   long-take-bench [minutes [pan]]     (defaults 60 and 0)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "audio_device/hosts/null_output_host.hpp"
#include "audio_device/hosts/portaudio_host.hpp"
#include "capture/testing/private_pulse_server.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/export/delivery.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/playback/playback_controller.hpp"
#include "engine/project/source_link.hpp"
#include "engine/render/render_windows.hpp"
#include "engine/service/engine_service.hpp"
#include "platform/child_process.hpp"
#include "platform/process_memory.hpp"
#include "resident_memory.hpp"
#include "sung_notes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = bench::kSungRate;
constexpr double kLateSeconds = 55.0 * 60.0;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// Interleaved stereo floats of a float WAV written by the export: frames
// [first, first + count) after its 68-byte header.
std::vector<float> wav_frames(const fs::path& path, std::uint64_t first, std::uint64_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(68 + first * 8));
    std::vector<float> out(count * 2);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 4));
    if (!in) out.clear();
    return out;
}

struct Export {
    bool ok = false;
    double seconds = 0.0;
    std::uint64_t peak_kib = 0;
};

Export export_to(const engine::EngineService& engine, const engine::SessionSnapshot& snapshot, const fs::path& path,
                 codec::AudioEncoding encoding) {
    const codec::ExportSettings settings{0, codec::ExportFormat::audio(encoding), codec::NoDither{}};
    engine::ExportRequest request;
    request.settings = settings;
    request.path = path;
    platform::release_free_memory();
    bench::reset_peak_resident();
    const auto start = Clock::now();
    auto written = engine::export_selection_render(engine, snapshot, request, settings, path, nullptr, true,
                                                   concurrency::new_cancel_token(), {});
    Export out{written.has_value(), seconds_since(start), bench::peak_resident_kib()};
    if (!written) std::printf("export to %s failed: %s\n", path.c_str(), written.error().message().c_str());
    return out;
}

// Plays `preview` from the late position on a null device and compares one
// second of what the device received with the preview's frames there.
bool plays_from_late(const playback::PreviewChannels& preview) {
    audio_device::NullHostConfig config;
    config.devices[0].default_format = audio_device::OutputFormat{2, kRate, std::nullopt, audio_device::OutputSampleFormat::F32};
    config.capture_bytes = std::size_t{kRate} * 8;
    auto host = std::make_shared<audio_device::NullOutputHost>(config);
    engine::PlaybackControllerState state(engine::PlaybackEnvironment{host});
    engine::SharedPlaybackStatus status;
    std::atomic<bool> loaded{false};
    const engine::RepaintCallback repaint = [] {};
    engine::handle_playback_command(state, {engine::PlaybackCommand::LoadPreview{1, preview, preview}}, loaded, status,
                                    repaint);
    engine::handle_playback_command(state, {engine::PlaybackCommand::PlayFrom{kLateSeconds}}, loaded, status, repaint);
    if (!loaded.load() || !host->run_frames(kRate)) return false;
    const auto bytes = host->captured();
    std::vector<float> sent(bytes.size() / 4);
    std::memcpy(sent.data(), bytes.data(), sent.size() * 4);
    const auto first = static_cast<std::uint64_t>(kLateSeconds * kRate);
    const pcm::PagedChannel& right_channel = preview.split() ? *preview.right : *preview.left;
    double energy = 0.0;
    bool equal = sent.size() >= 2 * kRate;
    for (std::uint64_t i = 0; equal && i < kRate; ++i) {
        const float left = preview.left->at(first + i);
        const float right = right_channel.at(first + i);
        equal = sent[2 * i] == left && sent[2 * i + 1] == right;
        energy += double(left) * left;
    }
    engine::handle_playback_command(state, {engine::PlaybackCommand::Shutdown{}}, loaded, status, repaint);
    std::printf("played from %.0f s: %s, rms %.3f\n", kLateSeconds, equal ? "the preview's frames" : "OTHER FRAMES",
                std::sqrt(energy / kRate));
    return equal && energy > 0.0;
}

// The root mean square of both channels of `preview` over frames [first, first + count).
double preview_rms(const playback::PreviewChannels& preview, std::uint64_t first, std::uint64_t count) {
    const pcm::PagedChannel& right = preview.split() ? *preview.right : *preview.left;
    double energy = 0.0;
    for (std::uint64_t i = first; i < first + count; ++i) {
        energy += double(preview.left->at(i)) * preview.left->at(i) + double(right.at(i)) * right.at(i);
    }
    return std::sqrt(energy / static_cast<double>(2 * count));
}

// The root mean square of a float32 stereo recording after its first `skip` frames; -1 when shorter.
double recording_rms(const fs::path& raw, std::uint64_t skip) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    if (samples.size() <= 2 * skip) return -1.0;
    double energy = 0.0;
    for (std::size_t i = 2 * skip; i < samples.size(); ++i) energy += double(samples[i]) * samples[i];
    return std::sqrt(energy / static_cast<double>(samples.size() - 2 * skip));
}

// Plays `preview` through PortAudio into a private PulseAudio daemon's null
// sink from the start and from the late position, recording the sink's
// monitor for two seconds each; passes when every recording holds sound as
// loud as the preview there, within a factor of two.
bool plays_into_a_sink(const playback::PreviewChannels& preview) {
    constexpr std::uint32_t kSinkRate = 48000;
    constexpr double kHeardSeconds = 2.0;
    capture::testing::PrivatePulseServer pulse;
    if (!pulse.ok()) {
        std::printf("the private PulseAudio daemon did not start\n");
        return false;
    }
    engine::PlaybackControllerState state(engine::PlaybackEnvironment{std::make_shared<audio_device::PortAudioHost>()});
    engine::SharedPlaybackStatus status;
    std::atomic<bool> loaded{false};
    const engine::RepaintCallback repaint = [] {};
    engine::handle_playback_command(state, {engine::PlaybackCommand::LoadPreview{1, preview, preview}}, loaded, status,
                                    repaint);
    bool heard = loaded.load();
    if (!heard) std::printf("the preview did not load on the PulseAudio output\n");
    for (const double from : {0.0, kLateSeconds}) {
        if (!heard) break;
        const fs::path raw = pulse.folder() / "monitor.raw";
        auto recorder = pulse.start("parec", {"-d", "null.monitor", "--format=float32le", "--rate=48000",
                                              "--channels=2", "--latency-msec=20", raw.string()});
        if (!recorder) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // connected before the sound starts
        engine::handle_playback_command(state, {engine::PlaybackCommand::PlayFrom{from}}, loaded, status, repaint);
        // The recording's first half second is before the sound and the
        // output's start; the next two seconds are compared.
        std::this_thread::sleep_for(std::chrono::duration<double>(1.0 + kHeardSeconds));
        engine::handle_playback_command(state, {engine::PlaybackCommand::Pause{}}, loaded, status, repaint);
        ::kill(recorder->pid(), SIGTERM);
        (void)recorder->wait();
        const double recorded = recording_rms(raw, kSinkRate);
        const auto first = static_cast<std::uint64_t>(from * kRate);
        const double rendered = preview_rms(preview, first, static_cast<std::uint64_t>(kHeardSeconds * kRate));
        heard = recorded > 0.0 && recorded > rendered / 2.0 && recorded < rendered * 2.0;
        std::printf("played from %.0f s into a null sink: the monitor's rms %.3f, the preview's %.3f: %s\n", from,
                    recorded, rendered, heard ? "heard" : "NOT HEARD");
    }
    engine::handle_playback_command(state, {engine::PlaybackCommand::Shutdown{}}, loaded, status, repaint);
    return heard;
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60.0;
    const float pan = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.0f;
    if (!(pan >= -1.0f && pan <= 1.0f)) {
        std::printf("the pan lies in -1 ..= 1\n");
        return 2;
    }
    if (!(minutes * 60.0 > kLateSeconds + 1.0)) {
        std::printf("the take must be longer than 55 minutes\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is made: the run is long
    const auto frames = static_cast<std::uint64_t>(minutes * 60.0 * kRate);
    char pattern[] = "/tmp/long-take-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;
    const fs::path wav = folder / "take.wav";
    const auto token = concurrency::new_cancel_token();
    int failures = 0;
    if (!bench::write_sung_take(wav, minutes * 60.0)) return 2;
    std::printf("take: %.1f min mono at %u Hz (%.0f MiB decoded), pan %.2f\n", minutes, kRate, frames * 4.0 / 1048576.0, pan);

    const engine::EngineConfig config = engine::default_engine_config();
    auto built = engine::build_engine(config, engine::default_asset_importer());
    if (!built) return 2;
    const engine::EngineService& engine = **built;
    auto start = Clock::now();
    auto asset = engine::link_audio_asset(wav, engine::import_decode_limits(config), config.packet_frame_capacity, token);
    if (!asset) {
        std::printf("link failed: %s\n", asset.error().message().c_str());
        return 1;
    }
    auto project = engine::create_project("Long take", kRate);
    if (!project) return 2;
    project->assets.push_back(*asset);
    engine::Track track = engine::create_track("Lead Vocal");
    track.pan = pan;
    track.clips.push_back(engine::create_clip(*asset, "Take", 0));
    project->tracks.push_back(std::move(track));
    engine::PitchAnalysisSettings yin;
    yin.use_yin = 1;
    auto analysis =
        engine::analyze_asset_pitch_cached(engine, *project, asset->id, yin, pitch::kImportedTakeSegmentation, token);
    if (!analysis) {
        std::printf("analysis failed: %s\n", analysis.error().message().c_str());
        return 1;
    }
    std::printf("linked and analysed in %.1f s: %zu notes, peak %.0f MiB\n", seconds_since(start),
                analysis->notes.notes.size(), mib(bench::peak_resident_kib()));
    const auto late = static_cast<std::uint64_t>(kLateSeconds * kRate);
    for (const pitch::Note& note : analysis->notes.notes) {
        if (note.range.start < late) continue;
        pitch::NoteEdit edit;
        edit.id = note.id;
        edit.manual_cents = 150.0f;
        project->tracks[0].clips[0].note_edits.push_back(edit);
        break;
    }
    engine::SessionSnapshot snapshot;
    snapshot.project = std::make_shared<const engine::Project>(*std::move(project));
    snapshot.analyses.emplace(asset->id, std::make_shared<const engine::AnalysisResult>(*std::move(analysis)));

    const fs::path exported = folder / "corrected.wav";
    const Export as_wav = export_to(engine, snapshot, exported, codec::AudioEncoding::WavFloat);
    const Export as_flac = export_to(engine, snapshot, folder / "corrected.flac", codec::AudioEncoding::Flac24);
    failures += !as_wav.ok + !as_flac.ok;
    std::printf("export float WAV: %.1f s, peak %.0f MiB\n", as_wav.seconds, mib(as_wav.peak_kib));
    std::printf("export 24-bit FLAC: %.1f s, peak %.0f MiB\n", as_flac.seconds, mib(as_flac.peak_kib));
    const std::uint64_t peer = bench::peer_peak_resident_kib(folder, {"/usr/bin/sox", wav.string(), (folder / "sox.flac").string()});
    std::printf("peer sox WAV to FLAC: peak %.0f MiB\n", mib(peer));

    // The exported frames from the 55th minute against one render of a window there.
    engine::RenderRequest window;
    window.range = std::pair{late, late + (std::uint64_t{1} << 16)};
    auto rendered = engine::render_project(engine, snapshot, window, std::nullopt, std::nullopt, token);
    const bool same = rendered && wav_frames(exported, late, std::uint64_t{1} << 16) == rendered->mix->samples;
    std::printf("exported frames from %.0f s: %s\n", kLateSeconds, same ? "equal to a window's render" : "DIFFERENT");
    failures += !same;

    platform::release_free_memory();
    bench::reset_peak_resident();
    start = Clock::now();
    auto preview = engine::render_compact_mix(engine, snapshot, {}, std::nullopt, token);
    if (!preview) {
        std::printf("preview failed: %s\n", preview.error().message().c_str());
        return 1;
    }
    std::printf("preview: %.1f s, %d channel(s), peak %.0f MiB\n", seconds_since(start),
                preview->preview.split() ? 2 : 1, mib(bench::peak_resident_kib()));
    failures += !plays_from_late(preview->preview);
    failures += !plays_into_a_sink(preview->preview);
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
