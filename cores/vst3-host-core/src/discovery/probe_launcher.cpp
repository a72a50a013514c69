/*
 * Runs a scanner program as a child process to read a bundle's classes or a plug-in's presets, and
 * turns its reply into records. The probe functions make paths absolute and build the arguments,
 * run_probe_child starts the child with a pipe for its output, and wait_probe_child collects the
 * bytes under a timeout and a cancel token. The parse functions then check version, outcome and
 * size before handing out data. A failure at one of these steps travels up as a ScanError, and
 * scan_bundles_out_of_process plugs the whole path into the bundle scan as its inspection step.
 */
#include "vst3host/discovery/probe_launcher.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "vst3host/bundle/module_file.hpp"
#include "vst3host/discovery/probe_reply.hpp"
#include "vst3host/model/class_uid.hpp"

namespace vst3host {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kReadChunk = 16384;
// Bounds the class count separately from the byte limit, since a reply within the byte limit can
// still hold a great many tiny entries.
constexpr std::size_t kMaxReplyClasses = 4096;
constexpr auto kPollInterval = 4ms;

std::string shortest_text(double value) {
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return std::string(buffer.data(), end);
}

// The path need not exist: fs::absolute only puts the current directory in front of a relative
// path and does not resolve links. An empty path gets its own error, as it names no file.
std::expected<fs::path, ScanError> absolute_path(const fs::path& path) {
    if (path.empty()) return std::unexpected(ScanError::io("cannot make an empty path absolute"));
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return std::unexpected(ScanError::io(error.message()));
    return absolute;
}

// The reply's payload, or the failure its version or "Err" gives.
template <class Payload>
std::expected<Payload, ScanError> reply_payload(std::expected<Reply<Payload>, json::Error> reply) {
    if (!reply) return std::unexpected(ScanError::invalid_reply(reply.error().message()));
    if (reply->version != kReplyVersion) {
        return std::unexpected(ScanError::invalid_reply(fmt::format("unsupported version {}", reply->version)));
    }
    // Looked at only once the version is known to match, because the meaning of the result depends
    // on it.
    if (auto* failure = std::get_if<std::string>(&reply->result)) {
        return std::unexpected(ScanError::inspection_failed(std::move(*failure)));
    }
    // The variant has just two alternatives, so with the string ruled out std::get cannot throw
    // here.
    return std::move(std::get<Payload>(reply->result));
}

// Appends what the pipe holds now. Errors: I/O, reply too large.
std::expected<void, ScanError> drain(platform::PipedChild& child, std::string& reply) {
    std::array<char, kReadChunk> buffer;
    for (;;) {
        auto read = child.read_available(buffer);
        if (!read) return std::unexpected(ScanError::io(read.error().message()));
        // Zero bytes means there is nothing to read at the moment, not that the child has
        // finished; wait_probe_child decides that from the exit status.
        if (read->bytes == 0) return {};
        // Checked before appending, so the reply never grows past the limit; a reply of exactly
        // kReplySizeLimit bytes is still accepted.
        if (reply.size() + read->bytes > kReplySizeLimit) return std::unexpected(ScanError::reply_too_large());
        reply.append(buffer.data(), read->bytes);
    }
}

}  // namespace

ScanError ScanError::host(Vst3HostError error) {
    ScanError e;
    e.kind = Kind::Host;
    e.host_error = std::move(error);
    return e;
}
ScanError ScanError::launch_failed(fs::path program, std::string system_text) {
    ScanError e;
    e.kind = Kind::LaunchFailed;
    e.program = std::move(program);
    e.text = std::move(system_text);
    return e;
}
ScanError ScanError::io(std::string system_text) {
    ScanError e;
    e.kind = Kind::Io;
    e.text = std::move(system_text);
    return e;
}
ScanError ScanError::exited(std::int32_t code) {
    ScanError e;
    e.kind = Kind::Exited;
    e.exit_code = code;
    return e;
}
ScanError ScanError::timed_out(std::chrono::nanoseconds timeout) {
    ScanError e;
    e.kind = Kind::TimedOut;
    e.timeout = timeout;
    return e;
}
// Sets no field, so it depends on a default-constructed ScanError having the kind Cancelled.
// Changing that default would change what this returns.
ScanError ScanError::cancelled() { return ScanError{}; }
ScanError ScanError::reply_too_large() {
    ScanError e;
    e.kind = Kind::ReplyTooLarge;
    return e;
}
ScanError ScanError::invalid_reply(std::string text) {
    ScanError e;
    e.kind = Kind::InvalidReply;
    e.text = std::move(text);
    return e;
}
ScanError ScanError::inspection_failed(std::string text) {
    ScanError e;
    e.kind = Kind::InspectionFailed;
    e.text = std::move(text);
    return e;
}

std::string ScanError::message() const {
    switch (kind) {
    // A Host error without its inner error gives an empty text instead of reading an empty value.
    case Kind::Host: return host_error ? host_error->message() : std::string();
    case Kind::LaunchFailed:
        return fmt::format("could not launch VST3 scanner {}: {}", platform::utf8_lossy(program.native()), text);
    case Kind::Io: return fmt::format("VST3 scanner I/O: {}", text);
    case Kind::Exited: return fmt::format("VST3 scanner exited with {}", exit_code);
    case Kind::TimedOut: return fmt::format("VST3 scan timed out after {}", short_duration_text(timeout));
    case Kind::Cancelled: return "VST3 scan cancelled";
    case Kind::ReplyTooLarge: return fmt::format("VST3 scanner reply exceeded {} bytes", kReplySizeLimit);
    case Kind::InvalidReply: return fmt::format("invalid VST3 scanner reply: {}", text);
    case Kind::InspectionFailed: return fmt::format("VST3 factory inspection failed: {}", text);
    }
    // Reached only by a kind outside the listed cases; leaving out a default label lets the
    // compiler warn when a new kind has no case.
    return "VST3 scan cancelled";
}

// Switches unit at one second and keeps fractions: 1500 ms gives "1.5s", 250 ms gives "250ms" and
// 1500 us gives "1.5ms".
std::string short_duration_text(std::chrono::nanoseconds duration) {
    const auto ns = static_cast<double>(duration.count());
    if (duration >= 1s) return shortest_text(ns / 1e9) + "s";
    return shortest_text(ns / 1e6) + "ms";
}

// Leaves a child that has already exited alone. One that still runs, or whose status cannot be
// read, is killed and reaped, so a timeout, a cancel or an oversized reply leaves no process
// behind.
ChildGuard::~ChildGuard() {
    auto status = child_.try_wait();
    if (!status || !*status) child_.kill_and_reap();
}

std::expected<std::vector<ClassRecord>, ScanError> probe_bundle_classes(const ProbeOptions& options,
                                                                        const fs::path& bundle_path,
                                                                        const concurrency::CancelToken& cancel) {
    if (cancel.is_cancelled()) return std::unexpected(ScanError::cancelled());
    auto bundle = absolute_path(bundle_path);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    // The module file is resolved before the launch, so a bundle without a usable one fails as a
    // Host error and costs no process.
    auto module = resolve_module_file(*bundle);
    if (!module) return std::unexpected(ScanError::host(std::move(module.error())));
    ProbeCommand command{options.program, {"--vst3-probe", bundle->native(), module->native()}};
    auto reply = run_probe_child(options, std::move(command), cancel);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The records take their paths from here and not from the reply, so the child cannot change
    // which bundle a class belongs to.
    return parse_classes_reply(*reply, *bundle, *module);
}

std::expected<PluginPresetCatalog, ScanError> probe_plugin_presets(const ProbeOptions& options,
                                                                   const ClassRecord& record,
                                                                   std::string_view host_name, double sample_rate,
                                                                   std::uint64_t block_frames,
                                                                   const concurrency::CancelToken& cancel) {
    // Only checks that the text parses; the parsed value is dropped and the child gets record.uid
    // as written. A malformed uid therefore fails before a process is started.
    if (auto uid = parse_uid_text(record.uid); !uid) return std::unexpected(ScanError::host(std::move(uid.error())));
    auto bundle = absolute_path(record.bundle_path);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    auto module = absolute_path(record.module_path);
    if (!module) return std::unexpected(std::move(module.error()));
    // The arguments are positional, so their order is part of the agreement with the scanner
    // program. The numbers travel as text, the sample rate in its shortest exact form.
    ProbeCommand command{options.program,
                         {"--vst3-presets", bundle->native(), module->native(), record.uid, std::string(host_name),
                          shortest_text(sample_rate), std::to_string(block_frames)}};
    auto reply = run_probe_child(options, std::move(command), cancel);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_presets_reply(*reply);
}

std::expected<std::string, ScanError> run_probe_child(const ProbeOptions& options, ProbeCommand command,
                                                      const concurrency::CancelToken& cancel) {
    if (cancel.is_cancelled()) return std::unexpected(ScanError::cancelled());
    auto pipe = platform::OutputPipe::create();
    if (!pipe) return std::unexpected(ScanError::io(pipe.error().message()));
    // Taken before the launch, so the time needed to start the process counts towards the timeout.
    const auto started = std::chrono::steady_clock::now();
    auto child = platform::PipedChild::start(command.program, command.arguments, std::move(*pipe));
    if (!child) return std::unexpected(ScanError::launch_failed(command.program, child.error().system_text()));
    // From here on the guard owns the child, and each return from wait_probe_child passes through
    // its destructor.
    ChildGuard guard(std::move(*child));
    return wait_probe_child(guard.child(), started, options.timeout, cancel);
}

// Polls until the child exits with zero, then returns all it wrote. A cancel, a non-zero exit, a
// read error, too much output or the timeout ends the wait with an error; killing the child is
// left to the caller's guard.
std::expected<std::string, ScanError> wait_probe_child(platform::PipedChild& child,
                                                       std::chrono::steady_clock::time_point started,
                                                       std::chrono::nanoseconds timeout,
                                                       const concurrency::CancelToken& cancel) {
    std::string reply;
    for (;;) {
        if (cancel.is_cancelled()) return std::unexpected(ScanError::cancelled());
        // The status is read before the pipe is drained, and this order matters. If the child
        // writes its last bytes and exits just after this call, the next round sees the exit and
        // drains them; draining first could miss bytes written between the two steps.
        auto status = child.try_wait();
        if (!status) return std::unexpected(ScanError::io(status.error().message()));
        if (*status && **status != 0) return std::unexpected(ScanError::exited(**status));
        // Draining in each round, not only at the end, keeps a long reply from filling the pipe
        // and blocking the child until the timeout.
        if (auto drained = drain(child, reply); !drained) return std::unexpected(std::move(drained.error()));
        // Comes before the deadline check, so a child found to have finished is accepted even if
        // the time has just run out.
        if (*status) return reply;
        const auto remaining = std::max<std::chrono::nanoseconds>(
            timeout - (std::chrono::steady_clock::now() - started), std::chrono::nanoseconds::zero());
        if (remaining == std::chrono::nanoseconds::zero()) return std::unexpected(ScanError::timed_out(timeout));
        // Sleeps no longer than the time left: with a 10 ms timeout and 9 ms gone it sleeps about
        // 1 ms, not 4.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(remaining, kPollInterval));
    }
}

std::expected<std::vector<ClassRecord>, ScanError> parse_classes_reply(std::string_view bytes,
                                                                       const fs::path& bundle_path,
                                                                       const fs::path& module_path) {
    auto classes = reply_payload(read_classes_reply(bytes));
    if (!classes) return std::unexpected(std::move(classes.error()));
    if (classes->size() > kMaxReplyClasses) return std::unexpected(ScanError::invalid_reply("too many classes"));
    std::vector<ClassRecord> records;
    records.reserve(classes->size());
    for (FactoryClass& factory_class : *classes) {
        auto record = factory_class_to_record(std::move(factory_class), bundle_path, module_path);
        // One class that cannot be converted rejects the whole reply; no partial list is returned.
        if (!record) return std::unexpected(ScanError::invalid_reply(record.error().message()));
        records.push_back(std::move(*record));
    }
    return records;
}

std::expected<PluginPresetCatalog, ScanError> parse_presets_reply(std::string_view bytes) {
    return reply_payload(read_presets_reply(bytes));
}

ClassScan scan_bundles_out_of_process(std::span<const fs::path> roots, const concurrency::CancelToken& cancel,
                                      const ProbeOptions& options) {
    // Captures by reference, which holds because the scan runs inside this call. The scan takes
    // errors as plain text, so the error kind ends here, and a cancel during a probe also arrives
    // as text; the separate callback below lets the scan itself see the cancel.
    const BundleInspection inspect = [&](const fs::path& candidate)
        -> std::expected<std::vector<ClassRecord>, std::string> {
        auto classes = probe_bundle_classes(options, candidate, cancel);
        if (!classes) return std::unexpected(classes.error().message());
        return std::move(*classes);
    };
    return scan_bundle_candidates(roots, inspect, [&] { return cancel.is_cancelled(); });
}

}  // namespace vst3host
