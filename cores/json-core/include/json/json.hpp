#pragma once
// JSON of stored records: writer, the two reading paths, value kinds.
//
// A record codec, with a closed record of two keys:
//
//   struct Fingerprint { std::uint64_t encoded_bytes = 0; std::string sha256; };
//
//   void write_fingerprint(json::Writer& w, const Fingerprint& f) {
//       w.begin_object();
//       w.member("encodedBytes", f.encoded_bytes);
//       w.member("sha256", f.sha256);
//       w.end_object();
//   }
//
//   constexpr std::string_view kFingerprintKeys[] = {"encodedBytes", "sha256"};
//   constexpr json::RecordShape kFingerprint{"AssetFingerprint", kFingerprintKeys, json::Extra::Refuse};
//
//   std::expected<Fingerprint, json::Error> read_fingerprint(json::Value v) {
//       Fingerprint f;
//       json::RecordReader r(v, kFingerprint);
//       r.required("encodedBytes", f.encoded_bytes);  // reader chosen by the field's type
//       r.required("sha256", f.sha256);
//       // r.defaulted("gain", f.gain, 1.0f);                      absent: the default
//       // r.optional("pitch", f.pitch, json::read_pitch_hz);      absent or null: none
//       // r.required("notes", f.notes, json::list_of(read_note)); nested records
//       if (auto done = r.finish(); !done) return std::unexpected(done.error());
//       return f;
//   }
//
// Writing: json::write_string(json::Style::Pretty, [&](json::Writer& w) { write_fingerprint(w, f); })
// or json::digest_compact(...) for a SHA-256 of the compact text.
// Reading: from the value tree of "project.json",
//   auto doc = json::parse_value_tree(text);  ...  read_fingerprint(doc->root().find("fingerprint").value())
// or straight from an entry's text, where a repeated key of the table fails:
//   json::read_text(text, read_fingerprint)
// Field types with a default reader: bool, every integer width, float, double,
// std::string, std::filesystem::path, json::Uuid, json::SampleSpan.
// Enumerations: json::read_enum with a table of json::EnumName, or
// read_external_tag / read_internal_tag for variants with data.

#include <expected>
#include <string_view>
#include <type_traits>

#include "json/document.hpp"
#include "json/enum_tags.hpp"
#include "json/error.hpp"
#include "json/float_text.hpp"
#include "json/read.hpp"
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
