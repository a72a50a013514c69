#pragma once
// JSON of stored records: writer, the two reading paths, value kinds.
//
// A stored record is declared once, its fields in stored order (record.hpp):
//
//   struct Fingerprint { std::uint64_t encoded_bytes = 0; std::string sha256; };
//
//   constexpr auto kFingerprint = json::record<Fingerprint>(
//       "AssetFingerprint", json::Extra::Refuse,                    // closed; Extra::Skip for open
//       json::required("encodedBytes", &Fingerprint::encoded_bytes), // codec chosen by the member's type
//       json::required("sha256", &Fingerprint::sha256));
//
//   void write_fingerprint(json::Writer& w, const Fingerprint& f) { kFingerprint.write(w, f); }
//   std::expected<Fingerprint, json::Error> read_fingerprint(json::Value v) { return kFingerprint.read(v); }
//
// Other presence rules and codecs, one line per field:
//   json::defaulted("gain", &Mix::gain)                          absent: the value in Mix{}
//   json::nullable("pitch", &Point::pitch, json::checked(json::read_pitch_hz))   null when none
//   json::skip_if_none("preset", &Slot::preset)                  left out when none
//   json::skip_if_empty("voices", &Clip::voices, json::list(kVoice))   left out when empty
//   json::required("mode", &Config::mode, json::enum_names(kModeNames))
//   json::required("print", &Asset::print, kFingerprint)         a nested record
//   json::required("scale", &Voice::scale, json::codec(read_scale, write_scale))
//   json::required("id", &Note::id, json::wrapper(&NoteId::value, json::checked(json::read_nonzero_u64)))
// An externally tagged std::variant, one alternative per type in its order;
// a payload record (which has no positional form) may be declared in place:
//   constexpr auto kDither = json::external_variant<Dither>(
//       json::unit("none"),                                  // "none" or {"none": null}
//       json::alternative("tpdf", json::Extra::Refuse,       // {"tpdf": {"seed": 7}}
//                         json::required("seed", &Tpdf::seed)));
// or through a codec: json::alternative("tune", json::checked(json::read_pitch_hz)).
// A check across fields runs on the record read, its failure the read's:
//   return kAlignment.read(v, check_alignment);   // std::expected<void, json::Error>(const Alignment&)
//
// Writing: json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_fingerprint(w, f); })
// or json::digest_compact(...) for a SHA-256 of the compact text.
// Reading: from the value tree of "project.json",
//   auto doc = json::parse_value_tree(text);  ...  read_fingerprint(doc->root().find("fingerprint").value())
// or straight from an entry's text, where a repeated key of the table fails:
//   json::read_text(text, read_fingerprint)
// Member types with a default codec: bool, every integer width, float,
// double, std::string, std::filesystem::path, json::Uuid, json::SampleSpan,
// and std::vector of these. Internally tagged variants: read_internal_tag in
// a hand-written codec; RecordReader reads a record field by field where a
// declaration does not fit.

#include <expected>
#include <string_view>
#include <type_traits>

#include "json/document.hpp"
#include "json/enum_tags.hpp"
#include "json/error.hpp"
#include "json/float_text.hpp"
#include "json/read.hpp"
#include "json/record.hpp"
#include "json/record_reader.hpp"
#include "json/sha256_sink.hpp"
#include "json/uuid.hpp"
#include "json/writer.hpp"

namespace json {

// Text path: parses `text` keeping repeated keys visible, then reads its
// top-level value through `read`; a syntax error or the reader's failure.
// [any-thread]
template <class Read>
[[nodiscard]] auto read_text(std::string_view text, Read&& read) -> std::invoke_result_t<Read&, Value> {
    auto doc = parse_text(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return read(doc->root());
}

}  // namespace json
