/*
 * Decides which PulseAudio source to record from and in which format, and notices when the
 * server's default changes. Both resolvers open a connection, query it and return an endpoint that
 * keeps that connection for the stream to use. System audio is taken from the monitor of the
 * default sink, in the format the caller asks for; a microphone is used in its native format.
 * Endpoints that follow a default also carry a watch, which poll_default_endpoint() checks against
 * the server. Failures of the connection layer are turned into PlatformAudioError by
 * device_error() and capture_error().
 */
#include "capture/capture_endpoint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "pulse_connection.hpp"

namespace capture {

using Clock = std::chrono::steady_clock;
using E = PlatformAudioError;

namespace {

constexpr std::chrono::milliseconds kWatchInterval{500};

// The phrase has to read on into the kind name: "resolve the default" gives "could not resolve the
// default", then the kind, then "PulseAudio device:" and the failure text.
std::string step_text(CaptureSourceKind kind, std::string_view phrase, std::string_view what,
                      const PlatformFailure& failure) {
    return fmt::format("could not {} {} PulseAudio {}: {}", phrase, kind_name(kind), what, failure.text);
}

}  // namespace

PlatformAudioError device_error(CaptureSourceKind kind, std::string_view phrase, const PlatformFailure& failure) {
    std::string m = step_text(kind, phrase, "device", failure);
    // Whatever is not operational, a timeout included, is reported as a decode error with the
    // invariant wording.
    if (failure.failure_class == PlatformFailure::Class::Operational) return E::device(std::move(m));
    return E::decode("local PulseAudio device invariant failed: " + m);
}

// Used once an endpoint exists, for opening, reading, polling and stopping. Unlike device_error(),
// it words a timeout differently from a broken invariant.
PlatformAudioError capture_error(CaptureSourceKind kind, std::string_view phrase, const PlatformFailure& failure) {
    std::string m = step_text(kind, phrase, "capture", failure);
    switch (failure.failure_class) {
    case PlatformFailure::Class::Operational: return E::stream(std::move(m));
    case PlatformFailure::Class::TimedOut:
        return E::decode("unexpected PulseAudio event timeout outside the bounded wait path: " + m);
    case PlatformFailure::Class::Invariant: break;
    }
    return E::decode("local PulseAudio capture invariant failed: " + m);
}

// Converts a frame count to units of 100 ns, rounded to nearest: 480 frames at 48000 Hz give
// 100000, which is 10 ms. A count of 0 selects the default of 200000, or 20 ms.
std::int64_t capture_buffer_duration(std::uint32_t buffer_frames, std::uint32_t rate) {
    if (buffer_frames == 0) return 200000;
    const double d = std::trunc(static_cast<double>(buffer_frames) * (1e7 / static_cast<double>(rate)) + 0.5);
    std::int64_t duration = 0;
    if (std::isnan(d)) {
        duration = 0;
    } else if (d >= 9223372036854775807.0) {
        // The bound in the test rounds to 2^63 as a double, one more than the type can hold, so
        // equality has to saturate as well. Casting such a value would be undefined.
        duration = std::numeric_limits<std::int64_t>::max();
    } else if (d <= -9223372036854775808.0) {
        duration = std::numeric_limits<std::int64_t>::min();
    } else {
        duration = static_cast<std::int64_t>(d);
    }
    // Results of 1 or less become 1, so the duration is positive whatever the input.
    return duration < 2 ? 1 : duration;
}

std::expected<CaptureEndpoint, PlatformAudioError> resolve_loopback_endpoint(std::uint32_t rate,
                                                                          std::uint16_t channels,
                                                                          bool exclude_own_process) {
    constexpr auto kind = CaptureSourceKind::System;
    if (exclude_own_process) {
        return std::unexpected(E::backend_unavailable(
            "could not create process-excluding PulseAudio loopback: the PulseAudio server offers no loopback that "
            "leaves out one process"));
    }
    auto connection = PulseConnection::connect();
    if (!connection) return std::unexpected(device_error(kind, "create an enumerator for", connection.error()));
    auto defaults = (*connection)->server_defaults();
    if (!defaults) return std::unexpected(device_error(kind, "resolve the default render", defaults.error()));
    if (defaults->default_sink.empty()) {
        return std::unexpected(
            device_error(kind, "resolve the default render", operational_failure("the server has no default sink")));
    }
    auto monitor = (*connection)->sink_monitor(defaults->default_sink);
    if (!monitor) return std::unexpected(device_error(kind, "identify the default render", monitor.error()));
    // Looked up to confirm that the monitor source exists. Its native format is not used, since
    // the endpoint takes the caller's rate and channels and the server converts.
    if (auto source = (*connection)->source_info(*monitor); !source) {
        return std::unexpected(device_error(kind, "open the default render", source.error()));
    }
    CaptureEndpoint endpoint;
    endpoint.connection = *connection;
    endpoint.source_name = *monitor;
    // The watch keeps the sink's name, not the monitor's, because polling compares it with the
    // server's default sink. The first poll is due one interval from now.
    endpoint.default_watch =
        DefaultEndpointWatch{defaults->default_sink, Clock::now() + kWatchInterval, *connection, kind};
    endpoint.sample_rate = rate;
    endpoint.channels = channels;
    endpoint.buffer_duration = 200000;
    return endpoint;
}

std::expected<CaptureEndpoint, PlatformAudioError> resolve_capture_device(const std::optional<std::string>& name,
                                                                       std::uint32_t buffer_frames) {
    constexpr auto kind = CaptureSourceKind::Microphone;
    auto connection = PulseConnection::connect();
    if (!connection) return std::unexpected(device_error(kind, "create an enumerator for", connection.error()));
    CaptureEndpoint endpoint;
    endpoint.connection = *connection;
    if (name) {
        const std::string phrase = "resolve the explicitly selected microphone (" + *name + ") from";
        auto sources = (*connection)->sources();
        if (!sources) return std::unexpected(device_error(kind, phrase, sources.error()));
        // The selected name is compared with the description, exactly and in full; the stream is
        // later opened by the source's internal name. If several sources share a description, the
        // first in the server's list wins.
        auto match = std::find_if(sources->begin(), sources->end(),
                                  [&](const PulseSourceInfo& s) { return s.description == *name; });
        if (match == sources->end()) {
            return std::unexpected(device_error(kind, phrase, operational_failure("no source has this description")));
        }
        endpoint.source_name = match->name;
    } else {
        auto defaults = (*connection)->server_defaults();
        if (!defaults) return std::unexpected(device_error(kind, "resolve the default", defaults.error()));
        if (defaults->default_source.empty()) {
            return std::unexpected(
                device_error(kind, "identify the default", operational_failure("the server has no default source")));
        }
        endpoint.source_name = defaults->default_source;
        // Set on the default path alone. An explicitly selected microphone gets no watch, so its
        // stream reports no default change and is opened with the flag that keeps the server from
        // moving it.
        endpoint.default_watch =
            DefaultEndpointWatch{defaults->default_source, Clock::now() + kWatchInterval, *connection, kind};
    }
    auto info = (*connection)->source_info(endpoint.source_name);
    if (!info) return std::unexpected(device_error(kind, "open the selected", info.error()));
    // Must come before the duration is computed, which divides by the sample rate.
    if (info->channels == 0 || info->sample_rate == 0) {
        return std::unexpected(E::decode("PulseAudio microphone reported an invalid native format"));
    }
    endpoint.sample_rate = info->sample_rate;
    endpoint.channels = info->channels;
    endpoint.buffer_duration = capture_buffer_duration(buffer_frames, info->sample_rate);
    return endpoint;
}

std::expected<EndpointPoll, PlatformAudioError> poll_default_endpoint(DefaultEndpointWatch& watch,
                                                                     CaptureSourceKind kind, Clock::time_point now) {
    if (now < watch.next_poll) return EndpointPoll::Unchanged;
    // Moved forward before the query, so a failed query also waits a full interval before the next
    // try. Counting from `now` means that late calls do not cause a burst of polls.
    watch.next_poll = now + kWatchInterval;
    // Runs the same main loop as the stream, on the calling thread, and may block for up to the
    // answer budget.
    auto defaults = watch.connection->server_defaults();
    if (!defaults) return std::unexpected(capture_error(kind, "poll the default endpoint for", defaults.error()));
    const std::string& current =
        watch.direction == CaptureSourceKind::System ? defaults->default_sink : defaults->default_source;
    // Both resolvers refuse an empty default name, so a default that has since vanished compares
    // as changed.
    return current == watch.endpoint_name ? EndpointPoll::Unchanged : EndpointPoll::Changed;
}

}  // namespace capture
