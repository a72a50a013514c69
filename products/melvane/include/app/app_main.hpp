#pragma once
// The program entry: reads the command line and chooses the road the process
// takes. Nothing else parses the command line.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/service/engine_fault.hpp"
#include "platform/process.hpp"

namespace app {

using ExitCode = std::uint8_t;

// What the plug-in probe child mode made of the arguments.
struct ProbeAnswer {
    bool handled = false;
    ExitCode exit_code = 0;
};

// The roads app_main can take, and where its lines go.
struct CommandLineRoads {
    std::function<ProbeAnswer(std::span<const platform::OsString>)> answer_vst3_probe;
    // The acceptance report text, or the engine's failure.
    std::function<std::expected<std::string, engine::EngineFault>(const platform::OsString& output_dir)>
        run_acceptance_smoke;
    // Runs the window loop; the toolkit's start error as text.
    std::function<std::expected<void, std::string>(std::optional<platform::OsString> start_path)> launch_main_window;
    std::function<void(std::string_view)> write_stdout_line;
    std::function<void(std::string_view)> write_stderr_line;
};

// The roads of this build.
CommandLineRoads default_roads();

// Decides on `arguments` (program name excluded) and returns the exit code:
// 0 success, 1 failure of the chosen road, 2 malformed acceptance arguments;
// the probe mode's own code in probe mode.
ExitCode run_command_line(std::span<const platform::OsString> arguments, const CommandLineRoads& roads);

// run_command_line over the process arguments and the default roads.
ExitCode app_main();

}  // namespace app
