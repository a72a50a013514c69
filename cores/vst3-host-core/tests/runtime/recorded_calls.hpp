#pragma once
// Hosted recorder fixtures and what their process calls received, read back
// from the call log.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "hosted_fixture.hpp"
#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/block_processing.hpp"

namespace vst3host::testing {

// One process call as the recorder logged it.
struct RecordedCall {
    int frames = 0;
    std::string context;              // the "context ..." line without its word
    std::vector<std::string> points;  // "<id> <offset> <value>"
    std::vector<std::string> events;  // "bus ... velocity ..."
};

inline std::vector<RecordedCall> recorded_calls(const CallLog& log) {
    std::vector<RecordedCall> calls;
    const auto rest = [](const std::string& line, std::string_view word) { return line.substr(word.size()); };
    for (const std::string& line : log_lines(log)) {
        if (line.starts_with("process ")) {
            calls.emplace_back().frames = std::stoi(rest(line, "process "));
        } else if (calls.empty()) {
            continue;
        } else if (line.starts_with("context ")) {
            calls.back().context = rest(line, "context ");
        } else if (line.starts_with("param ")) {
            calls.back().points.push_back(rest(line, "param "));
        } else if (line.starts_with("event ")) {
            calls.back().events.push_back(rest(line, "event "));
        }
    }
    return calls;
}

inline std::vector<int> chunk_frames(const std::vector<RecordedCall>& calls) {
    std::vector<int> frames;
    for (const RecordedCall& call : calls) frames.push_back(call.frames);
    return frames;
}

// A stereo block of `frames` samples of 0.5 (left) and -0.5 (right).
struct HostAudio {
    explicit HostAudio(std::size_t frames) : left(frames, 0.5f), right(frames, -0.5f) {}
    ChannelView view() { return ChannelView::stereo(left, right); }
    std::vector<float> left;
    std::vector<float> right;
};

// The fixture variant `stem` hosted at `rate` with blocks of up to `block`.
inline HostedProcessor hosted(std::string_view stem, double rate = 48000.0, std::size_t block = 4096) {
    const LoadedClass loaded = load_fixture_class(stem);
    auto processor = create_hosted_processor(loaded.module, loaded.record, "Melvane", rate, block);
    EXPECT_TRUE(processor.has_value()) << processor.error().message();
    return std::move(*processor);
}

}  // namespace vst3host::testing
