/*
 * Starts an audition in one call: it builds a request, runs prepare_live_output on it and collects
 * the renderer and the reply. Both are optional, and a failed preparation marks the test as failed
 * without ending it, so a test must check them before use.
 */
#pragma once
// An audition prepared the way the output worker prepares it.

#include "playback/output/output_startup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace playback::testing {

struct RunningAudition {
    std::optional<AuditionRenderer> renderer;
    std::optional<AuditionReply> reply;
};

inline RunningAudition start_audition(std::vector<TrackSource> sources, std::uint32_t rate,
                                      std::uint64_t live_index, TransportSettings settings) {
    auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
    auto [reply_sender, reply_receiver] = concurrency::make_bounded_channel<AuditionReply>(1);
    AuditionRequest request{std::move(sources), live_index, 0.0, std::move(settings), std::move(reply_sender), rate};
    auto renderer = prepare_live_output(startup, std::move(request));
    EXPECT_TRUE(renderer) << renderer.error().message();
    RunningAudition running;
    if (renderer) running.renderer.emplace(std::move(*renderer));
    // Reading without waiting is enough, since preparation has returned and a reply it sent is
    // already in the channel.
    if (auto reply = reply_receiver.try_recv()) running.reply.emplace(std::move(*reply));
    return running;
}

}  // namespace playback::testing
