/*
 * Offers PulseAudio capture through the CaptureBackend interface: readiness probes, authorization
 * and the start of a capture worker. A probe goes as far as connecting a corked stream for a
 * requested source, so it exercises the same endpoint and stream code as real capture. Workers are
 * started with the provider built here, whose open function is open_capture_stream. The backend
 * object is shared between callers and has no data members of its own.
 */
#include "capture/pulse_backend.hpp"

#include "pulse_stream.hpp"

namespace capture {

namespace {

ReadinessOutcome probe_source(CaptureSourceKind kind, const CaptureConfig& config) {
    // Answered before any connection is made, so this case gets its own outcome instead of
    // counting as a missing device.
    if (kind == CaptureSourceKind::System && config.exclude_own_process) {
        return ReadinessOutcome::ProcessLoopbackUnavailable;
    }
    const bool system = kind == CaptureSourceKind::System;
    auto endpoint = system ? resolve_loopback_endpoint(config.sample_rate, config.channels, false)
                           : resolve_capture_device(config.microphone_device_name, config.buffer_frames);
    // A server that cannot be reached ends up here too, because resolving the endpoint is what
    // opens the connection.
    if (!endpoint) {
        return system ? ReadinessOutcome::SystemDeviceUnavailable : ReadinessOutcome::MicrophoneDeviceUnavailable;
    }
    // Connected but never started; released at once.
    auto stream = open_pulse_stream(std::move(*endpoint), kind, true);
    if (!stream) {
        return system ? ReadinessOutcome::SystemInitializationFailed
                      : ReadinessOutcome::MicrophoneInitializationFailed;
    }
    (void)(*stream)->stop();
    return ReadinessOutcome::Ready;
}

class PulseBackend final : public CaptureBackend {
public:
    std::string_view name() const override { return kPulseBackendName; }
    std::string_view platform() const override { return kPulsePlatformName; }

    // The server asks no permission of its own; the consent is the gate.
    std::expected<AuthorizationState, PlatformAudioError> authorization_state(CaptureSourceKind) override {
        return AuthorizationState::Authorized;
    }

    std::expected<concurrency::Receiver<AuthorizationState>, PlatformAudioError> request_capture_authorization(
        CaptureSourceKind) override {
        // Room for one value lets the answer be queued before the receiver is handed out, so the
        // caller finds it waiting.
        auto [sender, receiver] = concurrency::make_bounded_channel<AuthorizationState>(1);
        (void)sender.try_send(AuthorizationState::Authorized);
        return std::move(receiver);
    }

    CaptureReadinessReport probe_capture_readiness(const CaptureConfig& config) override {
        CaptureReadinessReport report{{}, kPulsePlatformName, kPulseBackendName};
        // Entries follow kSourceOrder. A source whose bit is not set gets no entry, so a config
        // without sources yields an empty list.
        for (CaptureSourceKind kind : kSourceOrder) {
            if (config.sources & source_bit(kind)) report.entries.push_back(readiness_entry(probe_source(kind, config), kind));
        }
        return report;
    }

    std::expected<std::unique_ptr<CaptureSource>, StartFailure> start_capture_worker(
        CaptureSourceKind kind, const CaptureConfig& config, std::shared_ptr<CaptureSink> sink) override {
        // The qualifier is needed: inside the class, the member of the same name hides the free
        // function.
        return capture::start_capture_worker(pulse_stream_provider(), kind, config, std::move(sink));
    }
};

}  // namespace

CaptureStreamProvider pulse_stream_provider() {
    CaptureStreamProvider provider;
    provider.backend_name = kPulseBackendName;
    provider.backend_label = kPulseBackendLabel;
    provider.open = open_capture_stream;
    return provider;
}

std::shared_ptr<CaptureBackend> pulse_capture_backend() {
    // Built on the first call and shared by later ones; the language makes this initialization
    // safe when threads race for it.
    static const std::shared_ptr<CaptureBackend> backend = std::make_shared<PulseBackend>();
    return backend;
}

}  // namespace capture
