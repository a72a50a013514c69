// What the renderer calls once per frame or block allocates, frees and locks
// nothing, and makes no system call.
#include "playback/effects/track_effects.hpp"
#include "playback/silence/silence_gate.hpp"
#include "playback/tracks/paged_source.hpp"
#include "playback/tracks/player_track.hpp"

#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/system_call_guard.hpp"

#include <sync/owned_mailbox.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace playback {
namespace {

using L = pcm::ChannelLayout;

// The sample count is frames times channels, so 1024 frames of 5 channels take 5120 floats. Random
// values need no reordering for planar storage; the flag alone changes how they are read.
pcm::AudioBuffer noise(L layout, std::uint64_t frames, std::uint32_t rate, bool planar, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    pcm::AudioBuffer b{layout, std::vector<float>(frames * layout.channel_count()), rate, planar};
    for (float& s : b.samples) s = d(rng);
    return b;
}

// The expectation records a failure without stopping, so a default track takes the place of one
// that could not be built and the setup can go on.
PlayerTrack track_of(std::expected<PlayerTrack, PlaybackError> built) {
    EXPECT_TRUE(built) << built.error().message();
    return built ? std::move(*built) : PlayerTrack{};
}

// Everything the audio thread would own, built on the control side.
struct AudioSide {
    std::vector<PlayerTrack> tracks;
    PagedSourceControl pages;
    TrackEffects effects;
    SilenceGate gate;
    // Has to outlive the rendering, because a replaced live track is returned to this end and
    // reclaimed here.
    concurrency::MailboxProducer<PlayerTrack> live_producer;
    concurrency::MailboxConsumer<PlayerTrack> live_consumer;
};

AudioSide make_audio_side() {
    auto paged = new_paged_source(4 * 256, 256);
    EXPECT_TRUE(paged);
    auto live = concurrency::new_owned_mailbox<PlayerTrack>(2);
    TrackEffectsSettings settings;
    settings.low_shelf_gain_db = 4.0f;
    settings.compressor_on = true;
    settings.bypass = false;
    auto effects = new_track_effects(48000.0f, settings);
    // Both ranges lie inside the 1024 frames that the blocks cover, so the gate is entered and
    // left during the run.
    auto gate = normalize_silence_gate({{100, 200}, {600, 900}}, 1024);
    AudioSide side{{}, std::move(paged->control), *effects, *gate, std::move(live.producer), std::move(live.consumer)};
    // The 44100 Hz buffer is converted while the track is built, which keeps that work outside the
    // measured part. The tracks after it add the other kinds: paged, planar, shared, default and
    // preview.
    side.tracks.push_back(track_of(player_track_from_buffer(noise(L::stereo(), 900, 44100, false, 1), 48000)));
    side.tracks.push_back(std::move(paged->source));
    side.tracks.push_back(track_of(player_track_from_buffer(noise(L::channels(5), 1024, 48000, true, 2), 48000)));
    side.tracks.push_back(track_of(player_track_from_source(
        make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(noise(L::mono(), 1024, 48000, false, 3))),
        48000)));
    side.tracks.emplace_back();
    side.tracks.push_back(
        track_of(player_track_from_preview(split_preview_channels(noise(L::stereo(), 1024, 48000, false, 5)), 48000)));
    // Pages 0 to 2 are published and page 3 is left out, so the last block also reads where no
    // page has arrived. Each page holds 256 stereo frames, hence 512 floats.
    for (std::uint64_t page = 0; page < 3; ++page) {
        EXPECT_TRUE(side.pages.publishers[page_slot(page)].publish(SourcePage{page, std::vector<float>(512, 0.5f)}));
    }
    EXPECT_TRUE(side.live_producer.publish(
        track_of(player_track_from_buffer(noise(L::stereo(), 64, 48000, false, 4), 48000))));
    return side;
}

// Blocks of the renderer's calls: page refresh, the live-track swap, an
// effects update (refused and accepted), per-frame gate, reads and effects,
// a reset, and swaps of tracks of different kinds.
float render_blocks(AudioSide& side) {
    float sum = 0.0f;
    TrackEffectsSettings refused;
    refused.middle_gain_db = 20.0f;
    // Starts from the applied settings, so only the high shelf differs. It is taken once, before
    // the loop, and from the second block on it repeats what is already in place.
    TrackEffectsSettings accepted = side.effects.applied;
    accepted.high_shelf_gain_db = -6.0f;
    for (int block = 0; block < 4; ++block) {
        for (PlayerTrack& track : side.tracks) {
            if (auto* paged = std::get_if<PagedSource>(&track)) refresh_source_pages(*paged, 256.0 * block);
        }
        // Swapping puts the old track into the lease, which carries it back to the producer when
        // it ends. Assigning over the old track would destroy it here and free its memory on the
        // audio side.
        if (auto lease = side.live_consumer.take_newest_lease()) std::swap(side.tracks[0], **lease);
        (void)update_track_effects(side.effects, refused);
        (void)update_track_effects(side.effects, accepted);
        for (int i = 0; i < 256; ++i) {
            // The half-frame offset places each read between two frames. Positions run from 0.5 to
            // 1023.5 over the four blocks.
            const double position = 256.0 * block + i + 0.5;
            const SilenceQuery q = query_silence_gate(side.gate, position);
            if (q.entered) reset_track_effect_state(side.effects);
            for (const PlayerTrack& track : side.tracks) {
                const auto [l, r] = sample_player_track(track, position);
                const auto [el, er] = process_track_effects(side.effects, l, r);
                // Silent frames add nothing to the sum, but their reads and effects have already
                // run and are measured as well.
                sum += q.silent ? 0.0f : el + er;
            }
        }
        // Exchanges slots 0 and 2, 1 and 3, 2 and 4, then 3 and 0, so tracks of different kinds
        // change places without allocating.
        std::swap(side.tracks[block % 5], side.tracks[(block + 2) % 5]);
    }
    return sum;
}

TEST(AudioThread, TrackReadsEffectsAndGatesNeitherAllocateNorLock) {
    AudioSide side = make_audio_side();
    // Counting starts after the setup, which allocates freely, and the counts are read before the
    // returned track is reclaimed.
    test_support::AllocationCounter allocations;
    test_support::LockCounter locks;
    const float sum = render_blocks(side);
    EXPECT_EQ(allocations.allocations(), 0u);
    EXPECT_EQ(allocations.frees(), 0u);
    EXPECT_EQ(locks.acquisitions(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
    // The replaced live track went back to its producer, not to the allocator.
    EXPECT_EQ(side.live_producer.reclaim_returned_values(), 1u);
}

TEST(AudioThread, TrackReadsEffectsAndGatesMakeNoSystemCall) {
    // A fresh setup is needed because a run takes the waiting live track, and it is built outside
    // the guard because building may call the system.
    AudioSide side = make_audio_side();
    EXPECT_TRUE(test_support::run_without_system_calls([&] { render_blocks(side); }));
}

}  // namespace
}  // namespace playback
