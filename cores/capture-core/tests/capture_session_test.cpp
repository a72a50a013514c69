// Capture sessions over the scripted back end: consent, authorization, the
// event queue, fault notices, restarts, start roll-back and the end.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/capture_session.hpp"
#include "capture/testing/scripted_capture.hpp"

namespace capture {
namespace {

using testing::Clock;
using testing::ScriptedBackend;
using namespace std::chrono_literals;
using E = PlatformAudioError;

// EXPECT_TRUE does not leave the function, so the dereference relies on callers passing at least
// one source bit.
CaptureConsent consent_for(std::uint8_t sources) {
    auto consent = create_capture_consent(sources);
    EXPECT_TRUE(consent);
    return *consent;
}

// Mono, so each sample is one frame; tests tell packets apart by the sample value.
CapturePacket packet_of(CaptureSourceKind kind, std::vector<float> samples) {
    CapturePacket packet;
    packet.samples = std::move(samples);
    packet.sample_rate = 48000;
    packet.channels = 1;
    packet.kind = kind;
    return packet;
}

// A session opened with consent for exactly the sources it requests. Members are destroyed in
// reverse order, so the backend outlives the session. If the open fails, `session` stays empty and
// the test has already recorded a failure.
struct Opened {
    ScriptedBackend backend;
    std::optional<CaptureSession> session;

    explicit Opened(CaptureConfig config = testing::microphone_config()) {
        auto opened = open_capture_session(config, consent_for(config.sources), backend);
        // The streamed text is evaluated only when the check fails, so error() is not called on a
        // success.
        EXPECT_TRUE(opened) << opened.error().error.message();
        if (opened) session = std::move(*opened);
    }
    // The result is dropped because some tests make the stop fail on purpose or have already ended
    // the session.
    ~Opened() {
        if (session) (void)end_capture_continuation(*session);
    }
};

TEST(CaptureConsentTest, AnEmptySetIsRefused) {
    auto consent = create_capture_consent(0);
    ASSERT_FALSE(consent);
    EXPECT_EQ(consent.error().message(), "invalid input: capture consent must disclose at least one track");
}

// The first two rows leave the state Authorized, so only the consent can refuse them. The others
// disclose both sources, so only the state can. Each row expects the text of its own cause.
TEST(OpenCaptureSessionTest, RefusalsBeforeAnyThreadStarts) {
    struct Case {
        const char* name;
        std::uint8_t sources;
        std::uint8_t disclosed;
        AuthorizationState state;
        const char* text;
    };
    constexpr std::uint8_t both = kSystemSourceBit | kMicrophoneSourceBit;
    const Case cases[] = {
        {"microphone-only consent for both sources", both, kMicrophoneSourceBit, AuthorizationState::Authorized,
         "explicit user authorization is required for system audio capture"},
        {"system-only consent for the microphone", kMicrophoneSourceBit, kSystemSourceBit,
         AuthorizationState::Authorized, "explicit user authorization is required for microphone audio capture"},
        {"not determined", kMicrophoneSourceBit, both, AuthorizationState::NotDetermined,
         "microphone audio capture permission is not determined"},
        {"denied", kMicrophoneSourceBit, both, AuthorizationState::Denied,
         "microphone audio capture permission is denied"},
        {"restricted", kMicrophoneSourceBit, both, AuthorizationState::Restricted,
         "microphone audio capture permission is restricted"},
        {"not granted", kMicrophoneSourceBit, both, AuthorizationState::NotGranted,
         "microphone audio capture permission is not granted"},
        {"unsupported", kMicrophoneSourceBit, both, AuthorizationState::Unsupported,
         "scripted-backend does not support microphone audio capture on linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend backend;
        // Only the microphone's state changes; the system device keeps Authorized.
        backend.states[source_index(CaptureSourceKind::Microphone)] = c.state;
        CaptureConfig config = testing::microphone_config();
        config.sources = c.sources;
        auto opened = open_capture_session(config, consent_for(c.disclosed), backend);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error.message(), c.text);
        EXPECT_FALSE(opened.error().cleanup_unconfirmed);
        // An open is recorded even when it fails, so an empty list shows that no worker reached
        // the device.
        for (const auto& device : backend.devices) EXPECT_TRUE(device->open_times().empty());
    }
    // A failing state query is a different path from a refusing state: its error must come through
    // unchanged.
    ScriptedBackend failing;
    failing.state_error = E::backend_unavailable("no permission service");
    auto opened = open_capture_session(testing::microphone_config(), consent_for(kMicrophoneSourceBit), failing);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error.message(), "backend unavailable: no permission service");
}

// With room for one event, 0.1 fills the queue and 0.2 is dropped. The newcomer is lost, not the
// waiting packet, and only the counter of its own kind rises. The scripted device has no steps, so
// the worker adds no packets of its own.
TEST(CaptureSessionTest, AFullQueueDropsAndCountsPackets) {
    Opened o(testing::microphone_config(1));
    auto sink = o.backend.sink();
    sink->deliver_packet(packet_of(CaptureSourceKind::Microphone, {0.1f}));
    sink->deliver_packet(packet_of(CaptureSourceKind::Microphone, {0.2f}));
    EXPECT_EQ(o.session->dropped_packets(CaptureSourceKind::Microphone), 1u);
    EXPECT_EQ(o.session->dropped_packets(CaptureSourceKind::System), 0u);
    auto event = next_capture_event(*o.session, 100ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(std::get<CaptureEvent::Packet>(event->value).packet.samples, std::vector<float>{0.1f});
}

// A fault travels two ways. The notice slot holds just the latest and is emptied by taking it,
// while each report also queues a wake-up with its own message, read oldest first.
TEST(CaptureSessionTest, OnlyTheNewestFaultIsHandedOutOnce) {
    Opened o;
    auto sink = o.backend.sink();
    sink->report_fault("first fault", "scripted-backend", CaptureSourceKind::Microphone);
    sink->report_fault("second fault", "scripted-backend", CaptureSourceKind::Microphone);
    auto notice = take_capture_fault(*o.session);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, "second fault");
    EXPECT_EQ(notice->backend, "scripted-backend");
    EXPECT_EQ(notice->kind, CaptureSourceKind::Microphone);
    EXPECT_FALSE(take_capture_fault(*o.session));
    // Both wake-ups still reach the queue.
    auto event = next_capture_event(*o.session, 100ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(std::get<CaptureEvent::FaultWakeup>(event->value).message, "first fault");
}

// Packets pass only if they belong to the current cycle and that cycle has recovered. The test
// first reports cycle 1 as not recovered, then as recovered, and sends packets of cycles 0 and 1
// in both phases.
TEST(CaptureSessionTest, PacketsAfterARestartFollowItsRecovery) {
    Opened o;
    auto sink = o.backend.sink();
    constexpr auto mic = CaptureSourceKind::Microphone;
    sink->report_restart("scripted-backend", 1, mic, false, true);
    sink->deliver_packet(packet_of(mic, {0.1f}));                 // cycle 0, before the restart
    sink->deliver_packet_in_cycle(packet_of(mic, {0.2f}), 1, 0);  // the cycle is not recovered
    const auto waiting = Clock::now();
    // Neither the refused packets nor the restart report may surface or cut the wait short, so the
    // full 120 ms must pass.
    auto none = next_capture_event(*o.session, 120ms);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), NoCaptureEvent::TimedOut);
    EXPECT_GE(Clock::now() - waiting, 120ms);

    // The fourth argument is now true, which opens cycle 1. Of the three packets that follow, 0.3
    // and 0.5 belong to it, and 0.4 is skipped without a gap in what the reader sees.
    sink->report_restart("scripted-backend", 1, mic, true, true);
    sink->deliver_packet_with_epoch(packet_of(mic, {0.3f}), 7, 480, 1);
    sink->deliver_packet(packet_of(mic, {0.4f}));  // a late packet of cycle 0
    sink->deliver_packet_in_cycle(packet_of(mic, {0.5f}), 1, 0);
    auto accepted = next_capture_event(*o.session, 100ms);
    ASSERT_TRUE(accepted);
    const auto& packet = std::get<CaptureEvent::Packet>(accepted->value);
    EXPECT_EQ(packet.packet.samples, std::vector<float>{0.3f});
    EXPECT_EQ(packet.cycle, 1u);
    ASSERT_TRUE(packet.epoch);
    EXPECT_EQ(packet.epoch->epoch, 7u);
    EXPECT_EQ(packet.epoch->device_position, 480u);
    // The session keeps, for each source, the cycle it last acknowledged and whether that cycle
    // recovered.
    EXPECT_EQ(o.session->acknowledged_restarts[source_index(mic)], (std::pair<std::uint64_t, bool>{1, true}));
    auto next = next_capture_event(*o.session, 100ms);
    ASSERT_TRUE(next);
    EXPECT_EQ(std::get<CaptureEvent::Packet>(next->value).packet.samples, std::vector<float>{0.5f});
}

// This one goes through the real worker: the queued error ends the first stream, the worker opens
// another on the same device, and that one finds the second packet still queued.
TEST(CaptureSessionTest, ARestartedWorkerKeepsDelivering) {
    Opened o;
    auto& device = *o.backend.devices[source_index(CaptureSourceKind::Microphone)];
    device.push(testing::raw_packet({0.1f, 0.1f}, 2));
    // Reading the first packet before the error is queued ties it to cycle 0, so the restart
    // cannot overtake it. The 1 s is only an upper limit.
    auto first = next_capture_event(*o.session, 1s);
    ASSERT_TRUE(first);
    device.push(E::stream("stream died"));
    device.push(testing::raw_packet({0.2f, 0.2f}, 2));
    auto second = next_capture_event(*o.session, 1s);
    ASSERT_TRUE(second);
    // std::get throws if another kind of event came first, so this also checks that the restart
    // itself is not handed out as an event.
    const auto& packet = std::get<CaptureEvent::Packet>(second->value);
    EXPECT_EQ(packet.cycle, 1u);
    EXPECT_EQ(packet.packet.samples, (std::vector<float>{0.2f, 0.2f}));
}

// The microphone fails to open after the system source has started, so the session has to stop
// that source again. The recorded stop proves the roll-back, and a clean one leaves
// `cleanup_unconfirmed` false.
TEST(CaptureSessionTest, AFailedStartRollsBackTheStartedSources) {
    ScriptedBackend backend;
    backend.devices[source_index(CaptureSourceKind::Microphone)]->fail_opens({E::device("no microphone")});
    CaptureConfig config = testing::microphone_config();
    config.sources = kSystemSourceBit | kMicrophoneSourceBit;
    auto opened = open_capture_session(config, consent_for(config.sources), backend);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error.message(), "audio device error: no microphone");
    EXPECT_FALSE(opened.error().cleanup_unconfirmed);
    EXPECT_EQ(backend.devices[source_index(CaptureSourceKind::System)]->stops(), 1) << "the system source was stopped";

    // Now the roll-back fails too. The message joins both causes, start failure first, and the
    // flag tells the caller that native capture may still be running.
    ScriptedBackend both_fail;
    both_fail.devices[source_index(CaptureSourceKind::System)]->fail_stop(E::stream("stuck"));
    both_fail.devices[source_index(CaptureSourceKind::Microphone)]->fail_opens({E::device("no microphone")});
    auto rolled = open_capture_session(config, consent_for(config.sources), both_fail);
    ASSERT_FALSE(rolled);
    EXPECT_EQ(rolled.error().error.message(),
              "audio stream error: audio device error: no microphone; native capture startup rollback also failed: "
              "audio stream error: stuck");
    EXPECT_TRUE(rolled.error().cleanup_unconfirmed);
}

// A failed end is final: the second call does not repeat "stuck" from another stop but reports
// that the earlier shutdown failed.
TEST(CaptureSessionTest, EndingAfterAFailedEnd) {
    Opened o;
    o.backend.devices[source_index(CaptureSourceKind::Microphone)]->fail_stop(E::stream("stuck"));
    auto first = end_capture_continuation(*o.session);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), "audio stream error: stuck");
    auto second = end_capture_continuation(*o.session);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(),
              "audio stream error: capture continuation remains active because native shutdown previously failed");
    // The queue closes once the last worker is gone.
    auto closed = next_capture_event(*o.session, 100ms);
    ASSERT_FALSE(closed);
    // Closed, not TimedOut: the worker has let go of the queue although its stop reported an
    // error.
    EXPECT_EQ(closed.error(), NoCaptureEvent::Closed);
}

// Four threads deliver 2000 packets into a queue of eight while one thread reads. How many are
// dropped depends on timing, so only the sum of received and dropped is checked.
TEST(CaptureSessionTest, ManyProducersOneConsumer) {
    Opened o(testing::microphone_config(8));
    auto sink = o.backend.sink();
    constexpr int kProducers = 4;
    constexpr int kPackets = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&sink, p] {
            // Producers 0 and 2 send system packets, 1 and 3 microphone packets, so both drop
            // counters are in use.
            const auto kind = p % 2 ? CaptureSourceKind::Microphone : CaptureSourceKind::System;
            for (int i = 0; i < kPackets; ++i) {
                sink->deliver_packet(packet_of(kind, {static_cast<float>(i) / kPackets}));
                // Ten faults per producer compete for the same queue. They must not count as
                // dropped packets, or the final sum would exceed 2000.
                if (i % 50 == 0) sink->report_fault("fault", "scripted-backend", kind);
            }
        });
    }
    std::atomic<bool> done{false};
    // Needs no atomic: only the consumer writes it, and the test reads it after joining that
    // thread.
    std::uint64_t received = 0;
    std::thread consumer([&] {
        while (true) {
            auto event = next_capture_event(*o.session, 5ms);
            if (event) {
                if (std::holds_alternative<CaptureEvent::Packet>(event->value)) ++received;
            } else if (done.load()) {
                break;
            }
            (void)take_capture_fault(*o.session);
        }
    });
    for (auto& producer : producers) producer.join();
    done.store(true);
    consumer.join();
    EXPECT_EQ(received + o.session->dropped_packets(CaptureSourceKind::System) +
                  o.session->dropped_packets(CaptureSourceKind::Microphone),
              std::uint64_t{kProducers} * kPackets);
}

}  // namespace
}  // namespace capture
