// Arbitrary bytes as "project.json": the value tree, both document readers,
// the schema-1 upgrade and writing back. Whatever reads must write, and when
// the text written reads again it must give the same document and the same
// bytes. A read document may not read back: a float beyond its width reads
// as infinity, which is written as null.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/project/document.hpp"
#include "json/json.hpp"

namespace {

std::expected<engine::Document, engine::SessionError> read_text(std::string_view text) {
    auto tree = json::parse_value_tree(text);
    if (!tree) return std::unexpected(engine::SessionError{engine::SessionError::Json{std::move(tree.error())}});
    return engine::read_project_document(tree->root());
}

void check_round_trip(const engine::Document& document) {
    for (const json::Style style : {json::Style::Compact, json::Style::Pretty}) {
        const auto text =
            json::write_string(style, [&](json::Writer& w) { engine::serialize_project_document(document, w); });
        if (!text) std::abort();  // paths read from JSON text are valid UTF-8
        const auto back = read_text(*text);
        if (!back) continue;
        if (!(*back == document)) std::abort();
        const auto again =
            json::write_string(style, [&](json::Writer& w) { engine::serialize_project_document(*back, w); });
        if (!again || *again != *text) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tree = json::parse_value_tree(text);
    if (!tree) {
        (void)tree.error().message();
        return 0;
    }
    const json::Value root = tree->root();

    const auto document = engine::read_project_document(root);
    if (document) {
        check_round_trip(*document);
    } else {
        (void)document.error().message();
    }
    // Decoding schema 2 is reading the envelope, alike.
    const auto decoded = engine::decode_project_document(2, root);
    if (decoded.has_value() != document.has_value() || (decoded && !(*decoded == *document))) std::abort();

    const auto legacy = engine::read_legacy_document(root);
    if (!legacy) {
        (void)legacy.error().message();
        return 0;
    }
    const auto upgraded = engine::upgrade_legacy_document(*legacy);
    const auto from_schema1 = engine::decode_project_document(1, root);
    if (upgraded.has_value() != from_schema1.has_value()) std::abort();
    if (!upgraded) {
        (void)upgraded.error().message();
        return 0;
    }
    if (!(*upgraded == *from_schema1) || upgraded->revision != legacy->revision ||
        upgraded->project.tracks != legacy->tracks || !upgraded->analyses.empty()) {
        std::abort();
    }
    check_round_trip(*upgraded);
    return 0;
}
