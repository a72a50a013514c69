#pragma once
// The parent side of the probe protocol: the application itself started as a
// probe child, its standard output collected without blocking under a
// time-out, a size limit and cancellation, and its reply turned into class
// records or a preset catalogue; and the bundle scan with one child per
// bundle, which a crashing or hanging plug-in cannot take down.
//
// Every call runs on the caller's thread (the discovery worker); the cancel
// token may be set from any thread and is noticed within about 4 ms.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/piped_child.hpp"
#include "platform/process.hpp"
#include "sync/cancel_token.hpp"
#include "vst3host/discovery/bundle_scan.hpp"
#include "vst3host/discovery/plugin_presets.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"

namespace vst3host {

struct ProbeOptions {
    std::filesystem::path program;  // the running application's own executable
    std::chrono::nanoseconds timeout = std::chrono::seconds(8);
};

// The launcher's failure; each kind with the values its message names.
struct ScanError {
    enum class Kind : std::uint8_t {
        Host,              // host_error
        LaunchFailed,      // program, text (the system's)
        Io,                // text (the system's)
        Exited,            // exit_code
        TimedOut,          // timeout
        Cancelled,         // nothing
        ReplyTooLarge,     // nothing
        InvalidReply,      // text
        InspectionFailed,  // text (the child's "Err")
    };

    Kind kind = Kind::Cancelled;
    std::optional<Vst3HostError> host_error;
    std::filesystem::path program;
    std::string text;
    std::int32_t exit_code = 0;
    std::chrono::nanoseconds timeout{};

    static ScanError host(Vst3HostError error);
    static ScanError launch_failed(std::filesystem::path program, std::string system_text);
    static ScanError io(std::string system_text);
    static ScanError exited(std::int32_t code);
    static ScanError timed_out(std::chrono::nanoseconds timeout);
    static ScanError cancelled();
    static ScanError reply_too_large();
    static ScanError invalid_reply(std::string text);
    static ScanError inspection_failed(std::string text);

    // The fixed English text with its values; a host error's own message.
    std::string message() const;
};

// "8s", "1.5s", "500ms": whole and fractional seconds, milliseconds below one.
std::string short_duration_text(std::chrono::nanoseconds duration);

// What run_probe_child starts: the program with these arguments after argv[0].
struct ProbeCommand {
    std::filesystem::path program;
    std::vector<platform::OsString> arguments;
};

// Owns a started child: dropping it kills a child that has not exited and
// waits for it, so that no child outlives the call that started it.
class ChildGuard {
public:
    explicit ChildGuard(platform::PipedChild child) : child_(std::move(child)) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard();

    platform::PipedChild& child() { return child_; }

private:
    platform::PipedChild child_;
};

// The bundle's classes from a "--vst3-probe" child; the module file is
// resolved here and nothing is loaded in this process. Errors: cancelled;
// I/O for an empty path; host for the module resolution; those of
// run_probe_child and parse_classes_reply.
[[nodiscard]] std::expected<std::vector<ClassRecord>, ScanError> probe_bundle_classes(
    const ProbeOptions& options, const std::filesystem::path& bundle_path, const concurrency::CancelToken& cancel);

// The presets of `record` from a "--vst3-presets" child that creates it with
// `host_name` at `sample_rate` with blocks of `block_frames`. Errors: host
// for a uid that does not parse; I/O for an empty path; those of
// run_probe_child and parse_presets_reply.
[[nodiscard]] std::expected<PluginPresetCatalog, ScanError> probe_plugin_presets(
    const ProbeOptions& options, const ClassRecord& record, std::string_view host_name, double sample_rate,
    std::uint64_t block_frames, const concurrency::CancelToken& cancel);

// Starts `command` and returns what the child wrote once it exited with code
// 0. Errors: cancelled; I/O when the pipe cannot be made; launch failed;
// those of wait_probe_child. The child is reaped on every path.
[[nodiscard]] std::expected<std::string, ScanError> run_probe_child(const ProbeOptions& options,
                                                                    ProbeCommand command,
                                                                    const concurrency::CancelToken& cancel);

// Polls `child` every 4 ms at most, started at `started`, until it exited
// with code 0 (its whole output) or fails: cancelled, I/O, exited with a
// non-zero code, reply too large (over kReplySizeLimit bytes), timed out.
[[nodiscard]] std::expected<std::string, ScanError> wait_probe_child(
    platform::PipedChild& child, std::chrono::steady_clock::time_point started, std::chrono::nanoseconds timeout,
    const concurrency::CancelToken& cancel);

// A "--vst3-probe" reply as class records of `bundle_path` and
// `module_path`. Errors: invalid reply (the JSON reader's text, "unsupported
// version <n>", "too many classes", a uid's message); inspection failed.
[[nodiscard]] std::expected<std::vector<ClassRecord>, ScanError> parse_classes_reply(
    std::string_view bytes, const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);

// A "--vst3-presets" reply's catalogue. Errors as for parse_classes_reply.
[[nodiscard]] std::expected<PluginPresetCatalog, ScanError> parse_presets_reply(std::string_view bytes);

// The bundle scan of scan_bundles_in_process with one probe child per
// candidate; a bundle that fails gives its error line.
ClassScan scan_bundles_out_of_process(std::span<const std::filesystem::path> roots,
                                      const concurrency::CancelToken& cancel, const ProbeOptions& options);

}  // namespace vst3host
