// The capture worker over a scripted device: start-up, packet stamping and
// epochs, the restart policy and stopping.

#include <gtest/gtest.h>

#include <thread>

#include "capture/capture_source.hpp"
#include "capture/testing/scripted_capture.hpp"
#include "platform/threads.hpp"

namespace capture {
namespace {

using testing::Clock;
using testing::ScriptedDevice;
using namespace std::chrono_literals;
using E = PlatformAudioError;

// Records what a worker reports.
class RecordingSink final : public CaptureSink {
public:
    // One row per delivery, whichever override received it. A value the override is not given
    // stays 0, so a nonzero epoch in a test also proves that the epoch override was called.
    struct Delivered {
        CapturePacket packet;
        std::uint64_t cycle = 0;
        std::uint64_t epoch = 0;
        std::uint64_t position = 0;
    };
    struct Restart {
        std::uint64_t cycle = 0;
        bool recovered = false;
        bool fault = false;
    };

    void deliver_packet(CapturePacket packet) override { record({std::move(packet), 0, 0, 0}); }
    void deliver_packet_in_cycle(CapturePacket packet, std::uint64_t cycle, std::uint64_t position) override {
        record({std::move(packet), cycle, 0, position});
    }
    void deliver_packet_with_epoch(CapturePacket packet, std::uint64_t epoch, std::uint64_t position,
                                   std::uint64_t cycle) override {
        // The parameters arrive as epoch, position, cycle, but Delivered is filled in field order:
        // cycle, epoch, position. All three have the same type, so the compiler would not notice a
        // swap.
        record({std::move(packet), cycle, epoch, position});
    }
    void report_fault(std::string message, std::string backend, CaptureSourceKind) override {
        std::lock_guard guard(lock);
        // Message and backend are pushed under one lock, so a waiter that sees a fault also finds
        // its backend at the same index.
        faults.push_back(message);
        backends.push_back(backend);
        changed.notify_all();
    }
    void report_restart(std::string, std::uint64_t cycle, CaptureSourceKind, bool recovered, bool fault) override {
        std::lock_guard guard(lock);
        restarts.push_back({cycle, recovered, fault});
        changed.notify_all();
    }

    // Waits until `ready` holds, at most 3 s.
    template <class Ready>
    bool wait(Ready ready) {
        std::unique_lock guard(lock);
        // The condition is tested before sleeping, so a report that came earlier is not missed,
        // and once more at the timeout, whose result is returned. `ready` runs with the lock held:
        // it may read the vectors but must not call back into anything here that locks.
        return changed.wait_for(guard, 3s, [&] { return ready(*this); });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Delivered> packets;
    std::vector<std::string> faults;
    std::vector<std::string> backends;
    std::vector<Restart> restarts;

private:
    void record(Delivered delivered) {
        std::lock_guard guard(lock);
        packets.push_back(std::move(delivered));
        changed.notify_all();
    }
};

// Members are destroyed in reverse order, so the source goes first, while the device and sink it
// works with are still held here.
struct Started {
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<CaptureSource> source;

    // With `start` false the source stays null, and the test can script failures or alter the
    // provider before starting a worker itself.
    explicit Started(bool start = true) {
        if (start) {
            auto started = start_capture_worker(device->provider(), CaptureSourceKind::Microphone,
                                                testing::microphone_config(), sink);
            // EXPECT, because the ASSERT macros return from the function and cannot be used in a
            // constructor. The streamed error() is evaluated only on failure, when there is an
            // error to read.
            EXPECT_TRUE(started) << started.error().error.message();
            if (started) source = std::move(*started);
        }
    }
};

TEST(CaptureWorkerTest, PacketsAreConvertedStampedAndOnOneEpoch) {
    Started s;
    s.device->push(testing::raw_packet({0.5f, 2.0f, -0.25f, 0.0f}, 2));
    // Carries a frame count but no samples; the worker has to produce the zeros: 480 frames * 2
    // channels = 960 samples.
    RawCapturePacket silent;
    silent.silent = true;
    silent.frames = 480;
    s.device->push(silent);
    RawCapturePacket broken = testing::raw_packet({0.1f, 0.1f}, 2);
    broken.discontinuity = true;
    s.device->push(broken);
    ASSERT_TRUE(s.sink->wait([](RecordingSink& k) { return k.packets.size() == 3; }));
    // Stopping first means the worker has been joined, so the packets can be read below without
    // the lock.
    EXPECT_TRUE(s.source->stop());

    const auto& p = s.sink->packets;
    // 2.0 lies outside the sample range and is clamped to 1.0; the other values pass unchanged.
    EXPECT_EQ(p[0].packet.samples, (std::vector<float>{0.5f, 1.0f, -0.25f, 0.0f}));
    EXPECT_EQ(p[1].packet.samples, std::vector<float>(960, 0.0f));
    for (std::size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].packet.sequence, i);
        EXPECT_EQ(p[i].packet.sample_rate, 48000u);
        EXPECT_EQ(p[i].packet.channels, 2u);
        EXPECT_EQ(p[i].cycle, 0u);
        EXPECT_NE(p[i].epoch, 0u);
        if (i > 0) {
            EXPECT_GE(p[i].packet.capture_time, p[i - 1].packet.capture_time);
        }
    }
    EXPECT_EQ(p[1].epoch, p[0].epoch);
    // Positions count frames, not samples: the first packet's 4 samples over 2 channels are 2
    // frames, so the second starts at 2.
    EXPECT_EQ(p[1].position, 2u);
    EXPECT_GT(p[2].epoch, p[1].epoch) << "a discontinuity starts a new epoch";
    EXPECT_EQ(s.device->stops(), 1);
}

TEST(CaptureWorkerTest, WorkerThreadCarriesItsShortName) {
    Started s(false);
    std::string seen;
    CaptureStreamProvider provider = s.device->provider();
    // `inner` copies the scripted open before the assignment replaces it; calling provider.open
    // from inside the lambda would recurse. The open runs on the worker's thread, which is why the
    // name can be read there.
    provider.open = [&, inner = provider.open](CaptureSourceKind kind, const CaptureConfig& config) {
        seen = platform::current_thread_name().value_or("");
        return inner(kind, config);
    };
    auto started = start_capture_worker(provider, CaptureSourceKind::Microphone, testing::microphone_config(), s.sink);
    ASSERT_TRUE(started);
    // The lambda writes `seen` from the worker's thread, so the worker is joined before the string
    // is compared.
    EXPECT_TRUE((*started)->stop());
    EXPECT_EQ(seen, "capture-mic");
}

TEST(CaptureWorkerTest, RecoveryExhaustedAfterThreeWaitsNamesBothFaults) {
    Started s;
    // Set after the start has opened the device and before the fault is pushed, so the three
    // errors meet the three reopens.
    s.device->fail_opens({E::device("first reopen"), E::stream("second reopen"), E::device("last reopen")});
    // Taken before the push, so the first measured gap can't come out shorter than the real wait.
    const auto fault_at = Clock::now();
    s.device->push(E::stream("stream died"));
    ASSERT_TRUE(s.sink->wait([](RecordingSink& k) { return !k.faults.empty(); }));

    const auto opens = s.device->open_times();
    // ASSERT, because the loop below indexes up to opens[3].
    ASSERT_EQ(opens.size(), 4u) << "the start and three reopens";
    // Each attempt waits its time first; scheduling may only lengthen it.
    const std::chrono::milliseconds waits[] = {100ms, 300ms, 900ms};
    auto previous = fault_at;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(opens[i + 1] - previous, waits[i]);
        // Each gap runs from the previous attempt, not from the fault: the second must lie from
        // 300 ms up to, but not including, 550 ms. The three waits total 1.3 s, within the sink's
        // 3 s limit.
        EXPECT_LT(opens[i + 1] - previous, waits[i] + 250ms);
        previous = opens[i + 1];
    }
    // Only the fault that began the restart and the last reopen's error are named; "first reopen"
    // and "second reopen" do not appear.
    const std::string text =
        "audio stream error: microphone PulseAudio recovery exhausted after 3 attempts; initial runtime fault: audio "
        "stream error: stream died; last restart failure: audio device error: last reopen";
    EXPECT_EQ(s.sink->faults, std::vector<std::string>{text});
    EXPECT_EQ(s.sink->backends, std::vector<std::string>{"scripted-backend"});
    // One report covers the whole restart, not one per attempt.
    ASSERT_EQ(s.sink->restarts.size(), 1u);
    EXPECT_EQ(s.sink->restarts[0].cycle, 1u);
    EXPECT_FALSE(s.sink->restarts[0].recovered);
    EXPECT_TRUE(s.sink->restarts[0].fault);

    auto joined = join_capture_worker(*s.source, Clock::now() + 1s);
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().message(), text);
}

TEST(CaptureWorkerTest, RecoveredRestartContinuesInTheNextCycle) {
    Started s;
    s.device->push(testing::raw_packet({0.1f, 0.2f}, 2));
    s.device->push(E::stream("stream died"));
    // Queued behind the fault, so it is the reopened stream that delivers it.
    s.device->push(testing::raw_packet({0.3f, 0.4f}, 2));
    ASSERT_TRUE(s.sink->wait([](RecordingSink& k) { return k.packets.size() == 2; }));
    EXPECT_TRUE(s.source->stop());
    EXPECT_EQ(s.sink->packets[1].cycle, 1u);
    EXPECT_EQ(s.sink->packets[1].packet.sequence, 1u) << "the sequence continues across restarts";
    EXPECT_NE(s.sink->packets[1].epoch, s.sink->packets[0].epoch) << "a reopened stream starts a new epoch";
    // The first report announces the restart, the second its recovery.
    ASSERT_EQ(s.sink->restarts.size(), 2u);
    EXPECT_TRUE(s.sink->restarts[1].recovered);
    EXPECT_TRUE(s.sink->faults.empty());
}

TEST(CaptureWorkerTest, DecodeFailureOfAReopenEndsAtOnce) {
    Started s;
    // Unlike the device and stream errors above, which are retried, a Decode error ends recovery
    // with two attempts unused, and its message is passed on without the "recovery exhausted"
    // text.
    s.device->fail_opens({E::decode("invariant broken")});
    s.device->push(E::stream("stream died"));
    ASSERT_TRUE(s.sink->wait([](RecordingSink& k) { return !k.faults.empty(); }));
    EXPECT_EQ(s.device->open_times().size(), 2u) << "no attempt after the Decode failure";
    EXPECT_EQ(s.sink->faults, std::vector<std::string>{"decode failed: invariant broken"});
    auto joined = join_capture_worker(*s.source, Clock::now() + 1s);
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().message(), "decode failed: invariant broken");
}

TEST(CaptureWorkerTest, StopDuringARestartWaitEndsWithOk) {
    Started s;
    s.device->push(E::stream("stream died"));
    // The restart is reported before its first 100 ms wait ends, so the stop below falls inside
    // that wait.
    ASSERT_TRUE(s.sink->wait([](RecordingSink& k) { return !k.restarts.empty(); }));
    const auto stopping = Clock::now();
    EXPECT_TRUE(s.source->stop());
    EXPECT_LT(Clock::now() - stopping, 100ms) << "the wait ends on the stop message";
    EXPECT_EQ(s.device->open_times().size(), 1u) << "no further attempt";
    EXPECT_TRUE(s.sink->faults.empty());
}

TEST(CaptureWorkerTest, StartFailures) {
    {
        SCOPED_TRACE("the first open fails: its error, no retry");
        Started s(false);
        s.device->fail_opens({E::device("no microphone")});
        auto started = start_capture_worker(s.device->provider(), CaptureSourceKind::Microphone,
                                            testing::microphone_config(), s.sink);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().error.message(), "audio device error: no microphone");
        EXPECT_FALSE(started.error().cleanup_unconfirmed);
        EXPECT_EQ(s.device->open_times().size(), 1u);
    }
    {
        SCOPED_TRACE("a worker that does not report in time");
        Started s(false);
        // Keeps the worker inside its open until released, so the 50 ms budget is sure to run out.
        s.device->hold_opens();
        CaptureStreamProvider provider = s.device->provider();
        provider.startup_budget = 50ms;
        auto started = start_capture_worker(provider, CaptureSourceKind::System, testing::microphone_config(), s.sink);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().error.message(), "audio stream start timed out after 50 ms");
        // The start gave up while the worker was still in its open, so it can't vouch that the
        // device was closed.
        EXPECT_TRUE(started.error().cleanup_unconfirmed);
        s.device->release_opens();  // the detached worker sees its stop and ends
    }
}

TEST(CaptureWorkerTest, StopFailureIsTheWorkersResult) {
    Started s;
    // No runtime fault occurs here; the error arises only while the worker shuts its stream down,
    // and the first stop() hands it to the caller.
    s.device->fail_stop(E::stream("could not stop microphone PulseAudio capture: gone"));
    auto stopped = s.source->stop();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "audio stream error: could not stop microphone PulseAudio capture: gone");
    EXPECT_TRUE(s.source->stop()) << "a joined source stops again with Ok";
}

}  // namespace
}  // namespace capture
