/*
 * Pins down how cache keys and content digests are made. A key is the SHA-256 of a compact JSON
 * array that starts with a tag and goes on with the inputs; an optional sink receives the same
 * text, so a test can compare both text and digest. Other tests change one input at a time and
 * check whether the key follows. A content digest covers a JSON record alone, with no tag.
 * Changing a tag, a field or the way a number is written alters the keys, so values stored under
 * the old ones are no longer found.
 */
#include "engine/cache/artifact_key.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/project_ids.hpp"

namespace engine {
namespace {

// Two lowercase digits per byte, high half first: 171 splits into 10 and 11 and gives "ab".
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
    // No two bytes are equal, so a dropped, repeated or reordered byte shows in the text.
    for (std::size_t i = 0; i < key.bytes.size(); ++i) key.bytes[i] = static_cast<std::uint8_t>(i);
    return key;
}

// Must spell out the same bytes as counting_key(), since the expected texts are put together from
// it.
constexpr const char* kCountingDigest =
    "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31]";

// F of the examples.
AudioAsset example_asset(std::uint32_t rate, std::uint8_t channels, std::uint64_t frames) {
    AudioAsset asset;
    // The id is made anew on each call. The expected texts contain neither the id nor the path, so
    // they stay the same from run to run.
    asset.id = new_asset_id();
    asset.path = "/takes/lead.wav";
    asset.fingerprint.encoded_bytes = 1024;
    // 32 pairs make the 64 hex digits of a SHA-256. The digest is made up and belongs to no file
    // the tests read.
    for (int i = 0; i < 32; ++i) asset.fingerprint.sha256 += "ab";
    asset.sample_rate = rate;
    asset.channels = channels;
    asset.source_frames = frames;
    return asset;
}

// The fingerprint of example_asset() as a key writes it, so the two must change together. Its
// sha256 is a string of hex digits, whereas the digests passed as bytes are written as arrays of
// numbers.
constexpr const char* kExampleFingerprint =
    R"({"encodedBytes":1024,"sha256":"abababababababababababababababababababababababababababababababab"})";

// Texts and their digests as `sha256sum` gives them.
TEST(ArtifactKey, WritesTheKeyTextAndDigestsExactlyThoseBytes) {
    // Each case gives the exact text and a digest worked out outside the code under test, so the
    // writer and the hash are checked separately. When a key is changed on purpose, both must be
    // renewed. The form of a number counts as well: 75.0 keeps its decimal, while 48000 has none.
    const struct Case {
        const char* name;
        // The sink may be null, in which case only the key is made.
        std::function<std::expected<ArtifactKey, EngineFault>(json::Sink*)> digest;
        std::string text;
        const char* sha256;
    } cases[] = {
        {"notes",
         [](json::Sink* echo) { return digest_notes_key(counting_key(), pitch::kImportedTakeSegmentation, echo); },
         std::string(R"(["project/notes-v3",)") + kCountingDigest +
             R"(,{"min_note_frames":3,"change_cents":75.0,"reattack_db":7.0,"min_fragment_frames":8,)"
             R"("onset_back_frames":2,"onset_ahead_frames":6,"transition_frames":12,"min_run_confidence":0.75,)"
             R"("cut_onset_frames":2,"bridge_gap_frames":2,"release_cents":45.0}])",
         "6b78846c0bda4d37864e5c8df1268dbeb4a5b61db1bf6f733fab33431550ba60"},
        {"decode", [](json::Sink* echo) { return digest_decode_key(example_asset(48000, 2, 1323000), echo); },
         std::string(R"(["melvane/decode-v1",)") + kExampleFingerprint + ",48000,2,1323000]",
         "07ff1ce00dc7671731ff3682e36e29b6dec72b88dbd754ed774135e82f4fc90e"},
        {"pitch",
         [](json::Sink* echo) {
             // The asset has 1 channel and 1000 frames, but neither number is in the text: a pitch
             // key takes the fingerprint, the rate, the detector and the thresholds.
             return digest_pitch_key(example_asset(44100, 1, 1000), pitch::PitchDetectorKind::Yin,
                                     pitch::DetectionThresholds{}, echo);
         },
         std::string(R"(["project/pitch-v1",)") + kExampleFingerprint +
             R"(,44100,"yin",{"min_hz":46.875,"max_hz":2093.75,"confidence_threshold":0.5,"min_level_dbfs":-65.0,)"
             R"("repair_isolated_errors":true}])",
         "287d36f2130a4f6084cfd7963503c15fbffda3fed90d36958807a212632cb0c1"},
        {"prepared",
         [](json::Sink* echo) {
             // An absent range is written as null rather than left out, so the array has the same
             // length with and without one.
             return digest_prepared_key(example_asset(44100, 1, 1000).fingerprint, counting_key().bytes, std::nullopt,
                                        echo);
         },
         std::string(R"(["melvane/prepared-v2",)") + kExampleFingerprint + "," + kCountingDigest + ",null]",
         "782883405e7a237e2f4d7b0d6efe15a843b27c8d3dcf6460ab1a537af33c484a"},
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
        // A mismatch in the text shows which field is wrong. A right text with a wrong digest
        // means that the hash covered other bytes than the echo received.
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
    // The cases below take small steps from this key's inputs: 3 to 4 frames, 75 to 75.5 cents, 7
    // to 7.25 dB. If the text kept only the whole part of a number, the last two would give the
    // reference key again and fail.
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
    // The flag and the input key each count on their own: one check changes only the flag, the
    // other only the key.
    EXPECT_NE(*digest_voice_attacks_key(counting_key(), true), *digest_voice_attacks_key(counting_key(), false));
    EXPECT_NE(*digest_voice_attacks_key(counting_key(), true), *digest_voice_attacks_key(other_pitch, true));
}

TEST(ArtifactKey, ADigestIsThirtyTwoSeparateNumbers) {
    json::Sha256Digest digest{};
    // 255 shows that a byte is written as a number and not as a character, and the zeros that
    // follow show that none is trimmed.
    digest[0] = 7;
    digest[1] = 255;
    const auto text = json::write_string(json::Style::Compact, [&](json::Writer& w) { write_digest(w, digest); });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[7,255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    // One call writes both values as a single array, engine first.
    const auto pair = json::write_string(json::Style::Compact, [](json::Writer& w) {
        write_engine_quality(w, codec::RenderEngine::Natural, codec::RenderQuality::Preview);
    });
    ASSERT_TRUE(pair);
    EXPECT_EQ(*pair, R"(["natural","preview"])");
}

// Fields not set here appear in the expected text with their defaults: analysis rate 16000, hop
// 256 and both positions 0. The values that are set, such as 0.75 and 220, have exact binary
// forms, so float and double print as the same short decimals.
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

    // JSON has no number for either value and both become null, so these two digests agree with
    // each other but not with the digest for -20.5.
    const auto nan = digest_pitch_track(one_frame_track(std::numeric_limits<float>::quiet_NaN()));
    const auto inf = digest_pitch_track(one_frame_track(-std::numeric_limits<float>::infinity()));
    ASSERT_TRUE(nan && inf);
    EXPECT_EQ(*nan, *inf);
    EXPECT_NE(*nan, *digest);

    pitch::NoteSequence notes;
    notes.rate = 44100;
    notes.source_frames = 256;
    // echo still writes to this string, so the first record has to go before the second is
    // compared.
    text.clear();
    const auto serialized = digest_serialized_notes(notes, &echo);
    ASSERT_TRUE(serialized);
    // A sequence without notes still writes its empty array, and next_id starts at 1.
    EXPECT_EQ(text, R"({"rate":44100,"source_frames":256,"notes":[],"next_id":1})");
}

// The inputs of the keys that take project records, each test editing one.
struct KeyInputs {
    // Must stay ahead of clip and voice, which are initialised from it: members are initialised in
    // the order they are declared.
    AudioAsset asset = example_asset(48000, 2, 96000);
    Clip clip = create_clip(asset, "lead", 0);
    pitch::CorrectionLayers layers;
    // voice_request() and voice_input() read through this optional without a check, so only a case
    // on another key, such as lead(), may reset it.
    std::optional<ContentDigests> analysis = ContentDigests{counting_key().bytes, {}};
    fx::FormantSettings formant;
    codec::RenderSettings render = codec::new_render_settings(48000);
    TuningSettings tuning;
    LeadNoteSource notes = LeadNoteSource::Corrected;
    pcm::FrameRange range{0, 4800};
    pitch::VoiceSpec voice{3, asset.id.uuid, {pitch::VoiceMode::Fixed{7}}, {}};
    pitch::VoicePlan plan;
    // Read by voice_request() alone. lead() gets its concert pitch from tuning, so a case must
    // edit the one that its key reads.
    double concert_pitch_hz = 440.0;
    pitch::PitchDetectorKind detector = pitch::PitchDetectorKind::Yin;

    ArtifactKey decode() const { return *digest_decode_key(asset); }
    ArtifactKey pitch_key() const { return *digest_pitch_key(asset, detector, pitch::DetectionThresholds{}); }
    // Built on pitch_key(), as spectrum() is, so a change of detector reaches both keys although
    // neither takes the detector itself.
    ArtifactKey notes_key() const { return *digest_notes_key(pitch_key(), pitch::kImportedTakeSegmentation); }
    ArtifactKey spectrum() const { return *digest_spectrum_key(pitch_key()); }
    ArtifactKey lead() const {
        // The analysis is passed on as an optional, so having none attached is an input of its own
        // and gives a different key.
        return *digest_lead_key({asset.fingerprint, clip, layers, analysis, formant, render, tuning, notes, range});
    }
    ArtifactKey voice_request() const {
        // Takes the whole voice, yet its offset and mix do not count, as two cases below check.
        return *digest_voice_request_key(asset.fingerprint, clip.id, *analysis, voice, render.engine, render.quality,
                                         concert_pitch_hz);
    }
    ArtifactKey voice_input() const {
        // Takes neither the clip nor the range. voice_key() adds the time map, the warp setting,
        // the sample rate and the range on top, so one voice input can serve several ranges.
        return *digest_voice_input_key(asset.fingerprint, analysis->pitch, render.engine, render.quality, plan);
    }
    ArtifactKey voice_key() const {
        // Contains the voice input key, so an edit to the plan changes this key as well.
        return *digest_voice_key(voice_input(), clip.time_map, clip.voice_warp_transients, render.sample_rate, range);
    }
};

TEST(ArtifactKey, ProjectKeysFollowExactlyTheirInputs) {
    using Edit = std::function<void(KeyInputs&)>;
    using Key = std::function<ArtifactKey(const KeyInputs&)>;
    // std::function wraps a pointer to a const member function and calls it on the KeyInputs it is
    // given.
    const Key decode = &KeyInputs::decode;
    const Key pitch_key = &KeyInputs::pitch_key;
    const Key notes = &KeyInputs::notes_key;
    const Key spectrum = &KeyInputs::spectrum;
    const Key lead = &KeyInputs::lead;
    const Key request = &KeyInputs::voice_request;
    const Key input = &KeyInputs::voice_input;
    const Key voice = &KeyInputs::voice_key;
    // A case names a key, one edit, and whether the key should survive it. Those with same set
    // guard against needless misses; the others guard against finding a value made from different
    // inputs.
    const struct Case {
        const char* name;
        Key key;
        Edit edit;
        bool same;
    } cases[] = {
        {"decode: another asset id and path of the same file", decode,
         [](KeyInputs& in) {
             // Where the file lies does not count. The fingerprint stands for its contents, so a
             // copy elsewhere shares the key.
             in.asset.id = new_asset_id();
             in.asset.path = "/elsewhere/copy.wav";
         },
         true},
        {"decode: the file's bytes", decode, [](KeyInputs& in) { in.asset.fingerprint.sha256[0] = 'c'; }, false},
        {"decode: the file's size", decode, [](KeyInputs& in) { in.asset.fingerprint.encoded_bytes += 1; }, false},
        {"decode: the rate", decode, [](KeyInputs& in) { in.asset.sample_rate = 44100; }, false},
        {"decode: the channels", decode, [](KeyInputs& in) { in.asset.channels = 1; }, false},
        {"decode: the frames", decode, [](KeyInputs& in) { in.asset.source_frames += 1; }, false},
        {"pitch: the detector", pitch_key, [](KeyInputs& in) { in.detector = pitch::PitchDetectorKind::SwiftF0; },
         false},
        {"notes: the detector", notes, [](KeyInputs& in) { in.detector = pitch::PitchDetectorKind::SwiftF0; }, false},
        {"spectrum: the detector", spectrum, [](KeyInputs& in) { in.detector = pitch::PitchDetectorKind::SwiftF0; },
         false},
        {"lead: nothing changed", lead, [](KeyInputs&) {}, true},
        {"lead: the clip's warp transients", lead,
         [](KeyInputs& in) { in.clip.warp_transients = WarpTransients::Corrected; }, false},
        {"lead: own notes", lead,
         [](KeyInputs& in) {
             // The sequence holds no notes, yet setting it on the clip changes the key.
             in.clip.notes = pitch::NoteSequence{48000, 96000, {}, 1};
         },
         false},
        {"lead: a note formant", lead,
         [](KeyInputs& in) {
             // The entry carries default formant settings; adding it is enough to change the key.
             in.clip.note_formants.push_back({pitch::NoteId{1}, fx::FormantSettings{}});
         },
         false},
        {"lead: the track's patch", lead, [](KeyInputs& in) { in.layers.track.shift_semitones = 2.0f; }, false},
        {"lead: no analysis attached", lead, [](KeyInputs& in) { in.analysis.reset(); }, false},
        {"lead: the project's formant", lead, [](KeyInputs& in) { in.formant.preserve = 0.5f; }, false},
        {"lead: preview quality", lead, [](KeyInputs& in) { in.render.quality = codec::RenderQuality::Preview; },
         false},
        {"lead: the concert pitch", lead, [](KeyInputs& in) { in.tuning.concert_pitch_hz = 442.0; }, false},
        {"lead: the original notes", lead, [](KeyInputs& in) { in.notes = LeadNoteSource::Original; }, false},
        {"lead: the range", lead, [](KeyInputs& in) { in.range.end += 1; }, false},
        {"voice request: the offset", request, [](KeyInputs& in) { in.voice.settings.offset_frames = -4800; }, true},
        {"voice request: the mix", request,
         [](KeyInputs& in) {
             // Offset and mix leave the key alone, unlike the seed and the mode, so a voice can be
             // moved or rebalanced under the same request key.
             in.voice.settings.mix = {0.5f, -1.0f, true, true};
         },
         true},
        {"voice request: the seed", request, [](KeyInputs& in) { in.voice.settings.seed = 9; }, false},
        {"voice request: the mode", request, [](KeyInputs& in) { in.voice.mode = {pitch::VoiceMode::Fixed{-5}}; },
         false},
        {"voice request: the notes digest", request, [](KeyInputs& in) { in.analysis->notes[0] = 1; }, false},
        {"voice input: the formant shift", input, [](KeyInputs& in) { in.plan.formant_semitones = 1.0f; }, false},
        {"voice input: guide spans", input,
         [](KeyInputs& in) {
             // A single short span is enough; the plan in base is left at its defaults.
             in.plan.guide_spans = std::vector<pcm::FrameRange>{{0, 10}};
         },
         false},
        {"voice: the voice input", voice, [](KeyInputs& in) { in.plan.formant_semitones = 1.0f; }, false},
        {"voice: the voice warp transients", voice,
         [](KeyInputs& in) { in.clip.voice_warp_transients = WarpTransients::Corrected; }, false},
        {"voice: the span", voice, [](KeyInputs& in) { in.range.start = 1; }, false},
    };
    const KeyInputs base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps edits from adding up, and it keeps the asset and clip
        // ids of base. A second KeyInputs built from scratch would get ids of its own, and keys
        // that take them could differ without any edit.
        KeyInputs edited = base;
        c.edit(edited);
        // Fails both when a key ignores an input it needs and when it follows one it should not.
        EXPECT_EQ(c.key(edited) == c.key(base), c.same);
    }
    // Non-finite floats are written null, so NaN and infinity give one key.
    KeyInputs nan = base;
    nan.concert_pitch_hz = std::numeric_limits<double>::quiet_NaN();
    KeyInputs infinite = base;
    infinite.concert_pitch_hz = std::numeric_limits<double>::infinity();
    EXPECT_EQ(nan.voice_request(), infinite.voice_request());
}

TEST(ArtifactKey, EveryTagKeysItsOwnCache) {
    const KeyInputs in;
    const ContentDigest d = counting_key().bytes;
    // Several entries share their inputs on purpose: the note region and prepared keys both take
    // the same fingerprint, the same digest and the range {0, 10}. The last check below reads the
    // lead attacks key by its index, 7, so new entries belong after it.
    const std::vector<ArtifactKey> keys = {
        in.decode(),
        in.pitch_key(),
        in.spectrum(),
        in.notes_key(),
        *digest_note_region_key(in.asset.fingerprint, d, {0, 10}, pitch::kImportedTakeSegmentation),
        *digest_prepared_key(in.asset.fingerprint, d, pcm::FrameRange{0, 10}),
        *digest_attacks_key(in.asset.fingerprint, 48000, 96000),
        *digest_lead_attacks_key(in.clip.id, in.asset.fingerprint, d, codec::RenderEngine::Natural,
                                 codec::RenderQuality::Final),
        in.lead(),
        in.voice_request(),
        in.voice_input(),
        *digest_voice_origin_key(in.asset.fingerprint, d, codec::RenderEngine::Natural, codec::RenderQuality::Final,
                                 in.clip.id, 3),
        in.voice_key(),
        *digest_voice_attacks_key(in.voice_input(), false),
    };
    // j starts past i, so no key meets itself and each pair is compared once: 14 keys make 14 * 13
    // / 2 = 91 pairs.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << i << " and " << j;
    }
    // The asset has 96000 frames, so the second range covers all of it, but an absent range and a
    // full one still give different keys.
    EXPECT_NE(*digest_prepared_key(in.asset.fingerprint, d, std::nullopt),
              *digest_prepared_key(in.asset.fingerprint, d, pcm::FrameRange{0, 96000}));
    // Made without a digest, this key must differ from the one in the list, whose other inputs are
    // the same.
    EXPECT_NE(*digest_lead_attacks_key(in.clip.id, in.asset.fingerprint, std::nullopt, codec::RenderEngine::Natural,
                                       codec::RenderQuality::Final),
              keys[7]);
}

}  // namespace
}  // namespace engine
