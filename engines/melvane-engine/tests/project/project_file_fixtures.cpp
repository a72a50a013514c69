/*
 * Runs shell tools, reads and writes whole files, and builds the state and the save requests that
 * the project file tests start from. `sha256sum` goes through `run_shell`, which trims the line
 * end, so its answer compares directly with a digest string. Paths enter a command through
 * `quoted`.
 */
#include "project/project_file_fixtures.hpp"

namespace engine::testing {

Captured run_shell(const std::string& command) {
    Captured result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.out += buffer;
    // This is the raw wait status, so an exit code other than 0 has to be read with WEXITSTATUS;
    // -1 stays when no pipe could be opened.
    result.status = ::pclose(pipe);
    while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == ' ')) result.out.pop_back();
    return result;
}

bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The path must hold no single quote, which would end the quoting early.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string sha256sum(const fs::path& path) { return run_shell("sha256sum " + quoted(path) + " | cut -d' ' -f1").out; }

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ProjectState two_analysis_state() {
    ProjectState state;
    state.project = std::make_shared<const Project>(session_project());
    state.analyses[kTake] = std::make_shared<const AnalysisResult>(session_analysis(kTake));
    state.analyses[kOtherTake] = std::make_shared<const AnalysisResult>(session_analysis(kOtherTake));
    return state;
}

SaveRequest save_to(fs::path destination, bool save_as) {
    SaveRequest request;
    request.destination = std::move(destination);
    request.save_as = save_as;
    return request;
}

}  // namespace engine::testing
