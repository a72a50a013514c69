/*
 * Reads the command line and either answers a probe, runs the acceptance smoke, prints a text or
 * opens the main window, then reports the result as an exit code. app_main passes the process
 * arguments to run_command_line, which does its work through the functions in CommandLineRoads, so
 * a caller can supply others. The code is 0 on success, 1 when a run or start fails and 2 for
 * wrong smoke arguments; a probe brings its own.
 */
#include "app/app_main.hpp"

#include "app/acceptance_smoke.hpp"
#include "app/window/main_window.hpp"
#include "app/probe_mode.hpp"

namespace app {

namespace {

constexpr std::string_view kAcceptanceUsage = "Usage: melvane --acceptance-smoke --output-dir <existing-directory>";
constexpr std::string_view kUsage =
    "Usage: melvane [VOCAL_AUDIO | PROJECT.melvane | --acceptance-smoke --output-dir <dir> | --version | --help]";

}  // namespace

CommandLineRoads default_roads() {
    return CommandLineRoads{
        .answer_vst3_probe = answer_vst3_probe,
        .run_acceptance_smoke = [](const platform::OsString& output_dir) {
            return run_acceptance_smoke(std::filesystem::path(output_dir));
        },
        .launch_main_window = [](std::optional<platform::OsString> start_path) {
            return launch_main_window(std::move(start_path));
        },
        .write_stdout_line = platform::write_stdout_line,
        .write_stderr_line = platform::write_stderr_line,
    };
}

ExitCode run_command_line(std::span<const platform::OsString> arguments, const CommandLineRoads& roads) {
    // The probe must see the arguments first, or they could be taken for a start path and open a
    // window.
    if (const ProbeAnswer probe = roads.answer_vst3_probe(arguments); probe.handled) return probe.exit_code;

    std::optional<platform::OsString> start_path;
    if (!arguments.empty()) {
        const platform::OsString& first = arguments.front();
        if (first == "--acceptance-smoke") {
            // The size is tested first, so arguments[1] is read only when it exists.
            if (arguments.size() != 3 || arguments[1] != "--output-dir") {
                roads.write_stderr_line(kAcceptanceUsage);
                return 2;
            }
            auto report = roads.run_acceptance_smoke(arguments[2]);
            if (!report) {
                roads.write_stderr_line("Melvane acceptance smoke failed: " + report.error().message());
                return 1;
            }
            roads.write_stdout_line(*report);
            return 0;
        }
        if (first == "--version" && arguments.size() == 1) {
            roads.write_stdout_line("melvane 0.1.0");
            return 0;
        }
        if (first == "--help" && arguments.size() == 1) {
            roads.write_stdout_line("Melvane");
            roads.write_stdout_line("");
            roads.write_stdout_line(kUsage);
            return 0;
        }
        // Only the first argument can be a start path, and a leading dash rules it out: "--help x"
        // fails the test above and opens the window without a file. The lossy text is used for
        // this test alone; the path keeps its original form.
        if (!platform::utf8_lossy(first).starts_with('-')) start_path = first;
    }

    if (auto started = roads.launch_main_window(std::move(start_path)); !started) {
        roads.write_stderr_line("Melvane could not start: " + started.error());
        return 1;
    }
    return 0;
}

ExitCode app_main() {
    const std::vector<platform::OsString> arguments = platform::process_arguments();
    return run_command_line(arguments, default_roads());
}

}  // namespace app
