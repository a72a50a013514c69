/*
 * Builds SessionError values of each kind listed in the table and compares their whole message
 * with the expected text. Wrapped errors are created first, so that the same object can supply
 * both the payload and, for some rows, the expected words.
 */
#include "engine/model/session_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// The asset row prints this id bare, while the clip row wraps its id in the type name.
AssetId sample_asset() {
    return {json::parse_uuid("6f9619ff-8b86-4d01-b42d-00cf4fc964ff").value()};
}

TEST(SessionError, EveryCaseHasItsText) {
    using S = SessionError;
    // The payload of Missing is free text: the caller formats the id, and the message only puts
    // its own words in front.
    const ClipId clip{json::parse_uuid("0b0e2a7c-1f7d-4a54-9d3a-6a2f5e8c9d10").value()};
    const platform::IoError io = platform::IoError::other("disk full");
    const json::Error bad_json{json::Error::UnknownField{"gain", {"gainDb", "pan"}}};
    // The expected text begins with "decode failed: ", which is not part of this string but added
    // by the message.
    const codec::AudioError bad_audio = codec::AudioError::decode("audio has no samples");
    // The largest 64-bit revision would come out wrong if it passed through a narrower type.
    // Lengths are split into units: 6086 s is 3600 + 41 * 60 + 26, so 1 h 41 min 26 s. Leading
    // units of zero are left out, as in "40 s", but trailing zero seconds stay, as in "1 h 50 min
    // 0 s".
    const struct Case {
        std::string name;
        SessionError error;
        std::string expected;
    } cases[] = {
        {"invalid", {S::Invalid{"name must contain 1 to 255 UTF-8 bytes"}},
         "invalid project: name must contain 1 to 255 UTF-8 bytes"},
        {"missing clip", {S::Missing{"clip " + format_id_debug(clip)}},
         "project object does not exist: clip ClipId(0b0e2a7c-1f7d-4a54-9d3a-6a2f5e8c9d10)"},
        {"revision", {S::Revision{4, 5}}, "project edit expected revision 4, current revision is 5"},
        {"revision beyond 32 bits", {S::Revision{18446744073709551615u, 0}},
         "project edit expected revision 18446744073709551615, current revision is 0"},
        {"revision exhausted", {S::RevisionExhausted{}}, "project revision range exhausted"},
        {"nothing to undo", {S::NothingToUndo{}}, "nothing to undo"},
        {"nothing to redo", {S::NothingToRedo{}}, "nothing to redo"},
        {"save destination", {S::SaveDestination{}}, "project needs a save destination"},
        {"file changed", {S::FileChanged{"/songs/take one.melvane"}},
         "project file at /songs/take one.melvane changed after it was opened"},
        {"asset missing", {S::AssetMissing{sample_asset(), "/takes/a.wav"}},
         "audio asset 6f9619ff-8b86-4d01-b42d-00cf4fc964ff is missing at /takes/a.wav"},
        {"take too long", {S::TakeTooLong{6600, 6086}},
         "this take lasts 1 h 50 min 0 s, longer than the 1 h 41 min 26 s that fit in memory"},
        {"take too long by seconds", {S::TakeTooLong{125, 40}},
         "this take lasts 2 min 5 s, longer than the 40 s that fit in memory"},
        {"asset changed", {S::AssetChanged{"/takes/a.wav"}},
         "audio asset bytes differ from the recorded identity at /takes/a.wav"},
        {"cancelled", {S::Cancelled{}}, "project operation cancelled"},
        {"stale recovery", {S::StaleRecovery{}}, "the recovery file does not contain newer edits for this project"},
        {"recovery required", {S::RecoveryRequired{}}, "use recovery to open an autosave file"},
        // The wrapped errors print their own text with nothing added.
        {"io", {S::Io{io}}, io.message()},
        {"bundle", {S::Bundle{project::BundleError{project::BundleError::SizeOverflow{}}}}, "bundle size calculation overflowed"},
        {"json", {S::Json{bad_json}}, bad_json.message()},
        {"audio", {S::Audio{bad_audio}}, "decode failed: audio has no samples"},
    };
    // A mismatch does not end the loop, so one run shows all the texts that differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.expected);
    }
}

}  // namespace
}  // namespace engine
