// Both methods on a synthetic sung voice: a soprano's upper middle register
// with vibrato and breathy onsets, and the same melody an octave and a half
// lower. The output's pitch, read back by the YIN detector, must be the source
// pitch moved by the shift wherever the source carries tracked epochs.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "demo_take/demo_take.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/synthesis/synthesis_method.hpp"

namespace pitch {
namespace {

const concurrency::CancelToken kToken = concurrency::new_cancel_token();

double cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

PitchTrack yin_track(const pcm::AudioBuffer& audio) {
    auto track = detect_pitch_yin(audio, DetectionThresholds{}, kToken, {});
    EXPECT_TRUE(track.has_value()) << track.error().message();
    return track ? std::move(*track) : PitchTrack{};
}

struct SungFixture {
    pcm::AudioBuffer audio;
    PitchTrack track;
    PitchCurve source;
    PreparedSource prepared;
};

SungFixture make_fixture(const demo_take::VoiceSpec& spec) {
    SungFixture f;
    f.audio = demo_take::synthesize_voice(spec).audio;
    f.track = yin_track(f.audio);
    auto curve = collect_pitch_points(f.track);
    EXPECT_TRUE(curve.has_value());
    if (curve) f.source = std::move(*curve);
    auto prepared = prepare_synthesis_source(borrow_synthesis_source(f.audio, f.source), std::nullopt, kToken);
    EXPECT_TRUE(prepared.has_value()) << prepared.error().message();
    if (prepared) f.prepared = std::move(*prepared);
    return f;
}

const SungFixture& high_fixture() {
    static const SungFixture f = make_fixture(demo_take::high_voice_spec());
    return f;
}

const SungFixture& low_fixture() {
    static const SungFixture f = make_fixture(demo_take::transposed(demo_take::high_voice_spec(), -18));
    return f;
}

PitchCurve shifted(const PitchCurve& source, double cents_shift) {
    PitchCurve target = source;
    for (PitchPoint& p : target.points) {
        if (p.pitch) *p.pitch = static_cast<float>(*p.pitch * std::exp2(cents_shift / 1200.0));
    }
    return target;
}

// The epoch region whose tracked span holds [from, to), if any.
const EpochRegion* region_holding(const PreparedSource& prepared, std::uint64_t from, std::uint64_t to) {
    for (const EpochRegion& r : prepared.regions) {
        if (r.first_epoch <= from && to <= r.last_epoch) return &r;
    }
    return nullptr;
}

struct PitchScore {
    std::size_t frames = 0;   // voiced source frames inside one tracked span
    std::size_t on_target = 0;
    double worst_jump = 0.0;  // cents between neighbouring measured frames
    std::string misses;
};

PitchScore score_render(const SungFixture& f, const SynthesisMethod& method, double cents_shift) {
    PitchScore score;
    const auto out = method.render_with_method(f.prepared, shifted(f.source, cents_shift), std::nullopt, 0, kToken);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    if (!out) return score;
    const PitchTrack measured = yin_track(out->pcm);
    // The detector's window reaches 32 ms either side of a frame.
    const std::uint64_t reach = f.audio.sample_rate * 32 / 1000;
    const EpochRegion* previous_region = nullptr;
    double previous_hz = 0.0;  // 0: no measured neighbour
    for (std::size_t i = 0; i < f.track.frames.size() && i < measured.frames.size(); ++i) {
        const PitchFrame& frame = f.track.frames[i];
        const std::uint64_t at = frame.source_position;
        const EpochRegion* region = at >= reach ? region_holding(f.prepared, at - reach, at + reach) : nullptr;
        if (!frame.pitch || region == nullptr) {
            previous_hz = 0.0;
            continue;
        }
        ++score.frames;
        const std::optional<float> got = measured.frames[i].pitch;
        const double wanted = *frame.pitch * std::exp2(cents_shift / 1200.0);
        if (got && std::abs(cents(*got, wanted)) <= 10.0) {
            ++score.on_target;
        } else {
            score.misses += " " + std::to_string(at) + ":" + (got ? std::to_string(cents(*got, wanted)) : "none");
        }
        if (got && previous_hz > 0.0 && region == previous_region) {
            score.worst_jump = std::max(score.worst_jump, std::abs(cents(*got, previous_hz)));
        }
        previous_hz = got ? *got : 0.0;
        previous_region = region;
    }
    return score;
}

struct Case {
    const char* name;
    bool high;
    bool natural;
    double cents_shift;
};

TEST(SungVoice, OutputPitchFollowsTheShiftOnTrackedFrames) {
    const Case cases[] = {
        {"high, natural, +200", true, true, 200.0},   {"high, natural, -300", true, true, -300.0},
        {"high, classic, +200", true, false, 200.0},  {"high, classic, -300", true, false, -300.0},
        {"low, natural, +200", false, true, 200.0},   {"low, natural, -300", false, true, -300.0},
        {"low, classic, +200", false, false, 200.0},  {"low, classic, -300", false, false, -300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SungFixture& f = c.high ? high_fixture() : low_fixture();
        const auto method = c.natural ? td_psola_method() : period_splice_method();
        const PitchScore score = score_render(f, *method, c.cents_shift);
        ASSERT_GT(score.frames, 100u);
        EXPECT_GE(static_cast<double>(score.on_target), 0.95 * static_cast<double>(score.frames))
            << score.on_target << " of " << score.frames << " frames; misses:" << score.misses;
        EXPECT_LE(score.worst_jump, 100.0);
    }
}

// Counting alone reports what the render reports, for the whole take and for
// a selection that starts and ends inside tracked spans.
TEST(SungVoice, CountedFramesEqualTheRendersStatistics) {
    const SungFixture& f = high_fixture();
    const PitchCurve target = shifted(f.source, 200.0);
    const std::optional<FrameRange> selections[] = {std::nullopt, FrameRange{30000, 90000}};
    for (const auto& method : {td_psola_method(), period_splice_method()}) {
        for (const auto& selection : selections) {
            SCOPED_TRACE(std::string(method->describe().name) + (selection ? " selection" : " whole"));
            const auto rendered = method->render_with_method(f.prepared, target, selection, 0, kToken);
            const auto counted = count_synthesis_frames(*method, f.prepared, target, selection, kToken);
            ASSERT_TRUE(rendered.has_value() && counted.has_value());
            EXPECT_EQ(*counted, rendered->stats);
            EXPECT_GT(counted->edited_frames, 0u);
        }
    }
}

}  // namespace
}  // namespace pitch
