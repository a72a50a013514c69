// Reading project documents and analysis entries: what reads, what it writes
// back, and what fails with which error.

#include "engine/model/project_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace engine {
namespace {

constexpr std::string_view kAsset = "a1b2c3d4-0000-4000-8000-00000000000a";
constexpr std::string_view kSha = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
// The accepted keys as the expected unknown-key error lists them for a track; kClipKeys does the
// same for a clip.
const std::vector<std::string> kTrackKeys = {"id",   "name",  "gainDb",     "pan",        "mute",
                                             "solo", "clips", "correction", "vocalPlugin"};
const std::vector<std::string> kClipKeys = {"id",
                                            "asset",
                                            "name",
                                            "position",
                                            "timeMap",
                                            "warpTransients",
                                            "voiceWarpTransients",
                                            "notes",
                                            "noteEdits",
                                            "selections",
                                            "noteFormants",
                                            "targetRegions",
                                            "voices",
                                            "reference",
                                            "referenceAlignment"};

// A project with one asset, one track and one clip holding only their
// required keys; each splice is added at the end of its object. The value
// tree keeps the last of a repeated key, so a splice also replaces a key.
struct Splice {
    // Raw JSON members, each starting with a comma because the text goes directly in front of a
    // closing brace. An empty string leaves its object as it is.
    std::string project;
    std::string track;
    std::string clip;
};
Splice on_project(std::string members) { return {std::move(members), {}, {}}; }
Splice on_track(std::string members) { return {{}, std::move(members), {}}; }
Splice on_clip(std::string members) { return {{}, {}, std::move(members)}; }

// The clip's splice lands before the brace that closes the clip, the track's after its clips
// array, and the project's after the export settings. The base time map ends at (100, 100),
// matching the asset's 100 source frames.
std::string document(const Splice& s) {
    const std::string asset = std::string(kAsset);
    // The raw literals stop just after an opening quote and resume with the closing one, so the
    // inserted id and digest become JSON strings.
    return R"({"id":"0f8e2d3c-4b5a-4697-8877-665544332211","name":"P","assets":[{"id":")" + asset +
           R"(","path":"/takes/a.wav","fingerprint":{"encodedBytes":10,"sha256":")" + std::string(kSha) +
           R"("},"sampleRate":48000,"channels":1,"sourceFrames":100}],"tracks":[{"id":"7a7a7a7a-0000-4000-8000-000000000001","name":"T","gainDb":0,"pan":0,"mute":false,"solo":false,"clips":[{"id":"c0c0c0c0-0000-4000-8000-000000000001","asset":")" +
           asset + R"(","name":"C","position":0,"timeMap":[{"source":0,"render":0},{"source":100,"render":100}])" +
           s.clip + "}]" + s.track + R"(}],"render":{"sampleRate":48000,"quality":"final","engine":"natural"},)" +
           R"("export":{"sampleRate":48000,"format":{"format":"audio","encoding":"wav-float"},"dither":"none"})" +
           s.project + "}";
}

// Errors from the JSON syntax and from the project reader come back through the same result, so a
// case sees one message whichever step refused the text.
std::expected<Project, json::Error> read_document(const std::string& text) {
    auto doc = json::parse_value_tree(text);
    if (!doc) return std::unexpected(doc.error());
    return read_project(doc->root());
}

// value() throws if the write fails, so this suits projects that are expected to write.
std::string compact(const Project& project) {
    return json::write_string(json::Style::Compact, [&](json::Writer& w) { write_project(w, project); }).value();
}

json::Error unknown_field(std::string key, std::vector<std::string> keys) {
    return {json::Error::UnknownField{std::move(key), std::move(keys)}};
}
json::Error custom(std::string text) { return {json::Error::Custom{std::move(text)}}; }

// Going from (100, 100) to (100, 150) is accepted, because one coordinate advances and the other
// stays. A repeated (0, 0) advances in neither, and (100, 100) to (150, 50) goes back in render,
// so both fail with this text. An empty map and one starting at (0, 1) get it too.
const json::Error kBadTimeMap =
    custom("a time map must start at (0, 0) and increase in at least one coordinate per segment");

// Absent, null and empty are different inputs here. A null noteEdits is an error and an empty list
// reads but is not written back, while a null reference, notes or plug-in slot reads as absent.
// Numbers are strict about their form: a position of 1.0 is refused although its value is whole.
// The digest of a fingerprint is not checked on reading, as the MIDI case with the digest x shows.
TEST(ProjectJson, DocumentsReadAndWriteBack) {
    // Puts the kind after the asset, so the reader cannot rely on meeting the kind first. The
    // writer puts it first again.
    const std::string vocal_source = R"({"asset":")" + std::string(kAsset) + R"(","kind":"vocal"})";
    // A stored clip without the transient keys reads as corrected for both, whereas create_clip
    // starts a new clip with recording. Changing the reader's default would therefore change what
    // existing documents mean.
    const struct Case {
        const char* name;
        Splice splice;
        // The default initializers let a row stop early: a failing case gives just its splice and
        // error, and a reading one passes an empty error and then its fragments.
        std::optional<json::Error> error = {};   // none: the document reads
        // Fragments are searched as exact text, so they also fix the order of neighbouring keys
        // and the spelling of numbers, such as 440.0 for a whole frequency.
        std::vector<std::string> written = {};   // then its compact form holds these
        std::vector<std::string> left_out = {};  // and not these
    } cases[] = {
        {"only required keys",
         {},
         {},
         {R"("correction":{})", R"("warpTransients":"corrected","voiceWarpTransients":"corrected")",
          R"("tuning":{"concertPitch":440.0,"rules":null,"automatic":true})",
          R"("formant":{"shift_semitones":0.0,"preserve":1.0,"pitch_envelope_shift_semitones":0.0})"},
         {"vocalPlugin", "noteEdits", "selections", "notes", "reference"}},
        {"extra key in a track", on_track(R"(,"color":"red")"), unknown_field("color", kTrackKeys)},
        {"extra key in a clip", on_clip(R"(,"comment":"x")"), unknown_field("comment", kClipKeys)},
        {"null note edits", on_clip(R"(,"noteEdits":null)"),
         json::Error{json::Error::InvalidType{"null", "a sequence"}}},
        {"empty note edits", on_clip(R"(,"noteEdits":[])"), {}, {}, {"noteEdits"}},
        {"null plug-in slot", on_track(R"(,"vocalPlugin":null)"), {}, {}, {"vocalPlugin"}},
        {"slot with its required keys",
         on_track(R"(,"vocalPlugin":{"productId":"p","pluginName":"n"})"),
         {},
         {R"("vocalPlugin":{"productId":"p","pluginName":"n","bypassed":false,"presetIsUser":false})"}},
        {"slot with null optionals",
         on_track(R"(,"vocalPlugin":{"productId":"p","pluginUid":null,"pluginName":"n","stateB64":null})"),
         {},
         {R"("vocalPlugin":{"productId":"p","pluginName":"n","bypassed":false,"presetIsUser":false})"}},
        {"empty time map", on_clip(R"(,"timeMap":[])"), kBadTimeMap},
        {"repeated marker", on_clip(R"(,"timeMap":[{"source":0,"render":0},{"source":0,"render":0}])"), kBadTimeMap},
        {"backward marker",
         on_clip(R"(,"timeMap":[{"source":0,"render":0},{"source":100,"render":100},{"source":150,"render":50}])"),
         kBadTimeMap},
        {"time map not at the origin", on_clip(R"(,"timeMap":[{"source":0,"render":1}])"), kBadTimeMap},
        {"marker with an extra key", on_clip(R"(,"timeMap":[{"source":0,"render":0,"gain":1}])"),
         unknown_field("gain", {"source", "render"})},
        {"marker advancing in one coordinate",
         on_clip(R"(,"timeMap":[{"source":0,"render":0},{"source":100,"render":100},{"source":100,"render":150}])"),
         {},
         {R"("timeMap":[{"source":0,"render":0},{"source":100,"render":100},{"source":100,"render":150}])"}},
        {"single marker",
         on_clip(R"(,"timeMap":[{"source":0,"render":0}])"),
         {},
         {R"("timeMap":[{"source":0,"render":0}])"}},
        {"fractional position", on_clip(R"(,"position":1.0)"),
         json::Error{json::Error::InvalidType{"floating point `1.0`", "u64"}}},
        {"transients as a map",
         on_clip(R"(,"warpTransients":{"recording":null})"),
         {},
         {R"("warpTransients":"recording")"}},
        {"capitalised transients", on_clip(R"(,"voiceWarpTransients":"Recording")"),
         json::Error{json::Error::UnknownVariant{"Recording", {"corrected", "recording"}}}},
        {"empty tuning",
         on_project(R"(,"tuning":{})"),
         {},
         {R"("tuning":{"concertPitch":440.0,"rules":null,"automatic":true})"}},
        {"zero concert pitch", on_project(R"(,"tuning":{"concertPitch":0})"),
         custom("A4 needs a positive finite frequency")},
        {"vocal reference with the kind last",
         on_clip(R"(,"reference":{"source":)" + vocal_source + "}"),
         {},
         {R"("reference":{"source":{"kind":"vocal","asset":")" + std::string(kAsset) +
          R"("},"settings":{"mode":"pitch-only","octaves":"preserve-recording","pitch_strength":1.0,)"
          R"("timing_strength":1.0,"minimum_confidence":0.55,"band_notes":48,"max_cells":4000000},"manual":[]})"}},
        {"midi reference without a track",
         on_clip(R"(,"reference":{"source":{"kind":"midi","path":"/g.mid","fingerprint":[5,"x"]}})"),
         {},
         {R"("source":{"kind":"midi","path":"/g.mid","track":null,"fingerprint":{"encodedBytes":5,"sha256":"x"}})"}},
        {"vocal reference with a path",
         on_clip(R"(,"reference":{"source":{"kind":"vocal","asset":")" + std::string(kAsset) + R"(","path":"/a"}})"),
         unknown_field("path", {"kind", "asset"})},
        {"reference of an unknown kind", on_clip(R"(,"reference":{"source":{"kind":"video","asset":"x"}})"),
         json::Error{json::Error::UnknownVariant{"video", {"vocal", "midi"}}}},
        {"reference without a kind", on_clip(R"(,"reference":{"source":{"asset":"x"}})"),
         json::Error{json::Error::MissingField{"kind"}}},
        {"null reference",
         on_clip(R"(,"reference":null,"referenceAlignment":null,"notes":null)"),
         {},
         {},
         {"reference", "notes"}},
        {"zero sample rate of an asset",
         on_project(R"(,"assets":[{"id":")" + std::string(kAsset) +
                    R"(","path":"/a","fingerprint":[1,"x"],"sampleRate":0,"channels":1,"sourceFrames":1}])"),
         json::Error{json::Error::InvalidValue{"integer `0`", "a nonzero u32"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = read_document(document(c.splice));
        if (c.error) {
            ASSERT_FALSE(project);
            // Compares the messages, so a case passes when the wording agrees; the kind of error
            // is not compared separately.
            EXPECT_EQ(project.error().message(), c.error->message());
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after it do not run. The EXPECT
        // checks below let the remaining rows go on.
        ASSERT_TRUE(project) << project.error().message();
        const std::string text = compact(*project);
        for (const std::string& fragment : c.written) EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
        for (const std::string& key : c.left_out) {
            // The quotes make this a search for the whole key. Without them, looking for reference
            // would also hit referenceAlignment.
            EXPECT_EQ(text.find('"' + key + '"'), std::string::npos) << key;
        }
    }
}

// Six spellings of one id have to read to the same bytes and come out in one form. The splices
// repeat the id of the track and the asset of the clip, and the value tree keeps the later ones.
TEST(ProjectJson, IdentifiersReadInEveryFormAndWriteHyphenated) {
    const std::string canonical = "6f9619ff-8b86-4d01-b42d-00cf4fc964ff";
    const struct Case {
        const char* name;
        std::string id;
    } cases[] = {
        {"canonical", canonical},
        {"upper case", "6F9619FF-8B86-4D01-B42D-00CF4FC964FF"},
        {"braced", "{6f9619ff-8b86-4d01-b42d-00cf4fc964ff}"},
        {"urn", "urn:uuid:6f9619ff-8b86-4d01-b42d-00cf4fc964ff"},
        {"upper-case urn", "URN:UUID:6F9619FF-8B86-4D01-B42D-00CF4FC964FF"},
        {"without hyphens", "6f9619ff8b864d01b42d00cf4fc964ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text as the track's id and the clip's asset: two identifier types.
        const auto project =
            read_document(document(Splice{{}, R"(,"id":")" + c.id + '"', R"(,"asset":")" + c.id + '"'}));
        // The clip now names an asset that is not in the project's list, which still holds kAsset.
        // The document reads all the same, so reading does not check that a clip's asset exists.
        ASSERT_TRUE(project) << project.error().message();
        EXPECT_EQ(project->tracks[0].id.uuid, json::parse_uuid(canonical).value());
        const std::string text = compact(*project);
        // Anchored at the start of the tracks array, so the match can only be the first track's id
        // and not the same text in the clip's asset.
        EXPECT_NE(text.find(R"("tracks":[{"id":")" + canonical + '"'), std::string::npos);
        EXPECT_NE(text.find(R"("asset":")" + canonical + '"'), std::string::npos);
    }
    // The last group has 11 digits instead of 12.
    const auto short_id = read_document(document(on_track(R"(,"id":"6f9619ff-8b86-4d01-b42d-00cf4fc964f")")));
    ASSERT_FALSE(short_id);
    // Compares just the start of the message, which leaves the detail after it open.
    EXPECT_TRUE(short_id.error().message().starts_with("UUID parsing failed: ")) << short_id.error().message();
}

// An analysis entry around a fingerprint given as raw JSON text.
std::string analysis_entry(std::string_view fingerprint, std::string_view extra = "") {
    // The fingerprint is inserted without quotes, so it can be an object or a list. The extra text
    // starts with its own comma. Frames and notes are empty, so a case turns on the fingerprint or
    // the extra key alone.
    return R"({"asset":")" + std::string(kAsset) + R"(","fingerprint":)" + std::string(fingerprint) +
           R"(,"pitch":{"detector":"yin","source_rate":48000,"analysis_rate":16000,"source_frames":256,)"
           R"("analysis_hop":256,"frames":[]},"notes":{"rate":48000,"source_frames":256,"notes":[],"next_id":1})" +
           std::string(extra) + "}";
}

// The two readers differ on a repeated key. The text reader meets both entries and reports a
// duplicate; the value tree has already kept the last, so the same entry reads from there with 2
// encoded bytes. On the other rows both readers must agree: a fingerprint may be a list of exactly
// two elements, and one or three fail with the length found.
TEST(ProjectJson, AnalysisEntriesOnBothPaths) {
    const std::string sha = '"' + std::string(kSha) + '"';
    const struct Case {
        const char* name;
        std::string entry;
        std::optional<json::Error> text_error;  // none: reads on the text path
        std::optional<json::Error> tree_error;  // none: reads from the value tree
        // Compared only where an entry reads, so the rows that fail on both paths leave it at
        // zero.
        std::uint64_t encoded_bytes = 0;        // of what reads
    } cases[] = {
        {"repeated key",
         analysis_entry(R"({"encodedBytes":1,"encodedBytes":2,"sha256":)" + sha + "}"),
         json::Error{json::Error::DuplicateField{"encodedBytes"}},
         {},
         2},
        {"positional fingerprint", analysis_entry("[1024," + sha + "]"), {}, {}, 1024},
        {"short positional fingerprint", analysis_entry("[1024]"),
         json::Error{json::Error::InvalidLength{1, "struct AssetFingerprint with 2 elements"}},
         json::Error{json::Error::InvalidLength{1, "struct AssetFingerprint with 2 elements"}}},
        {"long positional fingerprint", analysis_entry("[1024," + sha + ",0]"),
         json::Error{json::Error::InvalidLength{3, "struct AssetFingerprint with 2 elements"}},
         json::Error{json::Error::InvalidLength{3, "struct AssetFingerprint with 2 elements"}}},
        {"extra top-level key", analysis_entry("[1," + sha + "]", R"(,"extra":0)"),
         unknown_field("extra", {"asset", "fingerprint", "pitch", "notes"}),
         unknown_field("extra", {"asset", "fingerprint", "pitch", "notes"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto from_text = parse_analysis_result(c.entry);
        auto doc = json::parse_value_tree(c.entry);
        // Each entry is well-formed JSON, the one with the repeated key included. A failure
        // expected from the tree path therefore has to come from read_analysis_result, not from
        // the parser.
        ASSERT_TRUE(doc);
        const auto from_tree = read_analysis_result(doc->root());
        // Pairs each result with its own expected error, so one body checks both paths.
        for (const auto& [read, error] : {std::pair{from_text, c.text_error}, std::pair{from_tree, c.tree_error}}) {
            if (error) {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().message(), error->message());
            } else {
                ASSERT_TRUE(read) << read.error().message();
                EXPECT_EQ(read->fingerprint.encoded_bytes, c.encoded_bytes);
            }
        }
    }
}

TEST(ProjectJson, PathsThatAreNotUtf8FailTheWrite) {
    Project project;
    project.assets.push_back({});
    // The byte ff occurs nowhere in valid UTF-8. The hex escape ends at the dot because a dot is
    // no hex digit; a letter from a to f in its place would become part of the escape.
    project.assets[0].path = std::string("/takes/\xff.wav");
    const auto text = json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_project(w, project); });
    // The write has to return an error, not text with the byte replaced or dropped, since such a
    // path would name another file when read back.
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace engine
