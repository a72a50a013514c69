// The capture worker: start-up hand-shake, the drain loop over a native
// stream, packet stamping and clock epochs, the restart policy, and the join.
//
// Sections: worker state; the drain loop; the worker body; start; source and join.

#include "capture/capture_source.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "capture/capture_packet.hpp"
#include "platform/threads.hpp"

namespace capture {

using Clock = std::chrono::steady_clock;
using E = PlatformAudioError;
using Result = std::expected<void, E>;

// ---- Worker state ----------------------------------------------------------

namespace detail {

// Written by the worker before `finished` is set, read by the joiner after.
struct WorkerState {
    std::atomic<bool> finished{false};
    // Set when an exception escaped the worker. `result` then still holds its initial success, so
    // this flag has to be checked first.
    bool panicked = false;
    Result result;
};

}  // namespace detail

namespace {

// Upper limit for one wait on the stream, and so roughly how long an idle worker takes to notice a
// stop or a changed default endpoint.
constexpr std::chrono::milliseconds kEventWait{25};
constexpr int kRestartAttempts = 3;

using StartupReport = Result;

// A stop message or a closed stop queue.
bool stop_requested(concurrency::Receiver<CaptureStop>& stop) {
    // A deadline in the distant past turns the receive into a poll. A closed queue counts as a
    // stop, so a source that is destroyed without sending a message still ends its worker.
    auto received = stop.recv_before(Clock::time_point::min());
    return received.has_value() || received.error() == concurrency::RecvError::Disconnected;
}

// Takes the bare text of a stream error, so that wrapping it in a new stream error doesn't nest
// one formatted message in another.
std::string stream_text(const E& error) {
    if (const auto* stream = std::get_if<E::Stream>(&error.value)) return stream->text;
    return error.message();
}

// Packet stamps that continue across restarts, and the epoch of the open stream.
struct ClockState {
    Clock::time_point origin;
    std::uint64_t sequence = 0;
    CaptureTime last_time;
    bool has_epoch = false;
    std::uint64_t epoch = 0;
    // Where the next packet should begin if the device position runs on: the position of the last
    // packet plus its frames.
    std::uint64_t expected_position = 0;
};

CaptureTime time_since(Clock::time_point origin) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count();
    // A negative difference is clamped to 0, since the cast would turn it into a huge time.
    // 1500000000 ns splits into 1 s and 500000000 ns.
    const std::uint64_t ns = elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
    return CaptureTime{ns / 1000000000u, static_cast<std::uint32_t>(ns % 1000000000u)};
}

// Bundles references to objects owned by the worker thread, so it must not outlive
// capture_worker's call.
struct Context {
    const CaptureStreamProvider& provider;
    CaptureSourceKind kind;
    const CaptureConfig& config;
    CaptureSink& sink;
    concurrency::Receiver<CaptureStop>& stop;
};

// ---- The drain loop --------------------------------------------------------

struct ReadEnd {
    enum class Why { Requested, StopFailed, Error } why = Why::Requested;
    std::optional<E> error;
    bool fault = true;  // false: the default endpoint changed
};

// Turns one raw packet into a stamped one and hands it to the sink. Sequence and time go on across
// restarts, whereas the epoch says which packets have comparable device positions. An error
// returned here ends the current read.
Result deliver(Context& cx, CaptureStream& stream, ClockState& clock, std::uint64_t cycle, RawCapturePacket raw) {
    const std::uint16_t channels = stream.channels();
    std::vector<float> samples;
    // A silent packet becomes zeros of the same length, without reading its bytes, so the
    // consumer's timeline keeps its duration.
    if (raw.silent) {
        const std::uint64_t count = raw.frames * channels;
        try {
            samples.assign(count, 0.0f);
        } catch (const std::bad_alloc&) {
            return std::unexpected(E{E::Allocation{"silent " + cx.provider.backend_label + " capture packet", count * 4}});
        } catch (const std::length_error&) {
            return std::unexpected(E{E::Allocation{"silent " + cx.provider.backend_label + " capture packet", count * 4}});
        }
    } else {
        auto decoded = decode_capture_pcm(raw.bytes, raw.frames, channels);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        samples = std::move(*decoded);
    }
    // A packet without samples uses up no sequence number and leaves the epoch as it was.
    if (samples.empty()) return {};
    if (clock.sequence == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(E::decode(cx.provider.backend_label + " capture sequence exhausted"));
    }
    // The maximum keeps capture times from running backwards between packets.
    CapturePacket packet{std::move(samples), std::max(clock.last_time, time_since(clock.origin)), clock.sequence++,
                         stream.sample_rate(), channels, cx.kind};
    clock.last_time = packet.capture_time;

    std::uint64_t end = 0;
    // With a bad timestamp, or an end position that overflows, the position is unusable. The audio
    // is still delivered, but without an epoch, and the next packet with a good position starts a
    // new one.
    if (raw.timestamp_error || __builtin_add_overflow(raw.device_position, raw.frames, &end)) {
        clock.has_epoch = false;
        cx.sink.deliver_packet_in_cycle(std::move(packet), cycle, raw.device_position);
        return {};
    }
    // A new epoch starts with the first usable position, at a reported discontinuity or when the
    // position steps back. If 960 is expected, 480 opens a new epoch, while 1440 without a
    // discontinuity flag stays in the current one.
    if (!clock.has_epoch || raw.discontinuity || raw.device_position < clock.expected_position) {
        auto epoch = next_capture_epoch();
        if (!epoch) return std::unexpected(std::move(epoch.error()));
        clock.epoch = *epoch;
        clock.has_epoch = true;
    }
    clock.expected_position = end;
    cx.sink.deliver_packet_with_epoch(std::move(packet), clock.epoch, raw.device_position, cycle);
    return {};
}

// Reads until a stop, an error or a changed default endpoint, then stops the stream in every case.
// Each pass polls for the stop and the endpoint, waits briefly for data and drains what is there.
ReadEnd read_capture_packets(Context& cx, CaptureStream& stream, ClockState& clock, std::uint64_t cycle) {
    // Positions of a reopened stream have nothing to do with those of the previous one.
    clock.has_epoch = false;
    ReadEnd end;
    auto fail = [&](E error) {
        end.why = ReadEnd::Why::Error;
        end.error = std::move(error);
    };
    while (!end.error) {
        if (stop_requested(cx.stop)) break;
        auto poll = stream.poll_default_endpoint(Clock::now());
        if (!poll) {
            fail(std::move(poll.error()));
            break;
        }
        if (*poll == EndpointPoll::Changed) {
            fail(E::stream(fmt::format("the default {} {} endpoint changed", kind_name(cx.kind),
                                       cx.provider.backend_label)));
            // A changed default is handled as a stream error so that the restart path reopens on
            // the new endpoint. Clearing the flag tells the sink that it wasn't a malfunction.
            end.fault = false;
            break;
        }
        if (auto waited = stream.wait_for_data(kEventWait); !waited) {
            fail(std::move(waited.error()));
            break;
        }
        while (true) {
            auto raw = stream.read_packet();
            if (!raw) {
                fail(std::move(raw.error()));
                break;
            }
            // An empty result means the stream is drained for now. After a failure the break
            // leaves this loop, and the outer condition then ends the read because the error is
            // set.
            if (!*raw) break;
            if (auto delivered = deliver(cx, stream, clock, cycle, std::move(**raw)); !delivered) {
                fail(std::move(delivered.error()));
                break;
            }
        }
    }
    auto stopped = stream.stop();
    if (end.why == ReadEnd::Why::Requested) {
        if (!stopped) {
            end.why = ReadEnd::Why::StopFailed;
            end.error = std::move(stopped.error());
        }
        return end;
    }
    // A failed stop is added to the text of a stream error. Other error types are kept unchanged,
    // since rewriting them as stream errors would make capture_loop restart on a fault it treats
    // as final.
    if (!stopped && end.error->is<E::Stream>()) {
        end.error = E::stream(fmt::format("{}; {} cleanup also failed: {}", stream_text(*end.error),
                                          cx.provider.backend_label, stopped.error().message()));
    }
    return end;
}

// ---- The worker body -------------------------------------------------------

bool is_recoverable(const E& error) {
    return error.is<E::BackendUnavailable>() || error.is<E::Device>() || error.is<E::Stream>();
}

// Reports the fault to the sink while the worker is running, and returns the same error so that
// the join sees it too.
Result end_with_fault(Context& cx, E error) {
    cx.sink.report_fault(error.message(), cx.provider.backend_name, cx.kind);
    return std::unexpected(std::move(error));
}

// Runs the first stream as cycle 0 and each reopened one under the next number. A stop ends it
// with success, even one that arrives during a restart. Other exits return an error, and except
// for a failed stop they also report a fault.
Result capture_loop(Context& cx, std::unique_ptr<CaptureStream> stream, ClockState& clock) {
    std::uint64_t cycle = 0;
    while (true) {
        ReadEnd end = read_capture_packets(cx, *stream, clock, cycle);
        // Releases the old stream before a new one is opened, so the two don't hold the device at
        // once.
        stream.reset();
        if (end.why == ReadEnd::Why::Requested) return {};
        if (end.why == ReadEnd::Why::StopFailed) return std::unexpected(std::move(*end.error));
        if (stop_requested(cx.stop)) return {};
        E fault = std::move(*end.error);
        if (!fault.is<E::Stream>()) return end_with_fault(cx, std::move(fault));
        // Wrapping to 0 would make a restarted stream look like the original one, because the
        // session takes cycle 0 as "not restarted".
        if (++cycle == 0) {
            return end_with_fault(cx, E::decode(cx.provider.backend_label + " recovery cycle counter exhausted"));
        }
        // Announced before the waits begin, so the session rejects what is still queued from the
        // broken stream.
        cx.sink.report_restart(cx.provider.backend_name, cycle, cx.kind, false, end.fault);

        std::optional<E> last_failure;
        for (const auto wait : cx.provider.restart_waits) {
            // A wait that a stop can interrupt: a timeout means the time has passed and the reopen
            // may go ahead, while a message or a closed queue ends the worker.
            auto waited = cx.stop.recv_before(Clock::now() + wait);
            if (waited || waited.error() == concurrency::RecvError::Disconnected) return {};
            auto reopened = cx.provider.open(cx.kind, cx.config);
            if (reopened) {
                stream = std::move(*reopened);
                break;
            }
            if (stop_requested(cx.stop)) return {};
            if (!is_recoverable(reopened.error())) return end_with_fault(cx, std::move(reopened.error()));
            last_failure = std::move(reopened.error());
        }
        // No attempt gave a stream. `last_failure` is set here as long as restart_waits isn't
        // empty, which a provider has to ensure.
        if (!stream) {
            return end_with_fault(
                cx, E::stream(fmt::format("{} {} recovery exhausted after {} attempts; initial runtime fault: {}; "
                                          "last restart failure: {}",
                                          kind_name(cx.kind), cx.provider.backend_label, std::size(cx.provider.restart_waits),
                                          fault.message(), last_failure->message())));
        }
        // A stop may have arrived while the stream was opening. The new stream is then closed
        // again without being announced as recovered.
        if (stop_requested(cx.stop)) {
            (void)stream->stop();
            return {};
        }
        // Has to come before the first read of the new stream, since the session rejects packets
        // of a cycle that isn't marked recovered.
        cx.sink.report_restart(cx.provider.backend_name, cycle, cx.kind, true, end.fault);
    }
}

struct WorkerEnds {
    concurrency::Sender<StartupReport> startup;
    concurrency::Receiver<CaptureStop> stop;
    std::shared_ptr<CaptureSink> sink;
};

Result capture_worker(const CaptureStreamProvider& provider, CaptureSourceKind kind, const CaptureConfig& config,
                      WorkerEnds ends) {
    ClockState clock;
    // Taken once per worker, before the stream opens, so packet times count from the thread's
    // start and aren't reset by a restart.
    clock.origin = Clock::now();
    (void)platform::set_current_thread_name(capture_thread_os_name(kind));
    auto opened = provider.open(kind, config);
    if (!opened) {
        (void)ends.startup.send(std::unexpected(std::move(opened.error())));
        // Returns success because the error has already gone to the starter through the start-up
        // queue.
        return {};
    }
    std::unique_ptr<CaptureStream> stream = std::move(*opened);
    // The send fails once the starter has given up and dropped its receiver. Nobody would own this
    // capture then, so the stream is stopped at once.
    if (!ends.startup.send(StartupReport{})) return stream->stop();
    ends.startup.close();
    Context cx{provider, kind, config, *ends.sink, ends.stop};
    return capture_loop(cx, std::move(stream), clock);
}

StartFailure failure(E error, bool cleanup_unconfirmed) { return StartFailure{std::move(error), cleanup_unconfirmed}; }

}  // namespace

// ---- Start -----------------------------------------------------------------

std::expected<std::unique_ptr<CaptureSource>, StartFailure> start_capture_worker(const CaptureStreamProvider& provider,
                                                                                 CaptureSourceKind kind,
                                                                                 const CaptureConfig& config,
                                                                                 std::shared_ptr<CaptureSink> sink) {
    // One slot is enough for the single report, so the worker doesn't block on a starter that is
    // no longer listening.
    auto [startup_tx, startup_rx] = concurrency::make_bounded_channel<StartupReport>(1);
    auto [stop_tx, stop_rx] = concurrency::make_bounded_channel<CaptureStop>(4);
    auto state = std::make_shared<detail::WorkerState>();
    const std::string& label = provider.backend_label;
    std::thread worker;
    try {
        // The worker keeps its own copies: a detached worker outlives the starter.
        worker = std::thread([provider, kind, config, state,
                              ends = WorkerEnds{std::move(startup_tx), std::move(stop_rx), std::move(sink)}]() mutable {
            // The ends (the sink among them) are released before `finished` is set.
            try {
                state->result = capture_worker(provider, kind, config, std::move(ends));
            } catch (...) {
                state->panicked = true;
            }
            state->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        return std::unexpected(failure(
            E::device(fmt::format("could not spawn {} {} capture worker: {}", kind_name(kind), label, e.code().message())),
            false));
    }

    auto report = startup_rx.recv_before(Clock::now() + provider.startup_budget);
    if (report && *report) {
        return std::make_unique<CaptureSource>(kind, label, std::move(stop_tx), std::move(worker), state);
    }
    // The thread may be stuck in a native call, so joining could hang. It is told to stop and
    // detached, and goes on with its own copies of the provider and config.
    if (!report && report.error() == concurrency::RecvError::Timeout) {
        (void)stop_tx.try_send(CaptureStop{});
        worker.detach();
        return std::unexpected(failure(
            E{E::StreamStartTimeout{static_cast<std::uint64_t>(provider.startup_budget.count())}}, true));
    }
    // Reached when the worker reported a failure or dropped its sender without a report. Either
    // way it is about to end, so the join is short, and afterwards `state` can be read without
    // checking `finished`.
    worker.join();
    if (report) {
        E error = std::move(report->error());
        if (state->panicked) {
            return std::unexpected(failure(
                E::stream(fmt::format("{}; {} {} worker panicked before startup cleanup was confirmed",
                                      error.message(), kind_name(kind), label)),
                true));
        }
        return std::unexpected(failure(std::move(error), false));
    }
    if (state->panicked) {
        return std::unexpected(
            failure(E::stream(fmt::format("{} {} worker panicked during startup", kind_name(kind), label)), true));
    }
    if (!state->result) return std::unexpected(failure(std::move(state->result.error()), false));
    return std::unexpected(
        failure(E::stream(fmt::format("{} {} worker exited before startup completed", kind_name(kind), label)), false));
}

// ---- Source and join ---------------------------------------------------------

CaptureSource::CaptureSource(CaptureSourceKind kind, std::string backend_label, concurrency::Sender<CaptureStop> stop,
                             std::thread worker, std::shared_ptr<detail::WorkerState> state)
    : kind_(kind),
      backend_label_(std::move(backend_label)),
      stop_(std::move(stop)),
      worker_(std::move(worker)),
      state_(std::move(state)) {}

// Closing the queue is itself a stop request. The thread is then detached without a wait, because
// destroying a joinable std::thread terminates the process; call stop() first to learn the result.
CaptureSource::~CaptureSource() {
    stop_.reset();
    if (worker_.joinable()) worker_.detach();
}

// Sends a stop and closes the queue, so the worker sees the request even if the message found no
// room. Further calls do nothing.
void CaptureSource::request_stop() {
    if (!stop_) return;
    (void)stop_->try_send(CaptureStop{});
    stop_.reset();
}

std::expected<void, PlatformAudioError> CaptureSource::stop() {
    request_stop();
    return join_capture_worker(*this, Clock::now() + kCaptureStopBudget);
}

std::expected<void, PlatformAudioError> join_capture_worker(CaptureSource& source, Clock::time_point deadline) {
    // A source that was already joined or detached returns success, so an earlier timeout isn't
    // reported a second time.
    if (!source.worker_.joinable()) return {};
    // std::thread has no timed join, so the flag is polled at most 5 ms apart, or less near the
    // deadline. The acquire pairs with the worker's release, which makes `panicked` and `result`
    // visible.
    while (!source.state_->finished.load(std::memory_order_acquire)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            // Gives up on a worker that doesn't finish. It keeps the shared state alive and can
            // still write its result there later.
            source.worker_.detach();
            return std::unexpected(E{E::StreamStopTimeout{source.kind_, static_cast<std::uint64_t>(kCaptureStopBudget.count())}});
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
    source.worker_.join();
    if (source.state_->panicked) {
        return std::unexpected(
            E::stream(fmt::format("{} {} capture worker panicked", kind_name(source.kind_), source.backend_label_)));
    }
    return source.state_->result;
}

}  // namespace capture
