/*
 * Supplies the scratch folders, generated audio, engines and hub wrapper that job tests run on.
 * Audio comes from the sox program and the runtime from a path fixed at build time; when either
 * can't be had, the caller gets nullopt instead of a failed test. A config from small_config goes
 * into make_engine, and the engine into a BodyHub, which hands out contexts and sorts the messages
 * that come back.
 */
#include "state/jobs/take_fixtures.hpp"

#include "engine/import/asset_importer.hpp"
#include "platform/child_process.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

namespace app::testing {

TestFolder::TestFolder() {
    static std::atomic<int> serial = 0;
    // The process id keeps parallel test programs apart and the serial keeps folders within one
    // program apart, as in melvane-jobs-4321-0 and melvane-jobs-4321-1.
    path_ = fs::temp_directory_path() / ("melvane-jobs-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(path_);
}

TestFolder::~TestFolder() {
    // Taking an error code keeps remove_all from throwing out of the destructor; a folder that
    // can't be removed is left behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// False covers a program that can't be started, a failed wait and a non-zero exit code alike.
bool run_program(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<platform::OsString> args(arguments.begin(), arguments.end());
    auto child = platform::ChildProcess::start(program, args);
    if (!child) return false;
    auto code = child->wait();
    return code && *code == 0;
}

// Runs through the shell and collects standard output only. The exit status is dropped, so a
// failed command may look like one that printed nothing.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    ::pclose(pipe);
    return out;
}

std::optional<fs::path> make_sung_take(const fs::path& path, int rate, int channels) {
    std::vector<std::string> args{"-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                  "-b", "16", path.string()};
    const char* notes[] = {"220", "277.18", "329.63", "246.94"};
    // Each note is its own sox effects chain, split by ":". With 0.05 s of padding at both ends a
    // note lasts 0.8 s, so the take runs about 3.2 s.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) args.emplace_back(":");
        for (const char* a : {"synth", "0.7", "sawtooth"}) args.emplace_back(a);
        args.emplace_back(notes[i]);
        for (const char* a : {"gain", "-12"}) args.emplace_back(a);
        // Only the first two notes glide. Delays and bends add up to 0.65 s, which stays inside
        // the 0.7 s note.
        if (i < 2) {
            for (const char* a : {"bend", ".05,20,.1", ".05,-40,.2", ".05,40,.2"}) args.emplace_back(a);
        }
        for (const char* a : {"fade", "0.03", "0.7", "0.03", "pad", "0.05", "0.05"}) args.emplace_back(a);
    }
    if (!run_program("/usr/bin/sox", args)) return std::nullopt;
    return path;
}

std::optional<fs::path> build_runtime() {
    const fs::path runtime = MELVANE_TEST_RUNTIME;
    if (!fs::exists(runtime)) return std::nullopt;
    return runtime;
}

engine::EngineConfig small_config(const fs::path& folder, std::optional<fs::path> runtime) {
    engine::EngineConfig config = engine::default_engine_config();
    config.artifact_cache_bytes = 32u << 20;
    // Without a runtime the path names a file in the test's own folder that nothing here creates,
    // so no installed copy is picked up by that path.
    config.onnx_runtime_path = runtime ? *runtime : folder / "no-runtime.so.1";
    return config;
}

std::shared_ptr<const engine::EngineService> make_engine(const engine::EngineConfig& config) {
    auto built = engine::build_engine(config, engine::default_asset_importer(), 2);
    // Records a failure but carries on, so callers must be ready for null. The message is built
    // only on failure, when error() may be read.
    EXPECT_TRUE(built) << built.error().message();
    return built ? *built : nullptr;
}

BodyHub::BodyHub(std::shared_ptr<const engine::EngineService> engine)
    : hub(create_job_hub(std::move(engine), nullptr)) {}

BodyHub::~BodyHub() = default;

JobContext BodyHub::context(bool render) const { return clone_job_context(hub, render); }

// Progress is moved aside into `progress`, which grows from call to call; everything else is
// returned in arrival order.
std::vector<JobMessage> BodyHub::results() {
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

std::optional<JobMessage> BodyHub::next_result() {
    // 6000 rounds of 10 ms give a job at least a minute before nullopt is returned.
    for (int i = 0; i < 6000; ++i) {
        std::vector<JobMessage> got = results();
        if (!got.empty()) return std::move(got.front());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}  // namespace app::testing
