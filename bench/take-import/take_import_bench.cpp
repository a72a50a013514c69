// Times what the import job does with a take on the demo take, against what
// the acceptance run spends analysing the same take, as a ratio of medians.
// Both start on a fresh engine (cold caches) without the neural runtime, so
// both analyse with YIN.
//
//   take-import-bench [runs]     (default 5)

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/state/jobs/job_bodies.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/demo/demo_vocal.hpp"
#include "engine/edits/edit_op.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/session/project_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct NoProgress final : codec::JobProgressSink {
    void post_job_progress(std::uint8_t, float) override {}
};

std::shared_ptr<const engine::EngineService> fresh_engine(const fs::path& folder) {
    engine::EngineConfig config = engine::default_engine_config();
    config.onnx_runtime_path = folder / "no-runtime.so.1";
    auto built = engine::create_engine(config);
    if (!built) {
        fmt::print(stderr, "engine: {}\n", built.error().message());
        std::exit(1);
    }
    return *built;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The import job's work: the take linked, analysed, its overview and correction.
double time_import(const fs::path& folder, const fs::path& take) {
    const auto engine = fresh_engine(folder);
    NoProgress sink;
    const auto start = Clock::now();
    auto loaded = app::run_take_import_job(*engine, take, concurrency::new_cancel_token(), sink);
    const double seconds = seconds_since(start);
    if (!loaded) {
        fmt::print(stderr, "import: {}\n", loaded.error().text);
        std::exit(1);
    }
    return seconds;
}

// The acceptance run's analysis: the take linked into a session with a clip, then analyze_asset.
double time_acceptance_analysis(const fs::path& folder, const fs::path& take) {
    const auto engine = fresh_engine(folder);
    const auto token = concurrency::new_cancel_token();
    auto session = engine::create_project_session("Bench", 44100);
    auto asset = session ? engine::import_project_clip(*engine, *session, take, token)
                         : std::unexpected(engine::to_engine_fault(session.error()));
    if (!asset) {
        fmt::print(stderr, "link: {}\n", asset.error().message());
        std::exit(1);
    }
    const auto start = Clock::now();
    auto analysed = engine::analyze_asset(*engine, *session, *asset, token);
    const double seconds = seconds_since(start);
    if (!analysed) {
        fmt::print(stderr, "analysis: {}\n", analysed.error().message());
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path folder = fs::temp_directory_path() / ("take-import-bench-" + std::to_string(::getpid()));
    auto take = engine::ensure_demo_vocal_file(folder);
    if (!take) {
        fmt::print(stderr, "demo take: {}\n", take.error().message());
        return 1;
    }
    std::vector<double> ours, peer;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(time_import(folder, *take));
        peer.push_back(time_acceptance_analysis(folder, *take));
    }
    const double a = median(ours);
    const double b = median(peer);
    fmt::print("demo take, {} runs, medians\n", runs);
    fmt::print("  import job (import, YIN analysis, overview, correction x2): {:.3f} s\n", a);
    fmt::print("  acceptance run's analysis of the same take:                 {:.3f} s\n", b);
    fmt::print("  ratio import / acceptance analysis: {:.2f}\n", b > 0.0 ? a / b : 0.0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
