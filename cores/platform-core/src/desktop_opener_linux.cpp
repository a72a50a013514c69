/*
 * Starts the program that opens a path on the desktop and reports whether it started, without
 * waiting for it to finish. A detached worker thread starts the child, passes the outcome back
 * through a promise and then stays to reap it. The caller blocks only until that outcome is set.
 */
#include "platform/desktop_opener.hpp"

#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/threads.hpp"

namespace platform {

namespace {

constexpr const char* kWorkerName = "desktop-path-opener";

}  // namespace

std::expected<void, IoError> start_desktop_opener(const std::filesystem::path& opener,
                                                  std::span<const OsString> arguments) {
    std::promise<std::expected<void, IoError>> started;
    auto outcome = started.get_future();
    // The worker outlives this call, so it takes its own copies and nothing by reference.
    std::vector<OsString> owned(arguments.begin(), arguments.end());
    try {
        std::thread worker([opener, owned = std::move(owned), started = std::move(started)]() mutable {
            // A failure that leaves `started` unset reaches the caller as a broken promise.
            try {
                (void)set_current_thread_name(kWorkerName);
                auto child = ChildProcess::start(opener, owned);
                if (!child) {
                    started.set_value(std::unexpected(child.error()));
                    return;
                }
                started.set_value({});
                // Reaps the opener; its exit status is of no interest.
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

}  // namespace platform
