// The host's per-block cost: process_stereo_block of the gain fixture at
// 48000 Hz in 512-frame blocks with 8 automation lanes, beside a loop that
// calls the same plug-in's process directly with ProcessData prepared once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "build_paths.hpp"
#include "median_recorder.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/runtime/block_processing.hpp"
#include "benchmark_run.hpp"

namespace {

// Given to the processor at creation and used as the length of each block, so the two always
// agree.
constexpr std::size_t kFrames = 512;

// Loads the plug-in once and hands the same instance to both benchmarks, so they are compared on
// identical state. A failure to load, list or create ends the process with code 1.
vst3host::HostedProcessor& gain_processor() {
    static vst3host::HostedProcessor processor = [] {
        const std::filesystem::path module_file = build_paths::kGainFixtureModule;
        const std::filesystem::path bundle = module_file.parent_path().parent_path().parent_path();
        auto module = vst3host::load_bundle_module(bundle);
        if (!module) {
            std::fprintf(stderr, "error: %s\n", module.error().message().c_str());
            std::exit(1);
        }
        auto classes = vst3host::list_audio_classes((*module)->factory(), bundle, module_file, std::nullopt);
        // An empty list is refused as well, because front() below needs at least one class.
        if (!classes || classes->empty()) {
            std::fprintf(stderr, "error: the gain fixture has no audio class\n");
            std::exit(1);
        }
        auto made = vst3host::create_hosted_processor(*module, classes->front(), "Melvane", 48000.0, kFrames);
        if (!made) {
            std::fprintf(stderr, "error: %s\n", made.error().message().c_str());
            std::exit(1);
        }
        return std::move(*made);
    }();
    return processor;
}

void ours(benchmark::State& state) {
    vst3host::HostedProcessor& processor = gain_processor();
    std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
    std::vector<vst3host::AutomationLane> lanes;
    // Eight lanes with ids 0 to 7, each going from 0.0 to 1.0. Lanes and clock are built before
    // the loop, so only their handling per block is timed.
    for (std::uint32_t id = 0; id < 8; ++id) lanes.push_back({id, {{0, 0.0}, {300, 1.0}}});
    const vst3host::ProcessClock clock = vst3host::ProcessClock::fixed({48000.0, 120.0, 0, 0.0, 4, 4, true});
    for (auto _ : state) {
        auto processed = vst3host::process_stereo_block(processor, left, right, {}, lanes, clock);
        // SkipWithError marks the run as failed but does not leave the loop, hence the return.
        if (!processed) return state.SkipWithError(processed.error().message().c_str());
        benchmark::DoNotOptimize(left.data());
    }
}

// The baseline: input, buffers and ProcessData are set up once, so an iteration costs little more
// than the plug-in's own process call.
void direct_process(benchmark::State& state) {
    vst3host::HostedProcessor& processor = gain_processor();
    std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
    processor.buffers.write_stereo_input(left, right);
    processor.buffers.set_up_chunk(false);
    Vst3ProcessContext context{};
    // The braces zero every field not assigned below, so the automation lanes of the other
    // benchmark are not passed here.
    Vst3ProcessData data{};
    data.num_samples = static_cast<std::int32_t>(kFrames);
    data.num_inputs = static_cast<std::int32_t>(processor.buffers.inputs().size());
    // data only borrows the bus arrays and the local context, so the buffers must not be rebuilt
    // while the loop runs.
    data.inputs = processor.buffers.inputs().data();
    data.num_outputs = static_cast<std::int32_t>(processor.buffers.outputs().size());
    data.outputs = processor.buffers.outputs().data();
    data.process_context = &context;
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    for (auto _ : state) {
        // The call goes through a C-style function table, so the interface is passed explicitly as
        // the first argument.
        if (audio->vtbl->process(audio, &data) != VST3_RESULT_OK) return state.SkipWithError("process failed");
        benchmark::DoNotOptimize(data.outputs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The names registered here must match those given to medians() below, which looks the results
    // up by them.
    benchmark::RegisterBenchmark("process_stereo_block", ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("direct_process", direct_process)->Unit(benchmark::kMicrosecond);
    bench::MedianRecorder recorder;
    if (!bench::run_benchmarks(argc, argv, &recorder)) return 1;
    // The summary is printed only when medians for the pair are available; the exit code is 0
    // either way. They are scaled by 1e6 to microseconds, so 0.000002 prints as 2.00 us.
    if (const auto m = recorder.medians("process_stereo_block", "direct_process")) {
        std::printf("512-frame block at 48000 Hz with 8 lanes (medians): ours %.2f us, direct process %.2f us, "
                    "ours / direct %.2f (the host's per-block overhead)\n",
                    m->ours * 1e6, m->peer * 1e6, m->ours / m->peer);
    }
    return 0;
}
