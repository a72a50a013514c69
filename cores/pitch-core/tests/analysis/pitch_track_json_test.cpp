/*
 * Checks the JSON form of a pitch track in both directions. Writing is compared with literal text,
 * so key order and number format are part of the contract. Reading is tested from text and from a
 * parsed value tree, on a detected track that must survive the trip, on alternative layouts and on
 * malformed input with its exact message. A small hand-built track supplies both the expected text
 * and the frame that the alternative layouts must produce.
 */
#include "pitch/analysis/pitch_track_json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "analysis/analysis_fixtures.hpp"
#include "json/json.hpp"
#include "pitch/analysis/yin_detector.hpp"

namespace pitch {
namespace {

std::string compact(const PitchTrack& track) {
    return *json::write_string(json::Style::Compact, [&](json::Writer& w) { write_pitch_track(w, track); });
}

// One voiced and one unvoiced frame, so that optional pitches appear both present and absent. The
// analysis rate, the hop and the rest of the second frame keep their defaults, which the expected
// text therefore pins too.
PitchTrack two_frames() {
    PitchTrack track;
    track.detector = PitchDetectorKind::Yin;
    track.source_rate = 44100;
    track.source_frames = 1000;
    PitchFrame voiced;
    voiced.raw_pitch_hz = 220.12345678901235;
    voiced.raw_confidence = voiced.confidence = 0.9f;
    voiced.pitch = 220.5f;
    voiced.level_dbfs = -20.0f;
    PitchFrame unvoiced;
    unvoiced.analysis_position = 256;
    unvoiced.source_position = 706;
    track.frames = {voiced, unvoiced};
    return track;
}

// Floats are written with just the digits their own type needs: the f32 confidence reads 0.9,
// while the double pitch keeps 17 digits. Whole floats keep a `.0`, integers have none, and a
// missing pitch is written as null instead of being left out.
constexpr std::string_view kTwoFrames =
    R"({"detector":"yin","source_rate":44100,"analysis_rate":16000,"source_frames":1000,"analysis_hop":256,)"
    R"("frames":[{"analysis_position":0,"source_position":0,"raw_pitch_hz":220.12345678901235,)"
    R"("raw_confidence":0.9,"confidence":0.9,"pitch":220.5,"level_dbfs":-20.0},)"
    R"({"analysis_position":256,"source_position":706,"raw_pitch_hz":null,"raw_confidence":0.0,)"
    R"("confidence":0.0,"pitch":null,"level_dbfs":-140.0}]})";

TEST(PitchTrackJson, WritesKeysInOrder) {
    EXPECT_EQ(compact(two_frames()), kTwoFrames);
    PitchTrack neural = two_frames();
    neural.detector = PitchDetectorKind::SwiftF0;
    // JSON has no number for infinity, so the level is written as null. Such text can't be read
    // back, because the reader demands a number for the level.
    neural.frames[0].level_dbfs = std::numeric_limits<float>::infinity();
    const std::string text = compact(neural);
    EXPECT_TRUE(text.starts_with(R"({"detector":"swift-f0-v030",)"));
    EXPECT_NE(text.find(R"("pitch":220.5,"level_dbfs":null})"), std::string::npos);
}

// The expected text also fixes the default thresholds, so changing a default means changing this
// test.
TEST(PitchTrackJson, WritesThresholdsForKeys) {
    const auto text = json::write_string(json::Style::Compact,
                                         [](json::Writer& w) { write_detection_thresholds(w, DetectionThresholds{}); });
    EXPECT_EQ(*text,
              R"({"min_hz":46.875,"max_hz":2093.75,"confidence_threshold":0.5,"min_level_dbfs":-65.0,)"
              R"("repair_isolated_errors":true})");
}

TEST(PitchTrackJson, DetectedTrackRoundTrips) {
    const pcm::AudioBuffer take = testing::make_take(44100, 22050, true, testing::sine(330.0, 0.4));
    const auto track = YinDetector().detect(take, {}, concurrency::new_cancel_token(), {});
    ASSERT_TRUE(track);
    const std::string text = compact(*track);
    const auto back = parse_pitch_track(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->detector, track->detector);
    EXPECT_EQ(back->source_rate, track->source_rate);
    EXPECT_EQ(back->analysis_rate, track->analysis_rate);
    EXPECT_EQ(back->source_frames, track->source_frames);
    EXPECT_EQ(back->analysis_hop, track->analysis_hop);
    EXPECT_TRUE(pitch_frames_equal(back->frames, track->frames));
    // Writing the parsed track again must give the same text, which covers the fields and number
    // formatting together.
    EXPECT_EQ(compact(*back), text);

    // The second route goes through whitespace and a value tree instead of straight from text, and
    // must arrive at equal frames.
    const auto pretty = json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_pitch_track(w, *track); });
    const auto tree = json::parse_value_tree(*pretty);
    ASSERT_TRUE(tree);
    const auto from_tree = read_pitch_track(tree->root());
    ASSERT_TRUE(from_tree);
    EXPECT_TRUE(pitch_frames_equal(from_tree->frames, track->frames));
}

// Both texts describe the unvoiced frame of the hand-built track. The first also writes float
// fields as integers and the detector as an object with a null value. In the second, position
// alone gives meaning, so the order of values in an array must follow the order in which the keys
// are written.
TEST(PitchTrackJson, ReadsEveryForm) {
    constexpr std::string_view kForms[] = {
        // Keys in another order, unknown keys skipped, optional pitches left out.
        R"({"frames":[{"level_dbfs":-140,"confidence":0,"raw_confidence":0,"source_position":706,)"
        R"("analysis_position":256,"extra":[1,2]}],"analysis_hop":256,"source_frames":1000,)"
        R"("analysis_rate":16000,"source_rate":44100,"detector":{"yin":null},"note":"x"})",
        // Positional arrays for both records.
        R"(["yin",44100,16000,1000,256,[[256,706,null,0.0,0.0,null,-140.0]]])",
    };
    for (const std::string_view text : kForms) {
        SCOPED_TRACE(text);
        const auto track = parse_pitch_track(text);
        ASSERT_TRUE(track) << track.error().message();
        EXPECT_EQ(track->detector, PitchDetectorKind::Yin);
        EXPECT_EQ(track->source_rate, 44100u);
        EXPECT_EQ(track->source_frames, 1000u);
        // The track is kept in a local because the span on the next line points into its frames.
        // The subspan skips the voiced frame.
        const PitchTrack expected = two_frames();
        EXPECT_TRUE(pitch_frames_equal(track->frames, std::span(expected.frames).subspan(1)));
    }
}

TEST(PitchTrackJson, ReadErrors) {
    // The object is left open on purpose: each case appends the remaining keys and the closing
    // brace, so it differs only in the part under test.
    const std::string frame = R"({"analysis_position":0,"source_position":0,"raw_confidence":0.5,"confidence":0.5,)";
    // Doubled braces are literal ones for fmt. An empty `frames` gives a valid empty array, which
    // leaves the detector name as the only fault in the first two cases.
    const auto track_with = [](std::string frames, std::string_view detector = "\"yin\"") {
        return fmt::format(R"({{"detector":{},"source_rate":44100,"analysis_rate":16000,"source_frames":10,)"
                           R"("analysis_hop":256,"frames":[{}]}})",
                           detector, frames);
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"detector Yin", track_with("", "\"Yin\""), "unknown variant `Yin`, expected one of `swift-f0-v030`, `yin`"},
        {"detector swift-f0", track_with("", "\"swift-f0\""),
         "unknown variant `swift-f0`, expected one of `swift-f0-v030`, `yin`"},
        {"frame without level", track_with(frame + R"("pitch":220})"), "missing field `level_dbfs`"},
        {"track without frames", R"({"detector":"yin","source_rate":1,"analysis_rate":1,"source_frames":1,)"
                                 R"("analysis_hop":256})",
         "missing field `frames`"},
        {"track as a string", R"("track")", "invalid type: string \"track\", expected struct PitchTrack"},
        {"frame as a number", track_with("5"), "invalid type: integer `5`, expected struct PitchFrame"},
        {"short track array", R"(["yin",44100,16000,1000,256])",
         "invalid length 5, expected struct PitchTrack with 6 elements"},
        {"short frame array", track_with("[0,0,null,0.5,0.5,null]"),
         "invalid length 6, expected struct PitchFrame with 7 elements"},
        {"zero pitch", track_with(frame + R"("pitch":0.0,"level_dbfs":-20})"), "pitch must be finite and positive"},
        {"pitch infinite as f32", track_with(frame + R"("pitch":1e39,"level_dbfs":-20})"),
         "pitch must be finite and positive"},
        {"level written as null", track_with(frame + R"("level_dbfs":null})"),
         "invalid type: null, expected f32"},
        {"repeated key in the text", R"({"detector":"yin","source_rate":1,"source_rate":2})",
         "duplicate field `source_rate`"},
        {"negative rate", R"({"detector":"yin","source_rate":-1})", "invalid value: integer `-1`, expected u32"},
        {"position with a fraction", track_with(R"({"analysis_position":1.0})"),
         "invalid type: floating point `1.0`, expected u64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = parse_pitch_track(c.text);
        ASSERT_FALSE(track);
        EXPECT_EQ(track.error().message(), c.message);
    }
}

}  // namespace
}  // namespace pitch
