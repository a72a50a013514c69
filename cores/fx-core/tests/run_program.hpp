#pragma once
// Runs a program (fx-render, or a peer such as ffmpeg) on f32 samples given
// on its standard input and collects what it writes. Test code only.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fx_test {

struct ProgramRun {
    int exit_code = -1;  // -1: it could not be run or did not exit
    std::vector<float> output;
    std::string errors;
};

inline std::vector<char> read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `args[0]` is looked up on the PATH unless it holds a slash.
inline ProgramRun run_program(std::vector<std::string> args, const std::vector<float>& input) {
    const auto dir = std::filesystem::temp_directory_path();
    static int runs = 0;
    const std::string stem =
        (dir / ("fx-core-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs))).string();
    const std::string in_path = stem + ".in", out_path = stem + ".out", err_path = stem + ".err";
    std::ofstream(in_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * sizeof(float)));
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramRun result;
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0 && ::waitpid(pid, &status, 0) == pid &&
        WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    const std::vector<char> bytes = read_all(out_path);
    result.output.resize(bytes.size() / sizeof(float));
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!result.output.empty()) std::memcpy(result.output.data(), bytes.data(), result.output.size() * sizeof(float));
    const std::vector<char> errors = read_all(err_path);
    result.errors.assign(errors.begin(), errors.end());
    for (const std::string& path : {in_path, out_path, err_path}) std::filesystem::remove(path);
    return result;
}

// ffmpeg filtering interleaved f32 audio of `channels` at `rate`; exit code
// -1 when ffmpeg is missing.
inline ProgramRun run_ffmpeg_filter(const std::string& filter, const std::vector<float>& input, int channels, int rate) {
    const std::string rate_text = std::to_string(rate), channel_text = std::to_string(channels);
    return run_program({"ffmpeg", "-v", "error", "-f", "f32le", "-ar", rate_text, "-ac", channel_text, "-i", "pipe:0",
                        "-af", filter, "-f", "f32le", "-ar", rate_text, "-ac", channel_text, "pipe:1"},
                       input);
}

}  // namespace fx_test
