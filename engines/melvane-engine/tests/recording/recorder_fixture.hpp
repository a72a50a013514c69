/*
 * Gives each recording test its own folder, scripted device and recorder state, and lets it wait
 * for a recorder that takes in packets on another thread. A test sets take_ before start(), which
 * passes it on as it stands, pushes packets, stops the recorder and decodes the file. Progress is
 * seen by polling the recorder's status up to a time limit.
 */
#pragma once
// The recorder over the scripted capture back end: a temporary folder for the
// take, a recorder, and helpers to feed and read it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/testing/scripted_capture.hpp"
#include "codec/decode_audio_bytes.hpp"
#include "engine/recording/microphone_recorder.hpp"

namespace engine::recording_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using capture::testing::ScriptedBackend;
using capture::testing::ScriptedDevice;

inline capture::CaptureConsent microphone_consent() {
    auto consent = capture::create_capture_consent(capture::kMicrophoneSourceBit);
    EXPECT_TRUE(consent);
    return *consent;
}

// Gives nothing when the bytes do not decode. A file that cannot be opened reaches the decoder as
// empty input.
inline std::optional<pcm::AudioBuffer> read_take(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = codec::decode_audio_bytes(std::as_bytes(std::span(bytes)), codec::DecodeLimits::unlimited());
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// Waits until `ready` holds, at most `budget`.
template <class Ready>
inline bool eventually(Ready ready, std::chrono::milliseconds budget = 10s) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last try, so a condition that came true during the final sleep still counts.
    return ready();
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so the string must be writable and
        // is read again afterwards.
        std::string pattern = (fs::temp_directory_path() / "recorder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The recorder goes before the folder, since a test may end with a recording still
        // running.
        drop_microphone_recorder(recorder_);
        fs::remove_all(dir_);
    }

    ScriptedDevice& microphone() { return *backend_.devices[capture::source_index(capture::CaptureSourceKind::Microphone)]; }

    std::expected<void, EngineFault> start(RepaintCallback repaint = {}) {
        return start_microphone_recording(recorder_, take_, std::move(repaint), microphone_consent(), backend_);
    }

    // Pushes `samples` and waits until the take holds `frames` frames.
    void record(const std::vector<float>& samples, std::uint64_t frames) {
        microphone().push(capture::testing::raw_packet(samples, microphone().channels));
        ASSERT_TRUE(eventually([&] {
            // `frames` counts the whole take, not this packet. The half frame absorbs rounding in
            // seconds times rate.
            return read_recording_status(recorder_).recorded_seconds * microphone().sample_rate >= frames - 0.5;
        }));
    }

    fs::path dir_;
    fs::path take_ = fs::path();
    ScriptedBackend backend_;
    MicrophoneRecorder recorder_ = create_recorder_state();
};

}  // namespace engine::recording_test
