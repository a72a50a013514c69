/*
 * Drives a PulseAudio connection synchronously: a request is sent, then the calling thread runs
 * the main loop until the answer arrives. connect() builds the loop and context and waits for the
 * ready state. The queries share one pattern, in which a callback fills a local variable while
 * finish() runs the loop through run_until() and iterate(). Callbacks run inside iterate() on the
 * calling thread, so those locals need no lock. Failures come back as PlatformFailure, whose class
 * tells a server error, a timeout and a broken loop apart.
 */
#include "pulse_connection.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace capture {

using Clock = std::chrono::steady_clock;

PlatformFailure operational_failure(std::string text) {
    return PlatformFailure{PlatformFailure::Class::Operational, std::move(text)};
}

std::expected<std::shared_ptr<PulseConnection>, PlatformFailure> PulseConnection::connect() {
    // The private constructor rules out make_shared. Ownership starts before the loop exists, so
    // the early returns below free whatever was built, and the destructor has to cope with null
    // members.
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->loop_ = pa_mainloop_new();
    if (!connection->loop_) return std::unexpected(operational_failure("could not create a PulseAudio main loop"));
    connection->context_ = pa_context_new(pa_mainloop_get_api(connection->loop_), "melvane");
    if (!connection->context_) return std::unexpected(operational_failure("could not create a PulseAudio context"));
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::unexpected(operational_failure(connection->last_error()));
    }
    pa_context* context = connection->context_;
    // The predicate looks for readiness alone. A refused connection is noticed by run_until's own
    // context check, without waiting for the budget to run out.
    auto ready = connection->run_until([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (!ready) return std::unexpected(std::move(ready.error()));
    return connection;
}

PulseConnection::~PulseConnection() {
    // The context goes first because it works through the loop's API, so the loop has to outlive
    // it.
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

std::optional<PlatformFailure> PulseConnection::context_failure() const {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return operational_failure(last_error());
    return std::nullopt;
}

std::expected<void, PlatformFailure> PulseConnection::iterate(std::chrono::milliseconds wait) {
    // PulseAudio takes microseconds as an int. The clamp keeps the product in range, 60000 ms
    // giving 60000000, and turns a negative wait into 0, since a negative timeout would block
    // without limit.
    const int timeout_us = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000) * 1000);
    if (pa_mainloop_prepare(loop_, timeout_us) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
        return std::unexpected(PlatformFailure{PlatformFailure::Class::Invariant, "the PulseAudio main loop failed"});
    }
    return {};
}

std::expected<void, PlatformFailure> PulseConnection::run_until(const std::function<bool()>& done,
                                                                std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    while (true) {
        // Tested before the context and the deadline, so a result that came in with the last pass
        // still counts even if time has run out since.
        if (done()) return {};
        if (auto failure = context_failure()) return std::unexpected(std::move(*failure));
        const auto now = Clock::now();
        if (now >= deadline) {
            return std::unexpected(PlatformFailure{
                PlatformFailure::Class::TimedOut,
                fmt::format("the PulseAudio server did not answer within {} ms", budget.count())});
        }
        // With 120 ms left, a pass waits at most 50 ms before the checks above run again. With 0.4
        // ms left, the cast gives 0 and the pass does not block.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (auto passed = iterate(std::min(left, std::chrono::milliseconds(50))); !passed) return passed;
    }
}

std::expected<void, PlatformFailure> PulseConnection::finish(pa_operation* operation) {
    // A null operation means the request could not be issued; the reason is in the context's last
    // error.
    if (!operation) return std::unexpected(operational_failure(last_error()));
    auto done = run_until([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // After a timeout the request may still be pending, and its callback points at a local
    // variable of the calling query. Cancelling keeps that callback from running once the variable
    // is gone; on a finished operation it has no effect.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

namespace {

// Copies the strings, because PulseAudio owns `info` and keeps it valid just for the duration of
// the callback. Null names become empty strings.
PulseSourceInfo to_source_info(const pa_source_info& info) {
    return PulseSourceInfo{info.name ? info.name : "", info.description ? info.description : "",
                           info.sample_spec.rate, info.sample_spec.channels};
}

// What a list callback gathers; `ended` once the server said the list is complete.
template <class T>
struct Gathered {
    std::vector<T> items;
    bool ended = false;
};

// The list callback of source queries.
void gather_source(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* gathered = static_cast<Gathered<PulseSourceInfo>*>(user);
    // eol is positive at the end of the list and negative on an error. Both add no item, so an
    // unknown name leaves the list empty, which source_info() reports as a failure.
    if (eol != 0 || !info) {
        gathered->ended = true;
        return;
    }
    gathered->items.push_back(to_source_info(*info));
}

}  // namespace

std::expected<PulseServerDefaults, PlatformFailure> PulseConnection::server_defaults() {
    struct Answer {
        // Stays empty until the callback runs. This separates no answer at all from an answer
        // without default names, which yields empty strings.
        std::optional<PulseServerDefaults> defaults;
    } answer;
    auto* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* a = static_cast<Answer*>(user);
            a->defaults = PulseServerDefaults{info && info->default_sink_name ? info->default_sink_name : "",
                                              info && info->default_source_name ? info->default_source_name : ""};
        },
        &answer);
    if (auto done = finish(operation); !done) return std::unexpected(std::move(done.error()));
    if (!answer.defaults) return std::unexpected(operational_failure("the server sent no server information"));
    return *answer.defaults;
}

std::expected<std::vector<PulseSourceInfo>, PlatformFailure> PulseConnection::sources() {
    Gathered<PulseSourceInfo> gathered;
    auto* operation = pa_context_get_source_info_list(
        context_,
        gather_source,
        &gathered);
    if (auto done = finish(operation); !done) return std::unexpected(std::move(done.error()));
    return std::move(gathered.items);
}

std::expected<PulseSourceInfo, PlatformFailure> PulseConnection::source_info(const std::string& name) {
    Gathered<PulseSourceInfo> gathered;
    auto* operation = pa_context_get_source_info_by_name(
        context_, name.c_str(),
        gather_source,
        &gathered);
    if (auto done = finish(operation); !done) return std::unexpected(std::move(done.error()));
    // finish() succeeds even when the server knows no such source, so the empty list is the sign
    // of a wrong name.
    if (gathered.items.empty()) return std::unexpected(operational_failure("no such source: " + name));
    return gathered.items.front();
}

std::expected<std::string, PlatformFailure> PulseConnection::sink_monitor(const std::string& name) {
    Gathered<std::string> gathered;
    auto* operation = pa_context_get_sink_info_by_name(
        context_, name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* g = static_cast<Gathered<std::string>*>(user);
            if (eol != 0 || !info) {
                g->ended = true;
                return;
            }
            g->items.push_back(info->monitor_source_name ? info->monitor_source_name : "");
        },
        &gathered);
    if (auto done = finish(operation); !done) return std::unexpected(std::move(done.error()));
    // A sink without a monitor was stored as an empty string above and is treated like a missing
    // sink.
    if (gathered.items.empty() || gathered.items.front().empty()) {
        return std::unexpected(operational_failure("no such sink: " + name));
    }
    return gathered.items.front();
}

}  // namespace capture
