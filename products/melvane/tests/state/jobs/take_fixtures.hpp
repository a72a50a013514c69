#pragma once
// Real engines and sung takes for the job bodies' tests: takes made by sox
// in a private folder, engines with a small cache, bodies run on the test's
// thread with a hub's context. Test code only.

#include "app/state/jobs/job_hub.hpp"
#include "build_paths.hpp"

#include "engine/import/asset_importer.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_service.hpp"
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

namespace app::testing {

namespace fs = std::filesystem;

// Removed with everything in it when the test ends.
class TestFolder {
public:
    TestFolder() {
        static std::atomic<int> serial = 0;
        path_ = fs::temp_directory_path() /
                ("melvane-jobs-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(path_);
    }
    ~TestFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs the program at `program` with `arguments`; true when it exits with 0.
inline bool run_program(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<platform::OsString> args(arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::start(program, args);
    if (!child) return false;
    auto code = child->wait();
    return code && *code == 0;
}

// What a peer tool prints for `arguments` (a shell command line of test-made paths).
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    ::pclose(pipe);
    return out;
}

// A 3.2 s sung-like take: four sawtooth notes (220, 277.18, 329.63 and
// 246.94 Hz), the first two with a slow pitch wobble, short gaps between;
// or only the first `notes` of them.
inline std::optional<fs::path> make_sung_take(const fs::path& path, int rate, int channels, int notes = 4) {
    std::vector<std::string> args{"-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                  "-b", "16", path.string()};
    const char* pitches[] = {"220", "277.18", "329.63", "246.94"};
    for (int i = 0; i < std::clamp(notes, 1, 4); ++i) {
        if (i > 0) args.emplace_back(":");
        for (const char* a : {"synth", "0.7", "sawtooth"}) args.emplace_back(a);
        args.emplace_back(pitches[i]);
        for (const char* a : {"gain", "-12"}) args.emplace_back(a);
        if (i < 2) {
            for (const char* a : {"bend", ".05,20,.1", ".05,-40,.2", ".05,40,.2"}) args.emplace_back(a);
        }
        for (const char* a : {"fade", "0.03", "0.7", "0.03", "pad", "0.05", "0.05"}) args.emplace_back(a);
    }
    if (!run_program("/usr/bin/sox", args)) return std::nullopt;
    return path;
}

// The build's ONNX Runtime, when it is there.
inline std::optional<fs::path> build_runtime() {
    const fs::path runtime = build_paths::kTestRuntime;
    if (!fs::exists(runtime)) return std::nullopt;
    return runtime;
}

// The default configuration with a 32 MiB cache and, unless given, a
// runtime path where nothing is.
inline engine::EngineConfig small_config(const fs::path& folder,
                                         std::optional<fs::path> runtime = std::nullopt) {
    engine::EngineConfig config = engine::default_engine_config();
    config.artifact_cache_bytes = 32u << 20;
    config.onnx_runtime_path = runtime ? *runtime : folder / "no-runtime.so.1";
    return config;
}

inline std::shared_ptr<const engine::EngineService> make_engine(const engine::EngineConfig& config) {
    auto built = engine::build_engine(config, engine::default_asset_importer(), 2);
    EXPECT_TRUE(built) << built.error().message();
    return built ? *built : nullptr;
}

// A hub on `engine` whose bodies the test runs on its own thread.
struct BodyHub {
    explicit BodyHub(std::shared_ptr<const engine::EngineService> engine)
        : hub(create_job_hub(std::move(engine), nullptr)) {}

    JobContext context(bool render = false) const { return clone_job_context(hub, render); }

    // The results waiting (progress left out), and the progress apart.
    std::vector<JobMessage> results() {
        std::vector<JobMessage> kept;
        for (JobMessage& m : drain_job_messages(hub)) {
            if (const auto* p = std::get_if<JobProgress>(&m)) {
                progress.push_back(*p);
            } else {
                kept.push_back(std::move(m));
            }
        }
        return kept;
    }

    // Waits up to 60 s for the next result of a job on its own thread; the
    // results drained with it wait for the next calls.
    std::optional<JobMessage> next_result() {
        for (int i = 0; i < 6000 && waiting.empty(); ++i) {
            for (JobMessage& m : results()) waiting.push_back(std::move(m));
            if (waiting.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (waiting.empty()) return std::nullopt;
        JobMessage next = std::move(waiting.front());
        waiting.pop_front();
        return next;
    }

    JobHub hub;
    std::vector<JobProgress> progress;
    std::deque<JobMessage> waiting;
};

// The one result of kind T among the waiting messages; fails the test otherwise.
template <class T>
std::optional<T> only_result(BodyHub& h) {
    std::vector<JobMessage> results = h.results();
    EXPECT_EQ(results.size(), 1u);
    if (results.size() != 1 || !std::holds_alternative<T>(results.front())) return std::nullopt;
    return std::get<T>(std::move(results.front()));
}

#define SUNG_TAKE(var, path, rate, ...)                                                \
    const auto var = ::app::testing::make_sung_take(path, rate, __VA_ARGS__);         \
    if (!var) GTEST_SKIP() << "sox could not make the test take"

}  // namespace app::testing
