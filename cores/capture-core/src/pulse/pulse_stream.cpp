/*
 * Opens a PulseAudio record stream on a resolved endpoint and hands its data out as packets of
 * 32-bit float frames. open_capture_stream() resolves the endpoint, open_pulse_stream() connects
 * the stream and waits until it is ready, and PulseCaptureStream then owns both. A reader
 * alternates between wait_for_data(), which runs the main loop, and read_packet(), which takes one
 * fragment without waiting. The connection is driven by the calling thread, so stream callbacks
 * also run there. After stop() the stream is gone and must not be waited on or read.
 */
#include "pulse_stream.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "pulse_connection.hpp"

namespace capture {

using E = PlatformAudioError;

namespace {

class PulseCaptureStream final : public CaptureStream {
public:
    // Takes over the caller's reference to `stream`. The callback is given `this`, so the object
    // must stay at one address until release() removes the callback.
    PulseCaptureStream(CaptureEndpoint endpoint, CaptureSourceKind kind, pa_stream* stream)
        : endpoint_(std::move(endpoint)), kind_(kind), stream_(stream) {
        pa_stream_set_overflow_callback(
            stream_, [](pa_stream*, void* user) { static_cast<PulseCaptureStream*>(user)->overflowed_ = true; }, this);
    }

    // Runs before endpoint_ is destroyed, so the connection is still alive while the stream is let
    // go.
    ~PulseCaptureStream() override { release(); }

    std::uint32_t sample_rate() const override { return endpoint_.sample_rate; }
    std::uint16_t channels() const override { return endpoint_.channels; }

    std::expected<EndpointPoll, PlatformAudioError> poll_default_endpoint(
        std::chrono::steady_clock::time_point now) override {
        if (!endpoint_.default_watch) return EndpointPoll::Unchanged;
        return capture::poll_default_endpoint(*endpoint_.default_watch, kind_, now);
    }

    std::expected<void, PlatformAudioError> wait_for_data(std::chrono::milliseconds timeout) override {
        if (auto failed = stream_failure()) return std::unexpected(capture_error(kind_, "wait for", *failed));
        // Data that is already buffered raises no new event, so waiting here could delay it by the
        // whole timeout.
        if (pa_stream_readable_size(stream_) > 0) return {};
        // A single pass may end by timeout or through an unrelated event. Success therefore does
        // not promise data, and the caller learns that from read_packet().
        if (auto passed = endpoint_.connection->iterate(timeout); !passed) {
            return std::unexpected(capture_error(kind_, "wait for", passed.error()));
        }
        return {};
    }

    std::expected<std::optional<RawCapturePacket>, PlatformAudioError> read_packet() override {
        if (auto failed = stream_failure()) return std::unexpected(capture_error(kind_, "read", *failed));
        if (pa_stream_readable_size(stream_) == 0) return std::nullopt;
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) {
            return std::unexpected(capture_error(kind_, "read", operational_failure(endpoint_.connection->last_error())));
        }
        if (bytes == 0) return std::nullopt;
        // A float sample takes 4 bytes, so two channels make 8 bytes per frame and a fragment of
        // 3840 bytes holds 480 frames.
        const std::size_t frame_bytes = std::size_t{4} * endpoint_.channels;
        RawCapturePacket packet;
        packet.frames = bytes / frame_bytes;
        packet.device_position = position_;
        // An overflow is noted by the callback during an earlier loop pass and marks the next
        // packet read. Clearing the flag afterwards keeps later packets from being marked for the
        // same overflow.
        packet.discontinuity = overflowed_ || data == nullptr;
        overflowed_ = false;
        if (data == nullptr) {
            // The packet has a frame count but no bytes. The hole still has to be dropped and
            // counted below, so that reading moves past it.
            packet.silent = true;  // a hole in the stream
        } else {
            try {
                packet.bytes.resize(packet.frames * frame_bytes);
            } catch (const std::bad_alloc&) {
                // Peeking returns the same fragment until it is dropped, so without this the next
                // read would meet it again.
                pa_stream_drop(stream_);
                return std::unexpected(E{E::Allocation{"PulseAudio capture packet", packet.frames * frame_bytes}});
            }
            // The data belongs to the stream and is valid until the drop below, so the copy has to
            // come first.
            std::memcpy(packet.bytes.data(), data, packet.bytes.size());
        }
        pa_stream_drop(stream_);
        // Counts frames handed out, holes included: after a packet of 480 frames and a hole of
        // 160, the next packet starts at 640.
        position_ += packet.frames;
        return packet;
    }

    std::expected<void, PlatformAudioError> stop() override {
        // A stream the server already failed or ended has nothing left to stop.
        const bool running = stream_ && !stream_failure();
        if (running && pa_stream_disconnect(stream_) < 0) {
            // The error text is read before release(), ahead of any further calls on the stream.
            auto failure = operational_failure(endpoint_.connection->last_error());
            release();
            return std::unexpected(capture_error(kind_, "stop", failure));
        }
        // Sets stream_ to null, which makes a second stop() succeed without doing anything.
        release();
        return {};
    }

private:
    // Needs a stream that is still held; stop() tests stream_ before calling it. The context is
    // checked first, since its failure ends the stream too.
    std::optional<PlatformFailure> stream_failure() const {
        if (auto failed = endpoint_.connection->context_failure()) return failed;
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            return operational_failure(endpoint_.connection->last_error());
        }
        return std::nullopt;
    }

    void release() {
        if (!stream_) return;
        // Removed before the unref, because the context may hold its own reference and keep the
        // stream alive after this object is gone.
        pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    CaptureEndpoint endpoint_;
    CaptureSourceKind kind_;
    pa_stream* stream_;
    std::uint64_t position_ = 0;
    bool overflowed_ = false;
};

}  // namespace

std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> open_pulse_stream(CaptureEndpoint endpoint,
                                                                                  CaptureSourceKind kind,
                                                                                  bool corked) {
    PulseConnection& connection = *endpoint.connection;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, endpoint.sample_rate, static_cast<std::uint8_t>(endpoint.channels)};
    // A local check that catches values such as a rate or channel count of 0 before a stream is
    // created.
    if (!pa_sample_spec_valid(&spec)) {
        return std::unexpected(
            capture_error(kind, "initialize", operational_failure("the server does not accept this sample format")));
    }
    pa_channel_map map;
    // The extending variant also covers channel counts without a standard layout, by filling up
    // with auxiliary channels.
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_stream* stream = pa_stream_new(connection.context(), "melvane capture", &spec, &map);
    if (!stream) return std::unexpected(capture_error(kind, "initialize", operational_failure(connection.last_error())));

    // The fragment is the endpoint's buffer: duration x rate frames of 4 x channels bytes.
    const std::uint64_t frames =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(endpoint.buffer_duration) * endpoint.sample_rate / 10000000);
    // The value -1 leaves a field to the server. tlength, prebuf and minreq matter for playback
    // alone, so fragsize is the one setting that shapes recording here.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // A duration of 200000 at 48000 Hz is 960 frames, or 7680 bytes with two channels. The cap of
    // 16 MiB also keeps the value within 32 bits.
    attr.fragsize = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames * 4 * spec.channels, 1u << 24));
    // Latency adjustment asks the server to fit the source's latency to fragsize. An endpoint
    // without a default watch was chosen by name, so its stream is pinned to that source.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0) |
                                                (endpoint.default_watch ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream, endpoint.source_name.c_str(), &attr, flags) < 0) {
        auto failure = operational_failure(connection.last_error());
        pa_stream_unref(stream);
        return std::unexpected(capture_error(kind, "initialize", failure));
    }
    // The failed states end the wait as well, so a refused stream is reported at once instead of
    // after the full budget. The check that follows turns them into an error.
    auto ready = connection.run_until([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    });
    if (ready && pa_stream_get_state(stream) != PA_STREAM_READY) {
        ready = std::unexpected(operational_failure(connection.last_error()));
    }
    if (!ready) {
        // No PulseCaptureStream owns the stream yet, so it has to be disconnected and released by
        // hand.
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return std::unexpected(capture_error(kind, "start", ready.error()));
    }
    return std::make_unique<PulseCaptureStream>(std::move(endpoint), kind, stream);
}

std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> open_capture_stream(CaptureSourceKind kind,
                                                                                    const CaptureConfig& config) {
    // The microphone's rate and channels come from the device, so just its name and buffer size
    // are passed on; the configured format applies to system audio.
    auto endpoint = kind == CaptureSourceKind::Microphone
                        ? resolve_capture_device(config.microphone_device_name, config.buffer_frames)
                        : resolve_loopback_endpoint(config.sample_rate, config.channels, config.exclude_own_process != 0);
    if (!endpoint) return std::unexpected(std::move(endpoint.error()));
    return open_pulse_stream(std::move(*endpoint), kind);
}

}  // namespace capture
