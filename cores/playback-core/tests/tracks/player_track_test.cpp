/*
 * Builds player tracks from owned buffers, shared sources, previews and pages, and checks what
 * they give at fractional positions. If the source already has the output rate, the builders keep
 * its samples and read them in place; otherwise they convert first, a stereo buffer to two planes
 * and a mono buffer to a single channel. sample_player_track then interpolates between
 * neighbouring frames and gives silence outside the track. One ramp is put into every kind that
 * reads positions alike, so the same expectations apply to each. Expected conversions come from
 * resample::prepare_stream_playback.
 */
#include "playback/tracks/player_track.hpp"

#include <resample/playback_preparation.hpp>
#include <resample/sinc_table.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace playback {
namespace {

using L = pcm::ChannelLayout;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Frame f, channel c holds f + (c + 1) / 8 (exact in float), laid out as asked.
pcm::AudioBuffer ramp_buffer(pcm::ChannelLayout layout, std::uint64_t frames, bool planar, std::uint32_t rate = 48000) {
    const std::uint64_t n = layout.channel_count();
    pcm::AudioBuffer b{layout, std::vector<float>(frames * n), rate, planar};
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (std::uint64_t c = 0; c < n; ++c) {
            // Planar data holds one whole channel after another, interleaved data one frame after
            // another. For stereo with 10 frames, frame 3 on the right is 3.25, at index 13 when
            // planar and at index 7 when interleaved.
            b.samples[planar ? f + c * frames : f * n + c] = static_cast<float>(f) + (c + 1) / 8.0f;
        }
    }
    return b;
}

PlayerTrack built(pcm::AudioBuffer buffer) {
    auto track = player_track_from_buffer(std::move(buffer), 48000);
    EXPECT_TRUE(track) << track.error().message();
    // An ASSERT cannot be used in a function that returns a value, so a failed build is recorded
    // above and an empty track is returned in place of reading a missing result.
    return track ? std::move(*track) : PlayerTrack{};
}

// Channels 0, 2, 4 are averaged into the left side and 1, 3, 5 into the right, each side with a
// gain of 1 / (number of its channels). With five channels the left still has three and the right
// only two, hence 1/3 and 1/2.
TEST(PlayerTrack, ManyChannelsFoldEvenLeftOddRightAsRateConversionDoes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    struct Case {
        std::string name;
        std::uint64_t channels;
        bool planar;
        float right_gain;
    };
    const Case cases[] = {
        {"six interleaved", 6, false, 1.0f / 3.0f},
        {"six planar", 6, true, 1.0f / 3.0f},
        {"five interleaved", 5, false, 0.5f},
        {"five planar", 5, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::uint64_t kFrames = 7;
        pcm::AudioBuffer buffer{L::channels(c.channels), std::vector<float>(kFrames * c.channels), 48000, c.planar};
        for (float& s : buffer.samples) s = sample(rng);
        // Works out the sample's place separately from the code under test, so that the averages
        // below are an independent check.
        const auto channel = [&](std::uint64_t f, std::uint64_t ch) {
            return buffer.samples[c.planar ? f + ch * kFrames : f * c.channels + ch];
        };
        const SourceLayout layout = source_layout(buffer);
        EXPECT_EQ(layout.kind, c.planar ? SourceKind::PlanarChannels : SourceKind::InterleavedChannels);
        EXPECT_EQ(layout.frames, kFrames);
        EXPECT_EQ(layout.left_gain, 1.0f / 3.0f);
        EXPECT_EQ(layout.right_gain, c.right_gain);
        // Passes a copy, because buffer is still needed for the comparisons below.
        const PlayerTrack track = built(buffer);
        ASSERT_TRUE(std::holds_alternative<BufferTrack>(track));
        for (std::uint64_t f = 0; f < kFrames; ++f) {
            const auto folded = read_source_frame(layout, buffer.samples, f);
            // The fold must equal the one used by rate conversion exactly; otherwise the same
            // material would change level or balance depending on whether its rate had to be
            // converted.
            EXPECT_EQ(folded, resample::stereo_frame_pair(buffer, f));
            EXPECT_EQ(sample_player_track(track, static_cast<double>(f)), folded);
            const float left = (channel(f, 0) + channel(f, 2) + channel(f, 4)) / 3.0f;
            const float right = c.channels == 6 ? (channel(f, 1) + channel(f, 3) + channel(f, 5)) / 3.0f
                                                : (channel(f, 1) + channel(f, 3)) / 2.0f;
            // Multiplying by a rounded 1/3 instead of dividing by 3: a few ulps.
            EXPECT_NEAR(folded.first, left, 1e-6f);
            EXPECT_NEAR(folded.second, right, 1e-6f);
        }
    }
}

// Ten frames whose left sample is f + 1/8 and right sample f + 1/4 (mono:
// f + 1/8 on both sides) in every track kind that reads positions alike.
struct Kind {
    std::string name;
    PlayerTrack track;
    // What the right sample adds to the frame number: 0.25 for stereo, 0.125 where one channel
    // feeds both sides.
    float right_offset;
};

// Every kind is built at 48000 Hz, the rate of the ramp, so no conversion blurs the values. A
// builder that fails leaves an empty track, which the check for 10 frames then catches.
std::vector<Kind> ten_frame_tracks() {
    std::vector<Kind> kinds;
    auto planar = ramp_buffer(L::stereo(), 10, true);
    // The planar ramp has 20 floats: the first ten are the left channel, the rest the right.
    kinds.push_back({"planar", PlanarTrack{std::vector<float>(planar.samples.begin(), planar.samples.begin() + 10),
                                           std::vector<float>(planar.samples.begin() + 10, planar.samples.end())},
                     0.25f});
    kinds.push_back({"buffer, interleaved stereo", built(ramp_buffer(L::stereo(), 10, false)), 0.25f});
    kinds.push_back({"buffer, planar stereo", built(ramp_buffer(L::stereo(), 10, true)), 0.25f});
    kinds.push_back({"buffer, mono", built(ramp_buffer(L::mono(), 10, false)), 0.125f});
    auto shared = player_track_from_source(
        make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(ramp_buffer(L::stereo(), 10, false))), 48000);
    kinds.push_back({"shared", shared ? std::move(*shared) : PlayerTrack{}, 0.25f});
    auto split = player_track_from_preview(split_preview_channels(ramp_buffer(L::stereo(), 10, false)), 48000);
    EXPECT_TRUE(split && std::holds_alternative<PreviewTrack>(*split));
    kinds.push_back({"preview split into two channels", split ? std::move(*split) : PlayerTrack{}, 0.25f});
    auto mono_preview = player_track_from_preview(split_preview_channels(ramp_buffer(L::mono(), 10, false)), 48000);
    EXPECT_TRUE(mono_preview && std::holds_alternative<PreviewTrack>(*mono_preview));
    kinds.push_back({"preview of one channel", mono_preview ? std::move(*mono_preview) : PlayerTrack{}, 0.125f});

    // Pages of four frames, all three resident; the last one is short.
    auto paged = new_paged_source(10, 4);
    EXPECT_TRUE(paged);
    const auto interleaved = ramp_buffer(L::stereo(), 10, false).samples;
    // Four stereo frames are 8 floats, so page 1 starts at float 8. Page 2 starts at float 16 and
    // gets only the last 4 floats, frames 8 and 9.
    for (std::uint64_t page = 0; page < 3; ++page) {
        const auto first = interleaved.begin() + 8 * page;
        SourcePage p{page, std::vector<float>(first, page == 2 ? interleaved.end() : first + 8)};
        EXPECT_TRUE(paged->control.publishers[page_slot(page)].publish(std::move(p)));
    }
    // The refresh has to come before the move into the list, since the tracks are only read from
    // then on. The control side ends with this function, and the pages already taken up must stay
    // readable without it.
    refresh_source_pages(paged->source, 0.0);
    kinds.push_back({"paged", std::move(paged->source), 0.25f});
    return kinds;
}

TEST(PlayerTrack, PositionsReadInterpolatedFramesOrSilence) {
    struct Case {
        std::string name;
        double position;
        bool silent;
        float frame;  // the left value less 1/8, when not silent
    };
    // At 2.25 the left value is 2.125 + 0.25 * (3.125 - 2.125) = 2.375, that is 2.25 + 1/8. At 9.5
    // there is no frame 10 to blend with, so frame 9 is held and not faded towards zero. A
    // position of -0.5 is silent and is not rounded up to frame 0.
    const Case cases[] = {
        {"frame 0", 0.0, false, 0.0f},
        {"-0.0 reads frame 0", -0.0, false, 0.0f},
        {"between frames 2 and 3", 2.25, false, 2.25f},
        {"the last frame is not interpolated", 9.5, false, 9.0f},
        {"past the last frame", 10.0, true, 0.0f},
        {"negative", -0.5, true, 0.0f},
        {"NaN", kNaN, true, 0.0f},
        {"infinity", kInf, true, 0.0f},
        {"minus infinity", -kInf, true, 0.0f},
    };
    for (const Kind& kind : ten_frame_tracks()) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(player_track_frames(kind.track), 10u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto [left, right] = sample_player_track(kind.track, c.position);
            if (c.silent) {
                EXPECT_EQ(left, 0.0f);
                EXPECT_EQ(right, 0.0f);
            } else {
                // Exact comparison works because all these values, and the interpolation between
                // them, are small multiples of 1/8 that floats represent exactly.
                EXPECT_EQ(left, c.frame + 0.125f);
                EXPECT_EQ(right, c.frame + kind.right_offset);
            }
        }
    }
}

// A plane that has run out gives 0 on its own side while the other plays on. The track's length is
// not cut to the shorter plane: three left samples and no right ones still count as 3 frames.
TEST(PlayerTrack, PlanarChannelsEndAtTheirOwnLength) {
    const PlayerTrack left_only = PlanarTrack{{0.5f, 0.25f, 0.75f}, {}};
    EXPECT_EQ(player_track_frames(left_only), 3u);
    EXPECT_EQ(sample_player_track(left_only, 1.0), (std::pair{0.25f, 0.0f}));
    // Halfway between 0.25 and 0.75 on the left is 0.5; the right has no samples and stays 0.
    EXPECT_EQ(sample_player_track(left_only, 1.5), (std::pair{0.5f, 0.0f}));
    const PlayerTrack short_right = PlanarTrack{{0.5f, 0.25f, 0.75f}, {1.0f}};
    EXPECT_EQ(sample_player_track(short_right, 0.0), (std::pair{0.5f, 1.0f}));
    EXPECT_EQ(sample_player_track(short_right, 2.0), (std::pair{0.75f, 0.0f}));
}

// Having no frames is not an error as long as the rate and the channels are valid: such tracks
// build, and even position 0 already lies past their end.
TEST(PlayerTrack, EmptyTracksAreSilent) {
    const PlayerTrack none;
    const PlayerTrack empty_buffer = built(pcm::AudioBuffer{L::stereo(), {}, 48000});
    auto split = player_track_from_preview(split_preview_channels(pcm::AudioBuffer{L::stereo(), {}, 48000}), 48000);
    ASSERT_TRUE(split) << split.error().message();
    const PlayerTrack empty_split = *std::move(split);
    // Goes through pointers so that the tracks are not copied into the list.
    for (const PlayerTrack* track : {&none, &empty_buffer, &empty_split}) {
        EXPECT_EQ(player_track_frames(*track), 0u);
        EXPECT_EQ(sample_player_track(*track, 0.0), (std::pair{0.0f, 0.0f}));
    }
}

// Owned and shared buffers must be refused with the same text. The rate is checked before the
// channels, which the case with both faults pins down.
TEST(PlayerTrack, BuildingRefusesWhatPlaybackCannotRead) {
    struct Case {
        std::string name;
        pcm::AudioBuffer buffer;
        std::uint32_t output_rate;
        std::string expected;
    };
    const Case cases[] = {
        {"rate 0", {L::stereo(), {0.1f, 0.2f}, 0}, 48000, "unsupported sample rate: 0"},
        {"no channels", {L::channels(0), {}, 48000}, 48000,
         "unsupported channel layout: playback needs at least one source channel"},
        {"rate 0 comes first", {L::channels(0), {}, 0}, 48000, "unsupported sample rate: 0"},
        {"output rate 0", {L::mono(), {0.1f}, 44100}, 0, "unsupported sample rate: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c.buffer is copied here, which leaves the case intact for the shared path below.
        const auto owned = player_track_from_buffer(c.buffer, c.output_rate);
        ASSERT_FALSE(owned);
        EXPECT_EQ(owned.error().message(), c.expected);
        const auto shared =
            player_track_from_source(make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(c.buffer)),
                                     c.output_rate);
        ASSERT_FALSE(shared);
        EXPECT_EQ(shared.error().message(), c.expected);
    }
    // A missing source and a source around a missing buffer are told apart: the first has its own
    // message, while the second reports rate 0 and fails the rate check.
    EXPECT_EQ(player_track_from_source(nullptr, 48000).error().message(),
              "invalid input: shared playback source is missing");
    EXPECT_EQ(player_track_from_source(make_shared_pcm_source(nullptr), 48000).error().message(),
              "unsupported sample rate: 0");
}

TEST(PlayerTrack, PreviewsOfTheWrongShapeAreRefused) {
    const auto mono = [](std::vector<float> samples, std::uint32_t rate) {
        return std::make_shared<const pcm::PagedChannel>(pcm::PagedChannel::from_samples(samples, rate));
    };
    const std::string shape = "invalid input: preview channels must be mono buffers of one rate and length";
    struct Case {
        std::string name;
        PreviewChannels preview;
        std::string expected;
    };
    // The shape is checked before the rate. In the last case both channels agree in length and in
    // their rate of 0, so it passes the shape check and is refused for the rate.
    const Case cases[] = {
        {"no buffer", {}, shape},
        {"a right channel alone", {nullptr, mono({0.1f}, 48000)}, shape},
        {"channels of two lengths", {mono({0.1f, 0.2f}, 48000), mono({0.1f}, 48000)}, shape},
        {"channels at two rates", {mono({0.1f}, 48000), mono({0.1f}, 44100)}, shape},
        {"rate 0", {mono({0.1f}, 0), mono({0.1f}, 0)}, "unsupported sample rate: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = player_track_from_preview(c.preview, 48000);
        ASSERT_FALSE(track);
        EXPECT_EQ(track.error().message(), c.expected);
    }
}

TEST(PlayerTrack, OtherRatesAreConvertedToPlanarTracks) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    pcm::AudioBuffer buffer{L::stereo(), std::vector<float>(2 * 1000), 44100};
    for (float& s : buffer.samples) s = sample(rng);
    // The reference comes straight from the resample library, so the tracks have to carry its
    // output unaltered, whichever builder made them.
    const auto expected = resample::prepare_stream_playback(buffer, 48000);
    ASSERT_TRUE(expected);

    const auto shared_buffer = std::make_shared<const pcm::AudioBuffer>(buffer);
    auto owned = player_track_from_buffer(buffer, 48000);
    auto shared = player_track_from_source(make_shared_pcm_source(shared_buffer), 48000);
    for (auto* track : {&owned, &shared}) {
        ASSERT_TRUE(*track) << (*track).error().message();
        // track points to the expected result, so **track is the PlayerTrack itself; get_if
        // returns null if it holds another kind.
        const auto* planar = std::get_if<PlanarTrack>(&**track);
        ASSERT_NE(planar, nullptr);
        EXPECT_EQ(planar->left, expected->left);
        EXPECT_EQ(planar->right, expected->right);
        EXPECT_EQ(player_track_frames(**track), 1089u);  // ceil(1000 x 48000 / 44100)
    }
    // A split preview's channels are converted one by one to the same planes.
    auto split = player_track_from_preview(split_preview_channels(buffer), 48000);
    ASSERT_TRUE(split) << split.error().message();
    const auto* planar = std::get_if<PlanarTrack>(&*split);
    ASSERT_NE(planar, nullptr);
    // Exact equality with the stereo conversion means that converting a channel alone gives the
    // same samples as converting it beside the other one.
    EXPECT_EQ(planar->left, expected->left);
    EXPECT_EQ(planar->right, expected->right);
}

// Unlike stereo, converted mono is not stored as two equal planes: the track holds one channel of
// 1089 samples, and reading a frame gives that sample on both sides.
TEST(PlayerTrack, AMonoBufferAtAnotherRateIsOneConvertedChannelReadOnBothSides) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    pcm::AudioBuffer buffer{L::mono(), std::vector<float>(1000), 44100};
    for (float& s : buffer.samples) s = sample(rng);
    // What the device got before: the stereo conversion's two equal planes.
    const auto expected = resample::prepare_stream_playback(buffer, 48000);
    ASSERT_TRUE(expected);
    // Both planes being equal is what allows the held channel to be compared with the left one
    // alone.
    ASSERT_EQ(expected->left, expected->right);

    auto owned = player_track_from_buffer(buffer, 48000);
    auto shared = player_track_from_source(make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(buffer)), 48000);
    for (auto* track : {&owned, &shared}) {
        ASSERT_TRUE(*track) << (*track).error().message();
        // The shared source ends up as a BufferTrack too, because the converted samples are new
        // data that the track itself owns.
        const auto* held = std::get_if<BufferTrack>(&**track);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->buffer.layout, L::mono());
        // The held buffer carries the output rate, not the 44100 Hz of the source, since its
        // samples are already converted.
        EXPECT_EQ(held->buffer.sample_rate, 48000u);
        EXPECT_EQ(held->buffer.samples, expected->left);
        ASSERT_EQ(player_track_frames(**track), 1089u);
        // Whole positions need no interpolation, so each of the 1089 frames must come back
        // exactly; the ASSERT stops at the first mismatch.
        for (std::uint64_t k = 0; k < 1089; ++k) {
            ASSERT_EQ(sample_player_track(**track, static_cast<double>(k)), (std::pair{expected->left[k], expected->right[k]}))
                << "frame " << k;
        }
    }
}

TEST(PlayerTrack, SameRateBuffersAreReadInPlace) {
    pcm::AudioBuffer buffer = ramp_buffer(L::stereo(), 64, false);
    // Taken before the move. Moving a vector hands over its storage, so finding the same address
    // in the track proves that the samples were not copied on the way.
    const float* data = buffer.samples.data();
    auto owned = player_track_from_buffer(std::move(buffer), 48000);
    ASSERT_TRUE(owned);
    const auto* held = std::get_if<BufferTrack>(&*owned);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->buffer.samples.data(), data);
    EXPECT_EQ(held->layout, (SourceLayout{SourceKind::InterleavedStereo, 1.0f, 1.0f, 2, 64}));

    const auto shared_buffer = std::make_shared<const pcm::AudioBuffer>(ramp_buffer(L::mono(), 5, false));
    const auto source = make_shared_pcm_source(shared_buffer);
    auto shared = player_track_from_source(source, 48000);
    ASSERT_TRUE(shared);
    const auto* reader = std::get_if<SharedTrack>(&*shared);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->source, source);
    // Comparing addresses, not contents, shows that the track reads the very buffer the caller
    // shared.
    EXPECT_EQ(&reader->source->buffer(), shared_buffer.get());
    EXPECT_EQ(reader->frame_count, 5u);
    // The track must hold a reference of its own, which keeps the source alive after the caller
    // lets go, and no further one may linger from building it.
    EXPECT_EQ(source.use_count(), 2);  // the test's and the track's

    const PreviewChannels preview = split_preview_channels(ramp_buffer(L::stereo(), 6, false));
    auto split = player_track_from_preview(preview, 48000);
    ASSERT_TRUE(split);
    const auto* pair = std::get_if<PreviewTrack>(&*split);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->preview, preview);  // the very pages, not a copy
    EXPECT_EQ(player_track_frames(*split), 6u);
}

}  // namespace
}  // namespace playback
