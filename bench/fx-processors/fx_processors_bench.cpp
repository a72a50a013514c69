// CPU seconds per second of audio of the rack's processors, on 60 s of
// stereo audio at 48000 Hz in 512-frame blocks, beside command-line peers run
// on the same audio in the same run: ffmpeg's acompressor, aecho and chorus,
// and the swh LADSPA plate through applyplugin. A peer's figure is its CPU
// time minus that of the same tool's pass-through run (ffmpeg's anull, the
// LADSPA amp), per second of audio; the ratio is peer / ours (above 1: ours
// is cheaper). Later processors add a row to kRows and a peer to kPeers.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "fx/compressor/studio_compressor.hpp"
#include "fx/dattorro_reverb.hpp"
#include "fx/delay/stereo_delay_engine.hpp"
#include "fx/modulation/ensemble_voices.hpp"
#include "fx/spatial/dimension_chorus.hpp"

extern char** environ;

namespace {

constexpr double kSeconds = 60.0;
constexpr std::size_t kRate = 48000;
constexpr std::size_t kFrames = static_cast<std::size_t>(kSeconds * kRate);
constexpr std::size_t kBlock = 512;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Phrases of a voiced tone with vibrato and harmonics at changing levels,
// breath noise between them; fixed seed.
const Stereo& program() {
    static const Stereo audio = [] {
        Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        std::uint64_t seed = 0x5eed;
        auto random = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return static_cast<double>(seed >> 11) / 9007199254740992.0;
        };
        double phase = 0.0;
        for (std::size_t n = 0; n < kFrames; ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double phrase = std::fmod(t, 3.0);
            const double level = phrase < 2.2 ? 0.2 + 0.6 * std::fabs(std::sin(1.3 * t)) : 0.0;
            phase += (220.0 + 4.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) / kRate;
            double v = 0.0;
            for (int k = 1; k <= 6; ++k) v += std::sin(2.0 * std::numbers::pi * k * phase) / k;
            const double breath = 0.01 * (random() - 0.5);
            s.left[n] = static_cast<float>(0.5 * level * v + breath);
            s.right[n] = static_cast<float>(0.45 * level * v - breath);
        }
        return s;
    }();
    return audio;
}

// Runs `process(left, right)` over the whole program in blocks.
template <typename Process>
void run_blocks(benchmark::State& state, Process&& process) {
    Stereo work = program();
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += kBlock) {
            const std::size_t n = std::min(kBlock, kFrames - at);
            process(std::span(work.left).subspan(at, n), std::span(work.right).subspan(at, n));
        }
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
    }
}

void studio_compressor(benchmark::State& state) {
    fx::StudioCompressor c = fx::new_studio_compressor(48000.0f, {-24, 4, 10, 120, 6, 0});
    fx::set_compressor_sidechain(c, {.key_low_cut_hz = 80, .rms_blend = 0.5f});
    run_blocks(state, [&](std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) {
            const fx::CompressorFrame f = fx::process_compressor_frame(c, l[n], r[n]);
            const auto out = fx::crossfade_wet_frame(f, {l[n] * f.gain[0], r[n] * f.gain[1]});
            l[n] = out[0];
            r[n] = out[1];
        }
    });
}

void stereo_delay(benchmark::State& state) {
    fx::StereoDelayEngine e = fx::new_stereo_delay_engine(1400.0f, 48000.0f);
    fx::configure_stereo_delay_now(e, {350, 0.35f, 0.25f, 4500, 80, false});
    run_blocks(state, [&](std::span<float> l, std::span<float> r) { fx::render_stereo_delay_block(e, l, r); });
}

void plate_reverb(benchmark::State& state) {
    fx::DattorroReverb rv = fx::new_dattorro_reverb(48000.0f);
    fx::set_reverb_mix(rv, 0.25f);
    run_blocks(state, [&](std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) std::tie(l[n], r[n]) = fx::process_reverb_sample(rv, l[n], r[n]);
    });
}

void dimension_chorus(benchmark::State& state) {
    fx::DimensionChorus chorus = fx::new_dimension_chorus(48000.0f);
    fx::set_dimension_chorus_enabled(chorus, true, {});
    run_blocks(state, [&](std::span<float> l, std::span<float> r) {
        for (std::size_t n = 0; n < l.size(); ++n) {
            const auto out = fx::process_dimension_chorus_frame(chorus, l[n], r[n], l[n], r[n]);
            l[n] = out[0];
            r[n] = out[1];
        }
    });
}

void ensemble(benchmark::State& state) {
    std::array<fx::EnsembleVoices, 2> voices = {fx::new_ensemble_voices(48000.0f), fx::new_ensemble_voices(48000.0f)};
    run_blocks(state, [&](std::span<float> l, std::span<float> r) {
        fx::process_ensemble_block(voices[0], l);
        fx::process_ensemble_block(voices[1], r);
    });
}

// A peer: a command, and the same tool's pass-through command.
struct Peer {
    std::string name;
    std::vector<std::string> command;
    std::vector<std::string> pass_through;
};

struct Row {
    const char* benchmark;
    void (*run)(benchmark::State&);
    const char* peer;
};

constexpr Row kRows[] = {
    {"studio_compressor", studio_compressor, "ffmpeg acompressor"},
    {"stereo_delay_engine", stereo_delay, "ffmpeg aecho"},
    {"plate_reverb", plate_reverb, "swh plate (applyplugin)"},
    {"dimension_chorus", dimension_chorus, "ffmpeg chorus"},
    {"ensemble_voices", ensemble, "ffmpeg chorus"},
};

struct Files {
    std::string raw;   // interleaved stereo f32
    std::string wave;  // the mono sum as 16-bit WAV, for applyplugin
    std::string out;
};

Files write_inputs() {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = (dir / ("fx-processors-bench-" + std::to_string(::getpid()))).string();
    Files f{stem + ".f32", stem + ".wav", stem + "-out.wav"};
    const Stereo& s = program();
    std::vector<float> interleaved(2 * kFrames);
    std::vector<std::int16_t> mono(kFrames);
    for (std::size_t n = 0; n < kFrames; ++n) {
        interleaved[2 * n] = s.left[n];
        interleaved[2 * n + 1] = s.right[n];
        mono[n] = static_cast<std::int16_t>(std::lround(std::clamp((s.left[n] + s.right[n]) * 0.5f, -1.0f, 1.0f) * 32767));
    }
    std::ofstream(f.raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(interleaved.data()), static_cast<std::streamsize>(interleaved.size() * 4));
    std::ofstream wav(f.wave, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(kFrames * 2);
    wav.write("RIFF", 4);
    u32(36 + data_bytes);
    wav.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav.write("data", 4);
    u32(data_bytes);
    wav.write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(data_bytes));
    return f;
}

// The child's user and system CPU seconds, or nothing when it could not run
// or failed.
std::optional<double> child_cpu_seconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const bool ran = ::posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0 &&
                     ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (!ran) return std::nullopt;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The least of five runs: the machine's other load only ever adds time.
std::optional<double> least_cpu_seconds(const std::vector<std::string>& args) {
    std::optional<double> least;
    for (int run = 0; run < 5; ++run) {
        const auto seconds = child_cpu_seconds(args);
        if (!seconds) return std::nullopt;
        least = least ? std::min(*least, *seconds) : *seconds;
    }
    return least;
}

std::vector<Peer> peers(const Files& f) {
    const auto ffmpeg = [&](const std::string& filter) {
        return std::vector<std::string>{"ffmpeg", "-v", "error", "-nostdin", "-f", "f32le", "-ar", "48000", "-ac", "2",
                                        "-i", f.raw, "-af", filter, "-f", "null", "-"};
    };
    const std::string ladspa = "/usr/lib/ladspa/";
    return {
        {"ffmpeg acompressor", ffmpeg("acompressor=threshold=0.063:ratio=4:attack=10:release=120"), ffmpeg("anull")},
        {"ffmpeg aecho", ffmpeg("aecho=1:1:350:0.35"), ffmpeg("anull")},
        {"ffmpeg chorus", ffmpeg("chorus=0.6:0.9:9|16|23:0.5|0.4|0.3:0.65|0.8|0.9:3.2|3|2.5"), ffmpeg("anull")},
        {"swh plate (applyplugin)",
         {"applyplugin", f.wave, f.out, ladspa + "plate_1423.so", "plate", "4.255", "0.25", "0.25"},
         {"applyplugin", f.wave, f.out, ladspa + "amp.so", "amp_mono", "1"}},
    };
}

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu_seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                cpu_seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Row& row : kRows) benchmark::RegisterBenchmark(row.benchmark, row.run)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    program();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    const Files files = write_inputs();
    std::map<std::string, std::optional<double>> peer_figures;
    for (const Peer& peer : peers(files)) {
        const auto busy = least_cpu_seconds(peer.command);
        const auto idle = least_cpu_seconds(peer.pass_through);
        peer_figures[peer.name] = busy && idle ? std::optional<double>((*busy - *idle) / kSeconds) : std::nullopt;
    }
    for (const std::string& path : {files.raw, files.wave, files.out}) std::filesystem::remove(path);

    fmt::print("\nCPU seconds per second of audio, 48000 Hz stereo in {}-frame blocks:\n", kBlock);
    fmt::print("{:<22} {:>10}   {:<26} {:>10} {:>8}\n", "processor", "ours", "peer", "peer", "ratio");
    for (const Row& row : kRows) {
        const auto found = recorder.cpu_seconds.find(row.benchmark);
        if (found == recorder.cpu_seconds.end()) continue;
        const double ours = found->second / kSeconds;
        const auto peer = peer_figures[row.peer];
        if (peer) {
            fmt::print("{:<22} {:>10.6f}   {:<26} {:>10.6f} {:>7.2f}x\n", row.benchmark, ours, row.peer, *peer, *peer / ours);
        } else {
            fmt::print("{:<22} {:>10.6f}   {:<26} {:>10} {:>8}\n", row.benchmark, ours, row.peer, "missing", "-");
        }
    }
    return 0;
}
