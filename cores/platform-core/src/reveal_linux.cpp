#include "platform/reveal.hpp"

#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/threads.hpp"

namespace platform {

namespace {

constexpr const char* kOpenerProgram = "/usr/bin/xdg-open";
constexpr const char* kWorkerName = "desktop-path-opener";

}  // namespace

namespace detail {

std::filesystem::path reveal_target(const std::filesystem::path& path, RevealMode mode) {
    if (mode == RevealMode::Open) return path;
    std::filesystem::path file = path;
    // "/a/b/" names the folder b: its folder is /a.
    if (!file.has_filename() && file.has_relative_path()) file = file.parent_path();
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::expected<void, IoError> reveal_in_file_manager_with(const std::filesystem::path& opener,
                                                         const std::filesystem::path& path, RevealMode mode) {
    std::promise<std::expected<void, IoError>> started;
    auto outcome = started.get_future();
    std::vector<OsString> arguments{reveal_target(path, mode).string()};
    try {
        std::thread worker([opener, arguments = std::move(arguments), started = std::move(started)]() mutable {
            // A failure that leaves `started` unset reaches the caller as a broken promise.
            try {
                (void)set_current_thread_name(kWorkerName);
                auto child = ChildProcess::start(opener, arguments);
                if (!child) {
                    started.set_value(std::unexpected(child.error()));
                    return;
                }
                started.set_value({});
                // Reaps the file manager; its exit status is of no interest.
                (void)child->wait();
            } catch (...) {
            }
        });
        worker.detach();
    } catch (const std::system_error& error) {
        return std::unexpected(IoError::from_errno(error.code().value(), "starting the path opener worker"));
    }
    try {
        return outcome.get();
    } catch (const std::future_error&) {
        return std::unexpected(IoError::other("path opener worker exited"));
    }
}

}  // namespace detail

std::expected<void, IoError> reveal_in_file_manager(const std::filesystem::path& path, RevealMode mode) {
    return detail::reveal_in_file_manager_with(kOpenerProgram, path, mode);
}

}  // namespace platform
