#include "engine/cache/artifact_key.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace engine {
namespace {

std::string hex(const json::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// D of the examples: the bytes 0, 1, ..., 31.
ArtifactKey counting_key() {
    ArtifactKey key;
    for (std::size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<std::uint8_t>(i);
    return key;
}

constexpr const char* kCountingDigest = "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31]";

// Texts and their digests as `sha256sum` gives them.
TEST(ArtifactKey, WritesTheKeyTextAndDigestsExactlyThoseBytes) {
    const struct Case {
        const char* name;
        std::function<std::expected<ArtifactKey, EngineFault>(json::Sink*)> digest;
        std::string text;
        const char* sha256;
    } cases[] = {
        {"notes",
         [](json::Sink* echo) { return digest_notes_key(counting_key(), pitch::kImportedTakeSegmentation, echo); },
         std::string(R"(["project/notes-v3",)") + kCountingDigest +
             R"(,{"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0}])",
         "a65094a3ca85900ad7ed8481b01b087a22f11bd3ffcb69fa6537c48208655ec8"},
        {"spectrum", [](json::Sink* echo) { return digest_spectrum_key(counting_key(), echo); },
         std::string(R"(["project/spectrum-v1",)") + kCountingDigest + "]",
         "19576ed90a62dcb5f693f3dd5765886f249c91349341d985e2673f62d5002e16"},
        {"voice attacks", [](json::Sink* echo) { return digest_voice_attacks_key(counting_key(), true, echo); },
         std::string(R"(["melvane/voice-attacks-v1",)") + kCountingDigest + ",true]",
         "8e79f8443d8cac37836017cc9124a34510b4de7baf9f2a6aaaecc6303187d109"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        json::StringSink echo(text);
        const auto key = c.digest(&echo);
        ASSERT_TRUE(key) << key.error().message();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(hex(key->bytes), c.sha256);
        // The echo only watches: the key is the same without it.
        const auto again = c.digest(nullptr);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *key);
    }
}

TEST(ArtifactKey, EqualInputsShareAKeyAndEveryInputChangesIt) {
    ArtifactKey other_pitch = counting_key();
    other_pitch.bytes[31] = 0;  // one byte
    const pitch::NoteSegmentation base = pitch::kImportedTakeSegmentation;
    const auto notes_key = [](const ArtifactKey& pitch_key, pitch::NoteSegmentation s) {
        return *digest_notes_key(pitch_key, s);
    };
    const ArtifactKey reference = notes_key(counting_key(), base);

    const struct Case {
        const char* name;
        ArtifactKey key;
        bool same;
    } cases[] = {
        {"equal inputs", notes_key(counting_key(), base), true},
        {"pitch key", notes_key(other_pitch, base), false},
        {"minimum note frames", notes_key(counting_key(), {4, base.change_cents, base.reattack_db}), false},
        {"change cents", notes_key(counting_key(), {base.min_note_frames, 75.5f, base.reattack_db}), false},
        {"reattack", notes_key(counting_key(), {base.min_note_frames, base.change_cents, 7.25f}), false},
        {"tag: the spectrum key of the same pitch key", *digest_spectrum_key(counting_key()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key == reference, c.same);
    }
    EXPECT_NE(*digest_voice_attacks_key(counting_key(), true), *digest_voice_attacks_key(counting_key(), false));
    EXPECT_NE(*digest_voice_attacks_key(counting_key(), true), *digest_voice_attacks_key(other_pitch, true));
}

TEST(ArtifactKey, ADigestIsThirtyTwoSeparateNumbers) {
    json::Sha256Digest digest{};
    digest[0] = 7;
    digest[1] = 255;
    const auto text = json::write_string(json::Style::Compact, [&](json::Writer& w) { write_digest(w, digest); });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[7,255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    const auto pair = json::write_string(json::Style::Compact, [](json::Writer& w) {
        write_engine_quality(w, codec::RenderEngine::Natural, codec::RenderQuality::Preview);
    });
    ASSERT_TRUE(pair);
    EXPECT_EQ(*pair, R"(["natural","preview"])");
}

pitch::PitchTrack one_frame_track(float level_dbfs) {
    pitch::PitchTrack track;
    track.detector = pitch::PitchDetectorKind::Yin;
    track.source_rate = 44100;
    track.source_frames = 256;
    pitch::PitchFrame frame;
    frame.raw_pitch_hz = 220.0;
    frame.raw_confidence = 0.75f;
    frame.confidence = 0.75f;
    frame.pitch = 220.0f;
    frame.level_dbfs = level_dbfs;
    track.frames.push_back(frame);
    return track;
}

TEST(ContentDigest, IsTheDigestOfTheRecordAloneAndNonFiniteFloatsShareNull) {
    std::string text;
    json::StringSink echo(text);
    const auto digest = digest_pitch_track(one_frame_track(-20.5f), &echo);
    ASSERT_TRUE(digest) << digest.error().message();
    EXPECT_EQ(text,
              R"({"detector":"yin","source_rate":44100,"analysis_rate":16000,"source_frames":256,"analysis_hop":256,)"
              R"("frames":[{"analysis_position":0,"source_position":0,"raw_pitch_hz":220.0,"raw_confidence":0.75,)"
              R"("confidence":0.75,"pitch":220.0,"level_dbfs":-20.5}]})");
    EXPECT_EQ(hex(*digest), "cc14d3718997e6c8fe607dda697fc98974b5eb798d5f9632f2a1ad89dddd0ede");

    const auto nan = digest_pitch_track(one_frame_track(std::numeric_limits<float>::quiet_NaN()));
    const auto inf = digest_pitch_track(one_frame_track(-std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(nan && inf);
    EXPECT_EQ(*nan, *inf);
    EXPECT_NE(*nan, *digest);

    pitch::NoteSequence notes;
    notes.rate = 44100;
    notes.source_frames = 256;
    text.clear();
    const auto serialized = digest_serialized_notes(notes, &echo);
    ASSERT_TRUE(serialized);
    EXPECT_EQ(text, R"({"rate":44100,"source_frames":256,"notes":[],"next_id":1})");
}

}  // namespace
}  // namespace engine
