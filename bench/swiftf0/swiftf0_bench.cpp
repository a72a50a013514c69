// The neural pitch detector on 60 s of sung audio with 1 and 2 threads, and the
// same chunked model runs made through onnxruntime-node's own binding in node.
// Prints both real-time factors and our time over the peer's (our overhead),
// and how long a cancelled detection takes to return.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.hpp"
#include "onnx/ort_library.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"
#include "benchmark_run.hpp"
#include "median_recorder.hpp"

namespace {

// The length of the generated take and the numerator of the printed real-time factors, so the two
// stay in step. The benchmark names carry "60s" as plain text and do not follow a change here.
constexpr double kSeconds = 60.0;
// Serves three times: as the script's last argument, as the number of lines expected back, and as
// the iteration count, so each iteration reports a pass of its own.
constexpr int kPeerPasses = 3;

// A harmonic voice over a scale of notes with vibrato and short breaths, at the analysis rate.
pcm::AudioBuffer sung_minute() {
    pcm::AudioBuffer take;
    take.sample_rate = pitch::kAnalysisRate;
    const std::size_t samples = static_cast<std::size_t>(kSeconds * pitch::kAnalysisRate);
    const double notes[] = {196.0, 220.0, 246.94, 261.63, 293.66, 329.63, 293.66, 261.63};
    double phase = 0.0;
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / pitch::kAnalysisRate;
        // Each note lasts 0.6 s and the scale repeats after eight. At t = 1.5 s, note is 2 and
        // into is 0.3, which sounds 246.94 Hz.
        const std::size_t note = static_cast<std::size_t>(t / 0.6);
        const double into = t - note * 0.6;
        // Vibrato of 20 cents either way, 5.5 times a second: 220 Hz peaks near 222.6 Hz.
        const double f = notes[note % 8] * std::exp2(20.0 * std::sin(2 * std::numbers::pi * 5.5 * t) / 1200.0);
        // The phase is summed sample by sample because f keeps changing; computing it as f times t
        // would make it jump at each new note.
        phase += 2 * std::numbers::pi * f / pitch::kAnalysisRate;
        double s = 0.0;
        for (int h = 1; h <= 8; ++h) s += std::sin(h * phase) / (h * h);
        // The last 0.08 s of each note is silent, while the phase runs on underneath.
        take.samples.push_back(into < 0.52 ? static_cast<float>(0.4 * s) : 0.0f);
    }
    return take;
}

const pcm::AudioBuffer& input() {
    static const pcm::AudioBuffer take = sung_minute();
    return take;
}

std::shared_ptr<pitch::SwiftF0Detector> detector(std::uint64_t threads) {
    static std::map<std::uint64_t, std::shared_ptr<pitch::SwiftF0Detector>> open;
    // One detector is kept per thread count. If opening throws, the slot stays null and the next
    // call tries again.
    auto& slot = open[threads];
    if (!slot) {
        auto identity = onnx::check_ort_library(build_paths::kRuntime);
        if (!identity) throw std::runtime_error(identity.error());
        auto opened = pitch::open_swiftf0_session(*identity, std::nullopt, threads);
        if (!opened) throw std::runtime_error(opened.error().message());
        slot = *opened;
    }
    return slot;
}

void ours(benchmark::State& state) {
    // Fetched ahead of the loop so that opening the session is not timed.
    const auto d = detector(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        auto track = d->detect(input(), {}, concurrency::new_cancel_token(), {});
        if (!track) state.SkipWithError(track.error().message().c_str());
        benchmark::DoNotOptimize(track);
    }
}

// Node's own timing of its passes (session creation and start-up excluded).
void peer(benchmark::State& state) {
    const std::string node = build_paths::kNode;
    if (node.empty() || !std::filesystem::exists(build_paths::kNodeModules)) {
        state.SkipWithError("node or onnxruntime-node (MELVANE_ORT_NODE_MODULES) is missing");
        // After SkipWithError the body runs zero times; the loop only takes the state through its
        // usual start and finish.
        for (auto _ : state) {
        }
        return;
    }
    const std::filesystem::path samples = std::filesystem::temp_directory_path() / "swiftf0-bench-samples.f32";
    {
        // The inner scope closes the stream, and so flushes it, before node opens the file.
        std::ofstream out(samples, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input().samples.data()),
                  static_cast<std::streamsize>(input().samples.size() * sizeof(float)));
    }
    // NODE_PATH is set for this one command, and the single quotes keep paths with spaces whole.
    const std::string command = fmt::format("NODE_PATH='{}' '{}' '{}' '{}' '{}' {} {}", build_paths::kNodeModules, node,
                                            build_paths::kPeerScript, build_paths::kModel, samples.string(),
                                            state.range(0), kPeerPasses);
    std::vector<double> passes;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe) != nullptr) passes.push_back(std::strtod(line, nullptr));
        ::pclose(pipe);
    }
    // Removed only after pclose has waited for the child to exit, since the script takes its
    // samples from this file.
    std::filesystem::remove(samples);
    // The count also covers a pipe that did not open and a script that stopped early; the exit
    // status is not consulted.
    if (passes.size() != kPeerPasses) {
        state.SkipWithError("the node peer failed");
        for (auto _ : state) {
        }
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) state.SetIterationTime(passes[next++ % passes.size()]);
}

// Time from cancelling a running detection of the minute to its return.
void cancel_latency(benchmark::State& state) {
    const auto d = detector(1);
    for (auto _ : state) {
        const auto token = concurrency::new_cancel_token();
        // Written by the canceller thread and read only after join, which orders the two accesses.
        std::chrono::steady_clock::time_point cancelled_at;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Stamped before the cancel call, so the latency includes the call itself.
            cancelled_at = std::chrono::steady_clock::now();
            token.cancel();
        });
        auto track = d->detect(input(), {}, token, {});
        // Taken before join, so that waiting for the canceller thread is not counted.
        const auto returned_at = std::chrono::steady_clock::now();
        canceller.join();
        if (track) state.SkipWithError("the detection ended before it was cancelled");
        state.SetIterationTime(std::chrono::duration<double>(returned_at - cancelled_at).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const int threads : {1, 2}) {
        benchmark::RegisterBenchmark("swiftf0_detect_60s", ours)->Arg(threads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark("onnxruntime_node_runs_60s", peer)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kPeerPasses);
    }
    benchmark::RegisterBenchmark("swiftf0_cancel_latency", cancel_latency)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    // Builds the take now; otherwise the first detection to ask for it would include its synthesis
    // in the timing.
    input();
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    for (const char* threads : {"1", "2"}) {
        // The argument follows the registered name after a slash, so renaming a benchmark above
        // means changing it here too.
        const auto m = recorder.medians(std::string("swiftf0_detect_60s/") + threads,
                                        std::string("onnxruntime_node_runs_60s/") + threads);
        if (!m) continue;
        // With medians of 1.5 s for ours and 1.2 s for the peer this prints 40.0x, 50.0x and
        // 1.250; above 1 ours is slower.
        fmt::print("{} thread(s): real-time factor ours {:.1f}x, onnxruntime-node {:.1f}x; ours/peer time {:.3f}\n",
                   threads, kSeconds / m->ours, kSeconds / m->peer, m->ours / m->peer);
    }
    return 0;
}
