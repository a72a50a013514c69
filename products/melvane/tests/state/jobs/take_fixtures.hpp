#pragma once
// Real engines and sung takes for the job bodies' tests: takes made by sox
// in a private folder, engines with a small cache, bodies run on the test's
// thread with a hub's context. Test code only.

#include "app/state/jobs/job_hub.hpp"

#include "engine/service/engine_config.hpp"
#include "engine/service/engine_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::testing {

namespace fs = std::filesystem;

// Removed with everything in it when the test ends.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs the program at `program` with `arguments`; true when it exits with 0.
bool run_program(const fs::path& program, const std::vector<std::string>& arguments);

// What a peer tool prints for `arguments` (a shell command line of test-made paths).
std::string command_output(const std::string& command);

// A 3.2 s sung-like take: four sawtooth notes (220, 277.18, 329.63 and
// 246.94 Hz), the first two with a slow pitch wobble, short gaps between.
std::optional<fs::path> make_sung_take(const fs::path& path, int rate, int channels);

// The build's ONNX Runtime, when it is there.
std::optional<fs::path> build_runtime();

// The default configuration with a 32 MiB cache and, unless given, a
// runtime path where nothing is.
engine::EngineConfig small_config(const fs::path& folder, std::optional<fs::path> runtime = std::nullopt);

std::shared_ptr<const engine::EngineService> make_engine(const engine::EngineConfig& config);

// A hub on `engine` whose bodies the test runs on its own thread.
struct BodyHub {
    explicit BodyHub(std::shared_ptr<const engine::EngineService> engine);
    ~BodyHub();

    JobContext context(bool render = false) const;

    // The results waiting (progress left out), and the progress apart.
    std::vector<JobMessage> results();

    // Waits up to 60 s for the first result of a job on its own thread.
    std::optional<JobMessage> next_result();

    JobHub hub;
    std::vector<JobProgress> progress;
};

// The one result of kind T among the waiting messages; fails the test otherwise.
template <class T>
std::optional<T> only_result(BodyHub& h) {
    std::vector<JobMessage> results = h.results();
    EXPECT_EQ(results.size(), 1u);
    if (results.size() != 1 || !std::holds_alternative<T>(results.front())) return std::nullopt;
    return std::get<T>(std::move(results.front()));
}

#define SUNG_TAKE(var, path, rate, channels)                                           \
    const auto var = ::app::testing::make_sung_take(path, rate, channels);            \
    if (!var) GTEST_SKIP() << "sox could not make the test take"

}  // namespace app::testing
