// The committed take analysed as the application analyses it: every score
// note is found near its pitch and onset, the key is C major, and the notes
// sung with vibrato show it at the rate they were sung with.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "build_paths.hpp"
#include "demo_take_fixtures.hpp"
#include "engine/analysis/neural_detector.hpp"
#include "engine/service/engine_config.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "tonality/key_inference.hpp"

namespace demo_take {
namespace {

// 1200 cents make an octave, and the sign is positive when hz lies above the reference: 466.16 Hz
// against 440 Hz gives about 100, one semitone.
double cents_between(double hz, double reference_hz) { return 1200.0 * std::log2(hz / reference_hz); }

double midi_hz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

// Builds the failure text, one line per note, with the centre as a fractional MIDI number so that
// it can be held against the score: 440 Hz prints as 69.
std::string describe(const pitch::NoteSequence& notes) {
    std::string text;
    for (const pitch::Note& n : notes.notes) {
        text += std::to_string(n.range.start) + ".." + std::to_string(n.range.end) + " " +
                std::to_string(12.0 * std::log2(n.center / 440.0) + 69.0) +
                (n.expression.vibrato ? " vibrato " + std::to_string(n.expression.vibrato->rate_hz) : "") + "\n";
    }
    return text;
}

// The score note's detected counterpart: the detected note overlapping it
// most.
const pitch::Note* counterpart(const pitch::NoteSequence& detected, const ScoreNote& note) {
    const pitch::Note* best = nullptr;
    std::uint64_t best_overlap = 0;
    for (const pitch::Note& n : detected.notes) {
        const std::uint64_t lo = std::max(n.range.start, note.start_frame);
        const std::uint64_t hi = std::min(n.range.end, note.end_frame);
        // The order of the two tests matters: the frames are unsigned, so for notes that don't
        // overlap hi - lo would wrap to a huge value and win. The strict comparison keeps the
        // earlier note on a tie.
        if (hi > lo && hi - lo > best_overlap) {
            best_overlap = hi - lo;
            best = &n;
        }
    }
    // Null when no detected note overlaps; otherwise a pointer into `detected`, valid only while
    // that sequence lives unchanged.
    return best;
}

// Runs the whole chain from detector through segmentation to key. A failed ASSERT returns from
// this function only, not from the calling test, so the tests call it as their last step.
void expect_take_analyses_as_sung(const pitch::PitchDetector& detector) {
    const pcm::AudioBuffer& audio = committed_take();
    const DemoTake& sung = fresh_take();
    const concurrency::CancelToken token = concurrency::new_cancel_token();
    // The application's thresholds and note settings.
    const pitch::DetectionThresholds thresholds{46.875f, 2093.75f, 0.5f, -65.0f, true};
    const auto track = detector.detect(audio, thresholds, token, {});
    ASSERT_TRUE(track.has_value()) << track.error().message();
    const auto notes =
        pitch::analyze_notes_in_selection(*track, &audio, std::nullopt, pitch::kImportedTakeSegmentation, token);
    ASSERT_TRUE(notes.has_value()) << notes.error().message();
    SCOPED_TRACE("detected:\n" + describe(*notes));

    for (const ScoreNote& note : sung.notes) {
        SCOPED_TRACE("score note at " + std::to_string(note.start_frame) + ", MIDI " + std::to_string(note.midi_note));
        const pitch::Note* found = counterpart(*notes, note);
        ASSERT_NE(found, nullptr);
        EXPECT_LE(std::abs(cents_between(found->center, midi_hz(note.midi_note))), 35.0);
        // Both frames become doubles before the subtraction, since a detected start ahead of the
        // score's would wrap in unsigned arithmetic.
        const double start_error_ms =
            1000.0 * std::abs(static_cast<double>(found->range.start) - static_cast<double>(note.start_frame)) /
            kDemoTakeRate;
        EXPECT_LE(start_error_ms, note.glide_in ? 100.0 : 60.0);
        // Vibrato is checked only where the score has it; a note sung at 5.5 Hz passes from 5.0 to
        // 6.0.
        if (note.vibrato()) {
            ASSERT_TRUE(found->expression.vibrato.has_value());
            EXPECT_NEAR(found->expression.vibrato->rate_hz, note.vibrato_rate_hz, 0.5);
        }
    }

    const auto key = tonality::infer_key_from_notes(notes->notes, 440.0);
    // Two levels can be empty: the inference as a whole, and the key inside its result. The second
    // failure prints the confidence.
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->key.has_value()) << "confidence " << key->confidence;
    EXPECT_EQ(key->key->tonic, 0);
    EXPECT_EQ(key->key->mode, tonality::KeyMode::Major);
    EXPECT_GE(key->confidence, 0.08f);
}

TEST(DemoTakeAnalysis, YinFindsEveryNoteTheKeyAndTheVibrato) { expect_take_analyses_as_sung(pitch::YinDetector{}); }

TEST(DemoTakeAnalysis, NeuralDetectorFindsEveryNoteTheKeyAndTheVibrato) {
    if (!pitch::swiftf0_model_carried()) GTEST_SKIP() << "this build carries no pitch model";
    engine::EngineConfig config = engine::default_engine_config();
    config.onnx_runtime_path = build_paths::kTestRuntime;
    const auto detector = engine::open_swift_f0_detector(config);
    if (!detector) GTEST_SKIP() << detector.error().message();
    // The first star takes the value out of the result, the second follows the pointer it holds.
    expect_take_analyses_as_sung(**detector);
}

}  // namespace
}  // namespace demo_take
