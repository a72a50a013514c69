// The prepared chain of the rack at 48 kHz in 512-frame host blocks over 60 s
// of a sung take (the demo take, resampled and looped): the default rack and
// a rack with every module in the chain and on. For each it prints how many
// times faster than real time it runs and its share of one core (CPU
// seconds per second of audio). Beside them, from the same run, a comparable
// chain of Debian LV2 plug-ins run one after the other on the same take, each
// in the same 512-frame blocks by lv2-block-host: the LSP mono compressor and
// 16-band parametric equaliser, the x42 pitch corrector fat1 and digital peak
// limiter dpl. Each step counts the CPU time of its plug-in's run calls and is
// printed on its own. Like for like, the rack's compressor and Vocal EQ
// processors at their catalogue defaults run on their own, mono, beside the
// LSP compressor and equaliser. The ratios are speeds: peer / ours, above 1
// ours is faster.
// Needs sox, lsp-plugins-lv2 and x42-plugins.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "build_paths.hpp"
#include "peer_timing.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/chain/prepared_chain.hpp"
#include "rack/service/modules/dynamics_modules.hpp"
#include "rack/service/modules/tone_modules.hpp"

namespace {

namespace fs = std::filesystem;

constexpr float kRate = 48000.0f;
constexpr double kSeconds = 60.0;
constexpr std::size_t kBlock = 512;

// CPU seconds per second of audio of the rack's chain over the take, fed to
// both channels.
double ours(const rack::RackState& rack, const std::vector<float>& take) {
    rack::PreparedChain chain = rack::prepared_chain_new(kRate, rack);
    std::vector<float> left = take, right = take;
    const double start = bench::cpu_seconds();
    for (std::size_t at = 0; at < left.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, left.size() - at);
        rack::prepared_chain_process(chain, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return (bench::cpu_seconds() - start) / kSeconds;
}

// CPU seconds per second of audio of the rack's compressor and Vocal EQ
// processors, one after the other over the take in mono blocks.
double compressor_and_eq(const std::vector<float>& take) {
    rack::OptoCompProcessor compressor(kRate);
    rack::VocalEqProcessor eq(kRate);
    const std::pair<rack::ModuleProcessor*, rack::ModuleKind> stages[] = {{&compressor, rack::ModuleKind::Comp},
                                                                          {&eq, rack::ModuleKind::Eq}};
    for (const auto& [processor, kind] : stages) {
        const rack::ModuleSpec& spec = rack::module_spec_of(kind);
        rack::ModuleValues values{};
        for (std::size_t c = 0; c < spec.controls.size(); ++c) values[c] = spec.controls[c].default_value;
        processor->configure(values, spec);
        processor->reset();
    }
    std::vector<float> mono = take;
    const double start = bench::cpu_seconds();
    for (std::size_t at = 0; at < mono.size(); at += kBlock) {
        const std::span<float> block = std::span(mono).subspan(at, std::min(kBlock, mono.size() - at));
        for (const auto& stage : stages) stage.first->process_mono(block);
    }
    return (bench::cpu_seconds() - start) / kSeconds;
}

struct PeerStep {
    const char* name;
    const char* uri;
    std::optional<double> share;
};

// CPU seconds per second of audio of each peer plug-in, run in a row, each
// on the previous one's output.
void run_peers(const fs::path& folder, const fs::path& raw, std::span<PeerStep> steps) {
    fs::path input = raw;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const fs::path output = folder / fmt::format("peer-{}.raw", s);
        steps[s].share = bench::lv2_block_share(build_paths::kLv2BlockHost, steps[s].uri, input, output, kBlock, kSeconds);
        if (!steps[s].share) return;
        input = output;
    }
}

rack::RackState every_module_rack() {
    rack::RackState rack = rack::rack_default();
    for (std::size_t k = 0; k < rack::kModuleCount; ++k) {
        rack.chain[k] = static_cast<rack::ModuleKind>(k);
        rack.modules[k].enabled = 1;
    }
    rack.chain_len = static_cast<std::uint8_t>(rack::kModuleCount);
    return rack;
}

void print_row(const std::string& name, std::optional<double> share) {
    if (!share || *share <= 0.0) {
        fmt::print("{:<40} {:>12} {:>14}\n", name, "n/a", "n/a");
        return;
    }
    fmt::print("{:<40} {:>11.1f}x {:>13.2f}%\n", name, 1.0 / *share, 100.0 * *share);
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / fmt::format("sorvint-rack-bench-{}", std::random_device{}());
    fs::create_directories(folder);
    const std::optional<std::vector<float>> prepared = bench::prepare_take(folder, build_paths::kTake);
    if (!prepared) {
        fmt::print(stderr, "sorvint-rack-bench: sox could not prepare the take\n");
        return 1;
    }
    const std::vector<float>& take = *prepared;

    const double default_rack = ours(rack::rack_default(), take);
    const double every_module = ours(every_module_rack(), take);
    const double like_for_like = compressor_and_eq(take);
    PeerStep steps[] = {
        {"  LSP compressor", "http://lsp-plug.in/plugins/lv2/compressor_mono", {}},
        {"  LSP para EQ x16", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono", {}},
        {"  x42 fat1", "http://gareus.org/oss/lv2/fat1", {}},
        {"  x42 dpl", "http://gareus.org/oss/lv2/dpl#mono", {}},
    };
    run_peers(folder, folder / "take.raw", steps);
    std::optional<double> plugins = 0.0;
    for (const PeerStep& step : steps) plugins = step.share && plugins ? std::optional(*plugins + *step.share) : std::nullopt;
    std::optional<double> lsp_pair;
    if (steps[0].share && steps[1].share) lsp_pair = steps[0].share.value_or(0.0) + steps[1].share.value_or(0.0);

    fmt::print("The rack's chain and its LV2 peers at 48 kHz in {}-frame host blocks over {} s of a sung take\n",
               kBlock, kSeconds);
    fmt::print("{:<40} {:>12} {:>14}\n", "", "real time", "one core");
    print_row("default rack", default_rack);
    print_row("every module on", every_module);
    print_row("compressor and Vocal EQ (like for like)", like_for_like);
    print_row("LV2 chain, one plug-in after another", plugins);
    for (const PeerStep& step : steps) print_row(step.name, step.share);
    print_row("LSP compressor and para EQ x16", lsp_pair);
    const auto speed = [](std::optional<double> peer, double mine) {
        return peer && mine > 0.0 ? fmt::format("{:.3f}", *peer / mine) : std::string("n/a");
    };
    fmt::print(
        "speed, peer / ours: default rack vs LV2 chain {}   every module vs LV2 chain {}   "
        "compressor and EQ vs LSP compressor and EQ {}\n",
        speed(plugins, default_rack), speed(plugins, every_module), speed(lsp_pair, like_for_like));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
