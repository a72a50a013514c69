// The offline mix through track inserts, with a registry that stands in for
// the plug-in host.

#include "engine/render/insert_pass.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "render/fixtures/stem_fixtures.hpp"
#include "sync/cancel_token.hpp"

namespace engine {
namespace {

using testing::ramp_pcm;
using testing::TestInsertRegistry;
using Insert = TestInsertRegistry::Insert;

constexpr std::uint32_t kRate = 48000;
// Half-open and 64 frames long. The stems end at frame 70, so the last four frames of the range
// are silent.
constexpr pcm::FrameRange kRange{10, 74};
constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;

// GoogleTest builds a new fixture object for each test, so ids, registry, retained count and token
// start fresh. Within one test they are shared by all its passes.
class InsertPassTest : public ::testing::Test {
protected:
    // Track a: a mono stem and a stereo one; track b: one mono stem between them.
    std::vector<TrackStem> stems() const {
        // The two stems of a surround b's, so grouping by track shows in the output order. The
        // values after the buffer are position, gain and pan. Within kRange the stems cover frames
        // 10 to 39, 30 to 49 and 20 to 69, so they overlap and have to be summed.
        return {
            {a, {ramp_pcm(40, false, 1e-3f), 0, 0.5f, -0.3f}},
            {b, {ramp_pcm(20, false, 2e-3f), 30, 1.5f, 0.6f}},
            {a, {ramp_pcm(50, true, -1e-3f), 20, 1.0f, 0.0f}},
        };
    }

    // Without a kind, insert_pass stays unset and the mix has no insert step. With corrected false
    // the inserts are left out even when a kind is given.
    std::expected<std::vector<RenderStem>, EngineFault> pass(std::optional<InsertPass::Kind> kind,
                                                             bool corrected = true, pcm::FrameRange range = kRange) {
        std::optional<InsertPass> insert_pass;
        if (kind) insert_pass = InsertPass{*kind, registry};
        return offline_insert_mix(stems(), {corrected, kRate, range, kBudget}, insert_pass, *retained, token);
    }

    // Mixes over kRange, whatever range the pass used. A fatal assertion needs a void function, so
    // a failed mix is recorded with EXPECT and an empty buffer is returned in its place.
    pcm::AudioBuffer final_mix(std::span<const RenderStem> out) const {
        auto mixed = mix_render_stems({kRate, out, kBudget}, kRange, token);
        EXPECT_TRUE(mixed) << mixed.error().message();
        return mixed ? mixed->audio : pcm::AudioBuffer{};
    }

    std::vector<RenderStem> dry() const {
        std::vector<RenderStem> out;
        for (const TrackStem& s : stems()) out.push_back(s.stem);
        return out;
    }

    TrackId a = new_track_id();
    TrackId b = new_track_id();
    std::shared_ptr<TestInsertRegistry> registry = std::make_shared<TestInsertRegistry>();
    // Held by pointer so that a test can swap in a counter with another limit and starting total.
    std::unique_ptr<RetainedPcm> retained = std::make_unique<RetainedPcm>(kBudget);
    concurrency::CancelToken token = concurrency::new_cancel_token();
};

// Samples are compared by value, so a copied buffer passes; gain and pan allow no tolerance. The
// size is checked first because both lists are indexed together. A failed ASSERT leaves this
// helper, not the calling test.
void expect_same_stems(const std::vector<RenderStem>& got, const std::vector<TrackStem>& input) {
    ASSERT_EQ(got.size(), input.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*got[i].pcm, *input[i].stem.pcm);
        EXPECT_EQ(got[i].position, input[i].stem.position);
        EXPECT_EQ(got[i].gain, input[i].stem.gain);
        EXPECT_EQ(got[i].pan, input[i].stem.pan);
    }
}

TEST_F(InsertPassTest, WithoutAPassOrWithTheSwitchOffTheStemsAreMixedAsRendered) {
    // Both tracks have an insert, so a pass that ran by mistake would show in the call lists
    // below.
    registry->inserts = {{a, Insert::Identity}, {b, Insert::Identity}};
    struct Case {
        const char* name;
        std::optional<InsertPass::Kind> kind;
        bool corrected;
    };
    for (const Case& c :
         {Case{"no pass", std::nullopt, true}, Case{"playback, uncorrected", InsertPass::Kind::Playback, false},
          Case{"export, uncorrected", InsertPass::Kind::Export, false}}) {
        SCOPED_TRACE(c.name);
        const auto out = pass(c.kind, c.corrected);
        ASSERT_TRUE(out) << out.error().message();
        expect_same_stems(*out, stems());
    }
    EXPECT_TRUE(registry->offline_calls.empty());
    EXPECT_TRUE(registry->export_calls.empty());
    EXPECT_EQ(retained->total(), 0u);
}

TEST_F(InsertPassTest, PlaybackLeavesBypassedTracksAndTracksWithoutInsertUntouched) {
    for (const auto& inserts : {std::map<TrackId, Insert>{{a, Insert::Bypassed}}, std::map<TrackId, Insert>{}}) {
        registry->inserts = inserts;
        const auto out = pass(InsertPass::Kind::Playback);
        ASSERT_TRUE(out) << out.error().message();
        // Grouped by track in first appearance: a's two stems, then b's.
        const auto input = stems();
        expect_same_stems(*out, {input[0], input[2], input[1]});
    }
    EXPECT_TRUE(registry->offline_calls.empty());
}

TEST_F(InsertPassTest, AnIdentityInsertOnOneTrackGivesTheBytesOfNoInsert) {
    registry->inserts = {{a, Insert::Identity}};
    const auto out = pass(InsertPass::Kind::Playback);
    ASSERT_TRUE(out) << out.error().message();
    // One call for a's two stems: the insert runs on the track's summed mix, not stem by stem.
    ASSERT_EQ(registry->offline_calls, std::vector<TrackId>{a});
    // Track a became one stereo stem over the range; b is passed on.
    ASSERT_EQ(out->size(), 2u);
    // The new stem starts where kRange starts. Its gain is 1 and its pan 0 because the stems' own
    // values, such as 0.5 and -0.3, are already in the samples and would otherwise be applied
    // twice.
    EXPECT_EQ((*out)[0].position, 10);
    EXPECT_EQ((*out)[0].gain, 1.0f);
    EXPECT_EQ((*out)[0].pan, 0.0f);
    EXPECT_EQ((*out)[0].pcm->frame_count(), kRange.end - kRange.start);
    EXPECT_EQ((*out)[0].pcm->layout, pcm::ChannelLayout::stereo());
    EXPECT_EQ(*(*out)[1].pcm, *stems()[1].stem.pcm);

    // One track alone: the identity insert changes no bit of the mix.
    auto one_track = stems();
    one_track.erase(one_track.begin() + 1);
    auto single =
        offline_insert_mix(one_track, {true, kRate, kRange, kBudget}, InsertPass::playback(registry), *retained, token);
    ASSERT_TRUE(single) << single.error().message();
    ASSERT_EQ(single->size(), 1u);
    std::vector<RenderStem> dry_a{one_track[0].stem, one_track[1].stem};
    // The left side has been mixed twice, once for the insert and once here. It still has to match
    // the single mix exactly, so mixing at gain 1 and pan 0 may not alter a sample.
    EXPECT_EQ(final_mix(*single), final_mix(dry_a));
}

TEST_F(InsertPassTest, AnInsertThatYieldsNothingKeepsTheDryStems) {
    registry->inserts = {{a, Insert::Nothing}, {b, Insert::Nothing}};
    for (auto kind : {InsertPass::Kind::Playback, InsertPass::Kind::Export}) {
        const auto out = pass(kind);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(final_mix(*out), final_mix(dry()));
    }
    // Each kind ran once over two tracks. The inserts were asked, so the dry stems are a fallback
    // and not the result of a skipped call.
    EXPECT_EQ(registry->offline_calls.size(), 2u);
    EXPECT_EQ(registry->export_calls.size(), 2u);
}

TEST_F(InsertPassTest, ExportRunsEveryGroupThroughTheExportPath) {
    // Bypass is the host's business in an export, and a track without insert goes too.
    registry->inserts = {{a, Insert::Bypassed}};
    const auto out = pass(InsertPass::Kind::Export);
    ASSERT_TRUE(out) << out.error().message();
    // Playback with a bypassed insert on a and none on b makes no call; export makes one for each
    // track, in order of first appearance.
    EXPECT_EQ(registry->export_calls, (std::vector<TrackId>{a, b}));
    EXPECT_TRUE(registry->offline_calls.empty());
    // Each call saw its own group's stereo mix over the range.
    ASSERT_EQ(registry->received.size(), 2u);
    const auto input = stems();
    // Gain and pan are applied before the insert gets the audio, and b's stem is not part of a's
    // mix.
    EXPECT_EQ(registry->received[0], final_mix(std::vector<RenderStem>{input[0].stem, input[2].stem}));
    EXPECT_EQ(registry->received[1], final_mix(std::vector<RenderStem>{input[1].stem}));
}

TEST_F(InsertPassTest, FailuresEndThePass) {
    struct Case {
        const char* name;
        std::map<TrackId, Insert> inserts;
        InsertPass::Kind kind;
        pcm::FrameRange range;
        // Limit of the retained total. The mix's own budget stays kBudget, so the two limits are
        // told apart.
        std::uint64_t retained_limit;
        bool cancel;
        std::string message;
    };
    // This is 2^63, the first frame number that a signed 64-bit position cannot hold. The cast
    // comes before the addition because adding 1 to the signed maximum would overflow.
    const auto start_beyond = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    // Stereo float samples take 2 * 4 = 8 bytes a frame, so 64 frames make 512 bytes.
    const std::uint64_t mix_bytes = 8 * (kRange.end - kRange.start);
    // In the limit case the bound is 1000 + 512 + 256 = 1768 bytes. The first group's mix brings
    // the total to 1512 and fits; the second would bring it to 2024, the figure in the message.
    const Case cases[] = {
        {"export fails",
         {{b, Insert::FailingExport}},
         InsertPass::Kind::Export,
         kRange,
         kBudget,
         false,
         "Could not prepare track vocal insert for export (no snapshot)"},
        {"start beyond the signed range",
         {{a, Insert::Identity}},
         InsertPass::Kind::Playback,
         {start_beyond, start_beyond + 4},
         kBudget,
         false,
         "invalid input: mix position exceeds its signed frame range"},
        // Room for one group's mix beside the stems, not for two.
        {"group mixes beyond the limit",
         {{a, Insert::Identity}, {b, Insert::Identity}},
         InsertPass::Kind::Playback,
         kRange,
         1000 + mix_bytes + mix_bytes / 2,
         false,
         "decoded audio needs " + std::to_string(1000 + 2 * mix_bytes) + " PCM bytes, configured import limit is " +
             std::to_string(1000 + mix_bytes + mix_bytes / 2)},
        {"cancelled", {{a, Insert::Identity}}, InsertPass::Kind::Export, kRange, kBudget, true, "operation cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry->inserts = c.inserts;
        retained = std::make_unique<RetainedPcm>(c.retained_limit, 1000);  // the stems already counted
        // Each case gets its own token, so a cancel cannot carry over to another case.
        token = concurrency::new_cancel_token();
        if (c.cancel) token.cancel();
        const auto out = pass(c.kind, true, c.range);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), c.message);
    }
}

TEST(MixInsertOutput, BlendsTheWetBlockIntoTheDryOneOverTheShorterLength) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> wet;
        std::vector<std::vector<float>> dry;
        float mix;
        std::vector<std::vector<float>> expected;
    };
    // The quarter case is 0.25 * wet + 0.75 * dry: the second channel gives 0 + 3 = 3 and 1 + 6 =
    // 7. Past the end of a shorter wet block the dry samples stay as they are. Surplus wet samples
    // are dropped, since the dry block does not grow.
    const Case cases[] = {
        {"mix 1 is the wet block", {{1, 2}, {3, 4}}, {{-1, -2}, {-3, -4}}, 1.0f, {{1, 2}, {3, 4}}},
        {"mix 0 is the dry block", {{1, 2}, {3, 4}}, {{-1, -2}, {-3, -4}}, 0.0f, {{-1, -2}, {-3, -4}}},
        {"a quarter", {{4, 8}, {0, 4}}, {{0, 0}, {4, 8}}, 0.25f, {{1, 2}, {3, 7}}},
        {"shorter wet", {{1}, {3}}, {{-1, -2}, {-3, -4}}, 1.0f, {{1, -2}, {3, -4}}},
        {"shorter dry", {{1, 2, 5}, {3, 4, 6}}, {{-1}, {-3}}, 1.0f, {{1}, {3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blend is written into the dry block, so each case works on a copy.
        auto dry = c.dry;
        mix_insert_output(c.wet, dry, c.mix);
        EXPECT_EQ(dry, c.expected);
    }
}

}  // namespace
}  // namespace engine
