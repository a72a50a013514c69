/*
 * Turns a bundle error into one line of English text. The error keeps a single alternative in a
 * variant, and the visit picks the lambda whose parameter type matches it, so a message is built
 * from the fields of that alternative alone. None of the lambdas is generic, so an alternative
 * added to the variant without a lambda that accepts it stops the build instead of giving an empty
 * message.
 */
#include "project/bundle/bundle_error.hpp"

#include <fmt/format.h>

namespace project {

namespace {

// Inherits from every lambda passed in and lifts their call operators into one overload set;
// without the using declaration the call would be ambiguous between the bases. The lambda types
// are deduced from the braces at the point of use.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string BundleError::message() const {
    using E = BundleError;
    // std::visit needs the same return type from every lambda, which is why the one fixed text
    // below is wrapped in std::string.
    return std::visit(
        Overloaded{
            [](const E::InvalidSpec& e) { return fmt::format("invalid bundle specification: {}", e.reason); },
            [](const E::InvalidDocument& e) { return fmt::format("invalid project document: {}", e.reason); },
            [](const E::WrongProduct& e) {
                return fmt::format("project belongs to '{}', expected '{}'", e.actual, e.expected);
            },
            [](const E::UnsupportedSchema& e) {
                // The range is inclusive at both ends. When only the current schema is accepted,
                // both ends are equal and the text reads, for instance, "expected 2 through 2".
                return fmt::format("project schema version {} is unsupported; expected {} through {}", e.found,
                                   e.minimum, e.current);
            },
            [](const E::UnsupportedBundleVersion& e) {
                return fmt::format("bundle format version {} is unsupported; expected {}", e.found, e.supported);
            },
            [](const E::UnsafeEntryPath& e) { return fmt::format("unsafe ZIP entry path '{}'", e.entry); },
            [](const E::ReservedEntry& e) {
                return fmt::format("ZIP entry '{}' is reserved by the project bundle format", e.entry);
            },
            [](const E::DuplicateEntry& e) { return fmt::format("duplicate ZIP entry '{}'", e.entry); },
            [](const E::InvalidOriginalName& e) { return fmt::format("unsafe original asset name '{}'", e.name); },
            [](const E::InvalidMediaType& e) {
                return fmt::format("asset '{}' has invalid media type '{}'", e.entry, e.media_type);
            },
            [](const E::InvalidSha256& e) { return fmt::format("entry '{}' has an invalid SHA-256 digest", e.entry); },
            [](const E::TooManyEntries& e) {
                return fmt::format("bundle has {} entries; maximum is {}", e.found, e.maximum);
            },
            [](const E::EntryTooLarge& e) {
                return fmt::format("entry '{}' has {} bytes; maximum is {}", e.entry, e.size, e.maximum);
            },
            [](const E::TotalSizeExceeded& e) {
                return fmt::format("bundle expands to {} bytes; maximum is {}", e.size, e.maximum);
            },
            [](const E::CompressionRatioExceeded& e) {
                // The compressed size comes first: 10 bytes that unpack to 5000 under a limit of
                // 200 read "expands from 10 to 5000 bytes, above the 200:1 limit".
                return fmt::format("entry '{}' expands from {} to {} bytes, above the {}:1 limit", e.entry,
                                   e.compressed_size, e.size, e.maximum_ratio);
            },
            [](const E::UnsupportedCompression& e) {
                return fmt::format("entry '{}' uses unsupported ZIP compression", e.entry);
            },
            [](const E::CompressedAsset& e) {
                return fmt::format("asset entry '{}' must be stored without ZIP compression", e.entry);
            },
            [](const E::NonRegularEntry& e) { return fmt::format("ZIP entry '{}' is not a regular file", e.entry); },
            [](const E::MissingEntry& e) { return fmt::format("bundle is missing entry '{}'", e.entry); },
            [](const E::UnexpectedEntry& e) {
                return fmt::format("bundle contains unreferenced entry '{}'", e.entry);
            },
            [](const E::SizeMismatch& e) {
                return fmt::format("entry '{}' has {} bytes; expected {}", e.entry, e.actual, e.expected);
            },
            [](const E::DigestMismatch& e) { return fmt::format("entry '{}' failed SHA-256 verification", e.entry); },
            [](const E::AssetNotFound& e) { return fmt::format("bundle has no declared asset '{}'", e.entry); },
            [](const E::SizeOverflow&) { return std::string("bundle size calculation overflowed"); },
            [](const E::Io& e) {
                // The operation has to be a phrase that fits after "while", such as "opening the
                // project bundle". The path may also be a bare entry name, as the writer passes
                // one when writing an entry fails.
                return fmt::format("I/O error while {} at {}: {}", e.operation, e.path.string(), e.source.system_text());
            },
            [](const E::Zip& e) { return fmt::format("ZIP error while {}: {}", e.operation, e.source.message()); },
            [](const E::Json& e) { return fmt::format("JSON error while {}: {}", e.context, e.source.message()); },
        },
        value);
}

}  // namespace project
