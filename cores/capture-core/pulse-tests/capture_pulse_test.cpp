// The PulseAudio back end against a private daemon with a null sink.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "capture/capture_endpoint.hpp"
#include "capture/capture_session.hpp"
#include "capture/pulse_backend.hpp"
#include "capture/testing/private_pulse_server.hpp"

namespace capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AbsentPulseServer;
using testing::PrivatePulseServer;

// Sets the source bits and leaves the other fields at CaptureConfig's defaults, so a test spells
// out just the settings it is about.
CaptureConfig config_for(std::uint8_t sources) {
    CaptureConfig config;
    config.sources = sources;
    return config;
}

// Flattens a report into strings such as "ready/0", the code and then the category. Comparing the
// whole vector also checks the number of entries and their order, which separate field checks
// would miss.
std::vector<std::string> codes_of(const CaptureReadinessReport& report) {
    std::vector<std::string> codes;
    for (const auto& entry : report.entries) codes.push_back(entry.code + "/" + std::to_string(entry.category));
    return codes;
}

// The null sink serves both kinds here: it is the output to record, and its monitor acts as the
// microphone. The system entry is expected first because probing follows kSourceOrder.
TEST(PulseReadinessTest, ReadyWithANullSink) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    auto report = pulse_capture_backend()->probe_capture_readiness(config_for(kSystemSourceBit | kMicrophoneSourceBit));
    EXPECT_EQ(report.platform, "linux");
    EXPECT_EQ(report.backend, "linux-pulseaudio");
    EXPECT_EQ(codes_of(report), (std::vector<std::string>{"ready/0", "ready/0"}));
    EXPECT_EQ(report.entries[0].kind, CaptureSourceKind::System);
    EXPECT_FALSE(report.entries[1].message);

    // The same server that was ready above now has to refuse, which shows that the request to
    // exclude the own process decides the outcome and not a lack of devices.
    CaptureConfig excluding = config_for(kSystemSourceBit);
    excluding.exclude_own_process = 1;
    auto excluded = pulse_capture_backend()->probe_capture_readiness(excluding);
    EXPECT_EQ(codes_of(excluded), std::vector<std::string>{"wasapi-process-loopback-unavailable/6"});

    // A name that matches nothing must give an unavailable device. Falling back to the default
    // microphone would report ready here, because the null sink's monitor exists.
    CaptureConfig named = config_for(kMicrophoneSourceBit);
    named.microphone_device_name = "No Such Microphone";
    auto missing = pulse_capture_backend()->probe_capture_readiness(named);
    EXPECT_EQ(codes_of(missing), std::vector<std::string>{"wasapi-microphone-device-unavailable/5"});
}

// With no server both kinds fail, and each still gets its own entry: the probe must not end at the
// first failure. The codes are the device ones, category 5, not the initialization ones.
TEST(PulseReadinessTest, NoServerRunning) {
    AbsentPulseServer absent;
    auto report = pulse_capture_backend()->probe_capture_readiness(config_for(kSystemSourceBit | kMicrophoneSourceBit));
    EXPECT_EQ(codes_of(report), (std::vector<std::string>{"wasapi-system-device-unavailable/5",
                                                          "wasapi-microphone-device-unavailable/5"}));
}

// Calls the resolvers directly, without a session, to pin the error text. The message has to name
// the step that failed, so the missing description here and the refused connection at the end of
// the test read differently.
TEST(PulseEndpointTest, ResolutionFailuresNameTheStep) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    auto named = resolve_capture_device(std::string("No Such Microphone"), 0);
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().message(),
              "audio device error: could not resolve the explicitly selected microphone (No Such Microphone) from "
              "microphone PulseAudio device: no source has this description");
    auto excluded = resolve_loopback_endpoint(48000, 2, true);
    ASSERT_FALSE(excluded);
    // The error type matters as well as the failure: the worker's restart policy treats
    // BackendUnavailable as recoverable when a stream is being reopened.
    EXPECT_TRUE(excluded.error().template is<PlatformAudioError::BackendUnavailable>());

    // The default microphone is the null sink's monitor, at its own format.
    auto microphone = resolve_capture_device(std::nullopt, 480);
    ASSERT_TRUE(microphone) << microphone.error().message();
    EXPECT_EQ(microphone->source_name, "null.monitor");
    EXPECT_EQ(microphone->sample_rate, 48000u);
    EXPECT_EQ(microphone->channels, 2u);
    EXPECT_EQ(microphone->buffer_duration, 100000);
    ASSERT_TRUE(microphone->default_watch);
    // Nothing has altered the defaults since the endpoint was resolved, so the watch has to answer
    // Unchanged within the second it is given. A Changed here would make a worker restart its
    // stream for no reason.
    auto unchanged = poll_default_endpoint(*microphone->default_watch, CaptureSourceKind::Microphone,
                                           std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(*unchanged, EndpointPoll::Unchanged);

    {
        // The absent server takes over for this inner scope while the private one still exists
        // outside it. The failure must come from the connection step, before a source is looked
        // up.
        AbsentPulseServer absent;
        auto gone = resolve_capture_device(std::nullopt, 0);
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error().message(),
                  "audio device error: could not create an enumerator for microphone PulseAudio device: Connection "
                  "refused");
    }
}

// Frequency by interpolated zero crossings, and RMS level in dB, of one channel.
struct Tone {
    // Stays 0 when there are too few crossings to measure.
    double frequency_hz = 0;
    // A floor for silence or an empty input, where the logarithm of a zero mean would be minus
    // infinity.
    double level_db = -200;
};

// Counts upward crossings, one per period, and places each between two samples by linear
// interpolation: from -0.25 to 0.75 the crossing lies 0.25 of a sample after the first.
Tone measure(const std::vector<float>& mono, std::uint32_t rate) {
    std::vector<double> crossings;
    double sum = 0;
    for (std::size_t i = 1; i < mono.size(); ++i) {
        sum += double(mono[i]) * mono[i];
        if (mono[i - 1] < 0 && mono[i] >= 0) crossings.push_back(i - 1 + mono[i - 1] / (mono[i - 1] - mono[i]));
    }
    Tone tone;
    if (crossings.size() > 2) {
        // N crossings enclose N - 1 periods. The distance between the outer two is in samples, so
        // dividing by the rate gives seconds: 11 crossings over 441 samples at 44100 Hz are 10
        // periods in 0.01 s, or 1000 Hz.
        tone.frequency_hz = (crossings.size() - 1) / ((crossings.back() - crossings.front()) / rate);
    }
    if (!mono.empty() && sum > 0) tone.level_db = 10 * std::log10(sum / mono.size());
    return tone;
}

// The tone is made at 48000 Hz in stereo and captured at 44100 Hz in mono, so a wrong rate
// conversion shows up as a shifted frequency and a wrong channel mix as a shifted level.
TEST(PulseSystemCaptureTest, AToneInTheSinkArrivesAtTheConfigsFormat) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    const fs::path tone = server.folder() / "tone.wav";
    // A gain of -6 dB scales the sine to 10^(-6/20), about 0.501, which is the amplitude of 0.5
    // the level check at the end relies on.
    ASSERT_EQ(server.run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", tone.string(),
                                 "synth", "1.5", "sine", "1000", "gain", "-6"}),
              0);

    CaptureConfig config = config_for(kSystemSourceBit);
    config.sample_rate = 44100;
    config.channels = 1;
    // Consent has to cover the configured sources, or opening the session stops with
    // AuthorizationRequired.
    auto consent = create_capture_consent(kSystemSourceBit);
    ASSERT_TRUE(consent);
    // The session opens before the player starts, so the onset of the tone falls inside the
    // recording.
    auto session = open_capture_session(config, *consent, *pulse_capture_backend());
    ASSERT_TRUE(session) << session.error().error.message();

    auto player = server.start("paplay", {"--device=null", tone.string()});
    ASSERT_TRUE(player);
    // Set by the waiting thread and read by the capture loop, hence atomic. Waiting on this thread
    // instead would leave the event queue undrained while the tone plays.
    std::atomic<bool> played{false};
    std::thread waiter([&] {
        (void)player->wait();
        played = true;
    });
    std::vector<float> captured;
    // Until 200 ms after the player ended (10 s at most).
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        // The minimum lets the deadline move earlier but not later: the first pass after the
        // player ends fixes it at 200 ms, and later passes can't extend it.
        if (played) until = std::min(until, std::chrono::steady_clock::now() + 200ms);
        auto event = next_capture_event(*session, 45ms);
        if (!event) continue;
        // A fault wakeup in place of a packet makes std::get throw, which fails the test.
        const auto& packet = std::get<CaptureEvent::Packet>(event->value).packet;
        EXPECT_EQ(packet.sample_rate, 44100u);
        EXPECT_EQ(packet.channels, 1u);
        captured.insert(captured.end(), packet.samples.begin(), packet.samples.end());
    }
    waiter.join();
    EXPECT_TRUE(end_capture_continuation(*session));

    // The steady middle of the tone: from 0.25 s after its start, one second.
    const auto start = std::find_if(captured.begin(), captured.end(), [](float s) { return std::fabs(s) > 0.05f; });
    // Guards the copy below: 11025 samples are 0.25 s and 44100 are 1 s, so a shorter recording
    // would send the iterators past the end. The tone lasts 1.5 s, which leaves about 0.25 s to
    // spare.
    ASSERT_GT(captured.end() - start, 44100 + 11025) << "captured " << captured.size() << " samples";
    const std::vector<float> middle(start + 11025, start + 11025 + 44100);
    const Tone measured = measure(middle, 44100);
    EXPECT_NEAR(measured.frequency_hz, 1000.0, 1.0);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt 2: -9.03 dB.
    EXPECT_NEAR(measured.level_db, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
}

}  // namespace
}  // namespace capture
