// Both methods on a synthetic sung voice: a soprano's upper middle register
// with vibrato and breathy onsets, and the same melody an octave and a half
// lower, each corrected hard onto its notes and shifted by +200 and -300
// cents. The output's pitch, read back by the YIN detector, must be the
// wanted pitch (the note's, or the source's moved by the shift) wherever the
// source carries tracked epochs, and the voiced level must stay the source's.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pitch/analysis/yin_detector.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "support/sung_voice_fixture.hpp"

namespace pitch {
namespace {

using sung_voice::Correction;
using sung_voice::SungVoice;

const concurrency::CancelToken kToken = concurrency::new_cancel_token();

double cents(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

PitchTrack yin_track(const pcm::AudioBuffer& audio) {
    auto track = detect_pitch_yin(audio, DetectionThresholds{}, kToken, {});
    EXPECT_TRUE(track.has_value()) << track.error().message();
    return track ? std::move(*track) : PitchTrack{};
}

const SungVoice& voice_named(const std::string& name) {
    static const std::vector<SungVoice> voices = [] {
        auto made = sung_voice::demo_sung_voices();
        EXPECT_TRUE(made.has_value()) << made.error();
        return made ? std::move(*made) : std::vector<SungVoice>{};
    }();
    for (const SungVoice& v : voices) {
        if (v.name == name) return v;
    }
    static const SungVoice none;
    ADD_FAILURE() << "no sung voice " << name;
    return none;
}

const SungVoice& high_fixture() { return voice_named("high"); }

struct PitchScore {
    std::size_t frames = 0;  // voiced source frames inside one tracked span (and a note)
    std::size_t on_target = 0;
    double worst_jump = 0.0;  // cents between neighbouring measured frames wanting one pitch contour
    double level_change_db = 0.0;
    std::string misses;
};

PitchScore score_render(const SungVoice& v, const SynthesisMethod& method, const Correction& correction) {
    PitchScore score;
    const auto target = sung_voice::corrected_target(v, correction);
    EXPECT_TRUE(target.has_value()) << target.error();
    if (!target) return score;
    const auto out = method.render_with_method(v.prepared, *target, std::nullopt, 0, kToken);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    if (!out) return score;
    score.level_change_db = sung_voice::voiced_level_change_db(v, out->pcm);
    const PitchTrack measured = yin_track(out->pcm);
    // The detector's window reaches 32 ms either side of a frame.
    const std::uint64_t reach = v.audio.sample_rate * 32 / 1000;
    std::optional<double> previous;  // the last measured frame's offset from its wanted pitch
    std::optional<std::size_t> previous_note;
    for (std::size_t i = 0; i < v.track.frames.size() && i < measured.frames.size(); ++i) {
        const PitchFrame& frame = v.track.frames[i];
        const std::uint64_t at = frame.source_position;
        const auto wanted = frame.pitch ? sung_voice::wanted_hz(v, correction, at, *frame.pitch) : std::nullopt;
        const bool counted = correction.shift_cents || sung_voice::flattened(v, at);
        if (!wanted || !counted || !sung_voice::tracked(v, at, reach)) {
            previous.reset();
            continue;
        }
        ++score.frames;
        // A hard correction steps from note to note.
        const std::optional<std::size_t> note = sung_voice::note_at(v, at);
        if (!correction.shift_cents && note != previous_note) previous.reset();
        previous_note = note;
        const std::optional<float> got = measured.frames[i].pitch;
        const std::optional<double> off = got ? std::optional(cents(*got, *wanted)) : std::nullopt;
        if (off && std::abs(*off) <= 10.0) {
            ++score.on_target;
        } else {
            score.misses += " " + std::to_string(at) + ":" + (off ? std::to_string(*off) : "none");
        }
        if (off && previous) score.worst_jump = std::max(score.worst_jump, std::abs(*off - *previous));
        previous = off;
    }
    return score;
}

struct Case {
    const char* voice;
    bool natural;
    Correction correction;
};

// Tolerances: 95% of the frames within 10 cents leaves room for the onsets'
// scoops, which a hard correction keeps; no jump beyond 100 cents between
// neighbouring frames; 0.3 dB of level for the grains' overlap. The hard
// correction counts the notes it flattens (see sung_voice::flattened).
TEST(SungVoice, OutputPitchAndLevelFollowTheCorrectionOnTrackedFrames) {
    std::vector<Case> cases;
    for (const char* voice : {"high", "low"}) {
        for (const bool natural : {true, false}) {
            for (const Correction& correction : sung_voice::kCorrections) cases.push_back({voice, natural, correction});
        }
    }
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.voice) + ", " + (c.natural ? "natural" : "classic") + ", " + c.correction.name;
        SCOPED_TRACE(name);
        const SungVoice& v = voice_named(c.voice);
        const auto method = c.natural ? td_psola_method() : period_splice_method();
        const PitchScore score = score_render(v, *method, c.correction);
        ASSERT_GT(score.frames, 100u);
        EXPECT_GE(static_cast<double>(score.on_target), 0.95 * static_cast<double>(score.frames))
            << score.on_target << " of " << score.frames << " frames; misses:" << score.misses;
        EXPECT_LE(score.worst_jump, 100.0);
        EXPECT_LE(std::abs(score.level_change_db), 0.3);
        std::printf("%s: %zu of %zu frames within 10 cents (%.1f%%), level %+.2f dB\n", name.c_str(),
                    score.on_target, score.frames, 100.0 * score.on_target / score.frames, score.level_change_db);
    }
}

// The voiced level stays the source's across the range of shifts, beyond
// td-psola's ratio limits too (held at 0.6 and 1.85): overlapped grains that
// do not line up, and harmonics moved under the formants, must not make the
// voice quieter. Tolerance 0.3 dB, as for the corrections above.
TEST(SungVoice, VoicedLevelHoldsFromAnOctaveDownToAnOctaveUp) {
    for (const char* voice : {"high", "low"}) {
        const SungVoice& v = voice_named(voice);
        for (const auto& method : {td_psola_method(), period_splice_method()}) {
            for (const double shift : {-1200.0, -700.0, 700.0, 1200.0}) {
                SCOPED_TRACE(std::string(voice) + ", " + std::string(method->describe().name) + ", " +
                             std::to_string(shift));
                const auto target = sung_voice::corrected_target(v, {"shift", shift});
                ASSERT_TRUE(target.has_value());
                const auto out = method->render_with_method(v.prepared, *target, std::nullopt, 0, kToken);
                ASSERT_TRUE(out.has_value()) << out.error().message();
                EXPECT_LE(std::abs(sung_voice::voiced_level_change_db(v, out->pcm)), 0.3);
            }
        }
    }
}

// Counting alone reports what the render reports, for the whole take and for
// a selection that starts and ends inside tracked spans.
TEST(SungVoice, CountedFramesEqualTheRendersStatistics) {
    const SungVoice& f = high_fixture();
    const PitchCurve target = sung_voice::corrected_target(f, {"+200", 200.0}).value();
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
