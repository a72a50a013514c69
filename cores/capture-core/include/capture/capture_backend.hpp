#pragma once
// The capture back-end interface the session layer calls, and the state of
// the platform's own capture permission.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "capture/capture_config.hpp"
#include "capture/capture_readiness.hpp"
#include "capture/capture_sink.hpp"
#include "capture/capture_source.hpp"
#include "capture/platform_audio_error.hpp"
#include "sync/channel.hpp"

namespace capture {

enum class AuthorizationState : std::uint8_t {
    Authorized = 0,
    NotDetermined = 1,
    Denied = 2,
    Restricted = 3,
    NotGranted = 4,
    Unsupported = 5,
};

// "not determined", "denied", "restricted", "not granted"; "authorized" and
// "unsupported" for the other two.
std::string_view authorization_state_name(AuthorizationState state);

// Shared by reference count; every operation [any-thread].
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    virtual std::string_view name() const = 0;
    // The platform named in Unsupported errors and readiness reports.
    virtual std::string_view platform() const = 0;
    virtual std::expected<AuthorizationState, PlatformAudioError> authorization_state(CaptureSourceKind kind) = 0;
    // A receiver on which the answer arrives (capacity 1).
    virtual std::expected<concurrency::Receiver<AuthorizationState>, PlatformAudioError> request_capture_authorization(
        CaptureSourceKind kind) = 0;
    // Does not fail: every problem is an entry.
    virtual CaptureReadinessReport probe_capture_readiness(const CaptureConfig& config) = 0;
    // Blocks at most the start-up budget (8 s).
    virtual std::expected<std::unique_ptr<CaptureSource>, StartFailure> start_capture_worker(
        CaptureSourceKind kind, const CaptureConfig& config, std::shared_ptr<CaptureSink> sink) = 0;
};

}  // namespace capture
