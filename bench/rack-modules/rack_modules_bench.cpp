// CPU seconds per second of audio (the real-time factor) of each rack module
// processor with its own signal processing, at 48 kHz in 512-frame blocks,
// over 60 s of a sung take (the demo take, resampled and looped). The Pitch
// Tune figure stands beside the x42 pitch corrector fat1, run on the same
// take in the same session in the same 512-frame blocks by lv2-block-host;
// the peer's figure is the CPU time of its run calls per second of audio,
// and the ratio is speed: peer / ours, above 1 ours is faster.
// Needs sox and x42-plugins on the machine.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "build_paths.hpp"
#include "peer_timing.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/service/modules/level_modules.hpp"
#include "rack/service/modules/pitch_tune.hpp"
#include "rack/service/modules/tone_modules.hpp"
#include "rack/service/modules/voice_modules.hpp"

namespace {

namespace fs = std::filesystem;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 60.0;
constexpr std::size_t kBlock = 512;

// CPU seconds per second of audio of `p` over the take, mono or stereo by
// its channel mode.
double ours(rack::ModuleProcessor& p, const rack::ModuleSpec& spec, const std::vector<float>& take) {
    rack::ModuleValues values{};
    for (std::size_t c = 0; c < spec.controls.size(); ++c) values[c] = spec.controls[c].default_value;
    p.configure(values, spec);
    p.reset();
    std::vector<float> left = take, right = take;
    const bool stereo = p.channel_mode() == rack::ChannelMode::Stereo;
    const double start = bench::cpu_seconds();
    for (std::size_t at = 0; at < left.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, left.size() - at);
        if (stereo)
            p.process_stereo(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        else
            p.process_mono(std::span(left).subspan(at, n));
    }
    return (bench::cpu_seconds() - start) / kSeconds;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / fmt::format("rack-bench-{}", std::random_device{}());
    fs::create_directories(folder);
    const std::optional<std::vector<float>> prepared = bench::prepare_take(folder, build_paths::kTake);
    if (!prepared) {
        fmt::print(stderr, "rack-modules-bench: sox could not prepare the take\n");
        return 1;
    }
    const std::vector<float>& take = *prepared;

    const std::optional<double> fat1 = bench::lv2_block_share(build_paths::kLv2BlockHost, "http://gareus.org/oss/lv2/fat1",
                                                               folder / "take.raw", folder / "fat1.raw", kBlock,
                                                               kSeconds);

    struct Row {
        rack::ModuleKind kind;
        std::unique_ptr<rack::ModuleProcessor> processor;
    };
    using rack::ModuleKind;
    Row rows[] = {
        {ModuleKind::Gate, std::make_unique<rack::GateProcessor>(kRate)},
        {ModuleKind::Pitch, std::make_unique<rack::PitchTuneProcessor>(kRate)},
        {ModuleKind::Deesser, std::make_unique<rack::DeEsserProcessor>(kRate)},
        {ModuleKind::Deharsh, std::make_unique<rack::DeHarshProcessor>(kRate)},
        {ModuleKind::Preamp, std::make_unique<rack::TubePreProcessor>(kRate)},
        {ModuleKind::Eq, std::make_unique<rack::VocalEqProcessor>(kRate)},
        {ModuleKind::Exciter, std::make_unique<rack::AirExciterProcessor>(kRate)},
        {ModuleKind::Formant, std::make_unique<rack::FormantProcessor>(kRate)},
        {ModuleKind::Harmonizer, std::make_unique<rack::HarmonizerProcessor>(kRate)},
        {ModuleKind::Doubler, std::make_unique<rack::DoublerProcessor>(kRate)},
        {ModuleKind::Radio, std::make_unique<rack::RadioProcessor>(kRate)},
    };
    fmt::print("CPU seconds per second of audio, 48 kHz, {}-frame blocks, {} s of a sung take, catalogue defaults\n",
               kBlock, kSeconds);
    fmt::print("{:<14} {:>10}  {:<10} {:>10}  {:>12}\n", "module", "ours", "peer", "peer", "peer / ours");
    for (Row& row : rows) {
        const rack::ModuleSpec& spec = rack::module_spec_of(row.kind);
        const double figure = ours(*row.processor, spec, take);
        if (row.kind == ModuleKind::Pitch) {
            const std::string peer = fat1 ? fmt::format("{:.5f}", *fat1) : "n/a";
            const std::string ratio = fat1 && figure > 0.0 ? fmt::format("{:.2f}", *fat1 / figure) : "n/a";
            fmt::print("{:<14} {:>10.5f}  {:<10} {:>10}  {:>12}\n", spec.id, figure, "x42 fat1", peer, ratio);
        } else {
            fmt::print("{:<14} {:>10.5f}\n", spec.id, figure);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
