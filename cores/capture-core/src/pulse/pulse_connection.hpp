#pragma once
// One PulseAudio main loop and context, driven synchronously by the thread
// that owns it, and the server queries capture needs.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_endpoint.hpp"

namespace capture {

// Most time a query or a connection may take before it counts as timed out.
inline constexpr std::chrono::milliseconds kPulseAnswerBudget{5000};

struct PulseServerDefaults {
    std::string default_sink;
    std::string default_source;
};

struct PulseSourceInfo {
    std::string name;
    std::string description;
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
};

class PulseConnection {
public:
    // Connects without spawning a server. Failure: operational with the
    // server's text, timed out after the answer budget.
    static std::expected<std::shared_ptr<PulseConnection>, PlatformFailure> connect();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return context_; }

    // Runs the loop until `done` holds, the context fails, or `budget` passes.
    std::expected<void, PlatformFailure> run_until(const std::function<bool()>& done,
                                                   std::chrono::milliseconds budget = kPulseAnswerBudget);
    // One pass of the loop, waiting at most `wait` for something to happen.
    std::expected<void, PlatformFailure> iterate(std::chrono::milliseconds wait);
    // The context's failure, when it has failed or ended.
    std::optional<PlatformFailure> context_failure() const;
    // The context's last error text.
    std::string last_error() const;

    std::expected<PulseServerDefaults, PlatformFailure> server_defaults();
    std::expected<PulseSourceInfo, PlatformFailure> source_info(const std::string& name);
    std::expected<std::vector<PulseSourceInfo>, PlatformFailure> sources();
    // The monitor source of sink `name`.
    std::expected<std::string, PlatformFailure> sink_monitor(const std::string& name);

private:
    PulseConnection() = default;
    // Waits for `operation` to finish, then releases it.
    std::expected<void, PlatformFailure> finish(pa_operation* operation);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

PlatformFailure operational_failure(std::string text);

}  // namespace capture
