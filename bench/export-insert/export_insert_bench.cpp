// The host's overhead on the companion in an export: 60 s of a stereo take at
// 48000 Hz through export_through_insert (replacement instance, bounce,
// interleaving), beside a loop that calls the companion's process directly
// in 4096-frame blocks on an instance made from the same snapshot.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "build_paths.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/plugins/offline_inserts.hpp"
#include "median_recorder.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/hosted_insert.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "benchmark_run.hpp"

namespace {

// Times two routes from one frozen plug-in snapshot to 60 s of processed stereo, and compares
// their medians. companion_snapshot and take build their values on first use and keep them in
// function statics, so both benchmarks work from the same plug-in state and the same samples. The
// first hands them to the engine's export in every iteration, while the second makes one instance
// before its timing loop and then only feeds it blocks. main registers the pair under the names by
// which it later asks the recorder for their medians.
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 60 * kRate;
// A pass over the 2880000 frames takes 703 full blocks and a last one of 512 frames.
constexpr std::size_t kBlock = 4096;

// companion_snapshot returns a plain reference and has no way to report an error, so a failed
// set-up step ends the process with status 1.
[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    std::exit(1);
}

// The companion's live insert, frozen once.
const vst3host::InsertSnapshot& companion_snapshot() {
    static const vst3host::InsertSnapshot snapshot = [] {
        const std::filesystem::path bundle = build_paths::kSorvintBundle;
        auto module = vst3host::load_bundle_module(bundle);
        if (!module) fail(module.error().message());
        const std::filesystem::path module_file = bundle / "Contents" / "x86_64-linux" / "Sorvint.so";
        auto classes = vst3host::list_audio_classes((*module)->factory(), bundle, module_file, std::nullopt);
        if (!classes || classes->empty()) fail("the companion has no audio class");
        // The first listed class is taken; the check above makes sure that there is one.
        auto live = vst3host::create_hosted_processor(*module, classes->front(), "Melvane", kRate, kBlock);
        if (!live) fail(live.error().message());
        auto frozen = vst3host::snapshot_insert(vst3host::new_hosted_insert(std::move(*live)));
        if (!frozen) fail(frozen.error().message());
        return std::move(*frozen);
    }();
    return snapshot;
}

// A sung-like take: a vibrato tone with a slow level swell, in both channels.
const pcm::AudioBuffer& take() {
    static const pcm::AudioBuffer buffer = [] {
        pcm::AudioBuffer made;
        made.layout = pcm::ChannelLayout::stereo();
        made.sample_rate = kRate;
        made.samples.resize(2 * kFrames);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The inner sine shifts the phase by up to 1.5 cycles at 5 Hz, so the pitch swings
            // about 47 Hz (1.5 * 2 pi * 5) to either side of 220 Hz.
            const double tone = std::sin(2.0 * M_PI * (220.0 * t + 1.5 * std::sin(2.0 * M_PI * 5.0 * t)));
            // The peak level moves between 0.06 and 0.3 once every 4 s.
            const auto x = static_cast<float>(0.3 * (0.6 + 0.4 * std::sin(2.0 * M_PI * 0.25 * t)) * tone);
            made.samples[2 * i] = x;
            made.samples[2 * i + 1] = 0.9f * x;
        }
        return made;
    }();
    return buffer;
}

void ours(benchmark::State& state) {
    const engine::TrackId track = engine::create_track("Lead").id;
    for (auto _ : state) {
        engine::InsertSnapshotMap snapshots{{track, companion_snapshot()}};
        auto exported = engine::export_through_insert(snapshots, track, take());
        // An export can fail with an error or succeed without a buffer; either one ends the
        // benchmark, so no time is kept for it.
        if (!exported || !*exported) return state.SkipWithError(exported ? "no output" : exported.error().c_str());
        benchmark::DoNotOptimize((*exported)->samples.data());
    }
}

void direct_process(benchmark::State& state) {
    // Made outside the timing loop, so its cost is not counted; the one instance carries its state
    // from iteration to iteration.
    auto made = vst3host::create_insert_replacement(companion_snapshot(), kRate, kBlock);
    if (!made) return state.SkipWithError(made.error().message().c_str());
    vst3host::HostedProcessor& processor = *made;
    std::vector<float> left(kBlock), right(kBlock);
    Vst3ProcessContext context{};
    context.sample_rate = kRate;
    Vst3ProcessData data{};
    data.process_mode = VST3_PROCESS_OFFLINE;
    data.symbolic_sample_size = VST3_SAMPLE_32;
    data.num_inputs = static_cast<std::int32_t>(processor.buffers.inputs().size());
    // These pointers are set once, so `processor` must stay in place while the loop runs; from
    // block to block only num_samples changes.
    data.inputs = processor.buffers.inputs().data();
    data.num_outputs = static_cast<std::int32_t>(processor.buffers.outputs().size());
    data.outputs = processor.buffers.outputs().data();
    data.process_context = &context;
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    const std::vector<float>& samples = take().samples;
    for (auto _ : state) {
        for (std::size_t start = 0; start < kFrames; start += kBlock) {
            const std::size_t n = std::min(kBlock, kFrames - start);
            for (std::size_t i = 0; i < n; ++i) {
                left[i] = samples[2 * (start + i)];
                right[i] = samples[2 * (start + i) + 1];
            }
            // The block goes into the plug-in's buffers before process runs. The same two vectors
            // then take the output, which is why they are filled again from the take for each
            // block.
            processor.buffers.write_stereo_input(std::span(left).first(n), std::span(right).first(n));
            processor.buffers.set_up_chunk(false);
            data.num_samples = static_cast<std::int32_t>(n);
            if (audio->vtbl->process(audio, &data) != VST3_RESULT_OK) return state.SkipWithError("process failed");
            processor.buffers.read_stereo_output(std::span(left).first(n), std::span(right).first(n));
        }
        benchmark::DoNotOptimize(left.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("export_through_insert", ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("direct_process", direct_process)->Unit(benchmark::kMillisecond);
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    // A run that filters out one of the two benchmarks prints no summary.
    if (const auto m = recorder.medians("export_through_insert", "direct_process")) {
        std::printf("60 s stereo at 48000 Hz through the companion (medians): ours %.1f ms, direct process %.1f ms, "
                    "ours / direct %.2f (the host's overhead on a real plug-in)\n",
                    m->ours * 1e3, m->peer * 1e3, m->ours / m->peer);
    }
    return 0;
}
