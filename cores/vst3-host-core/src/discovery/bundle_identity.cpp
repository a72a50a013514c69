/*
 * Reads a product id from the build.json in a bundle's resources. Any failure, from an unreadable
 * file to a value of the wrong kind, gives the same empty result, so callers cannot tell the
 * causes apart.
 */
#include "vst3host/discovery/bundle_identity.hpp"

#include "json/document.hpp"
#include "platform/bounded_read.hpp"

namespace vst3host {

std::optional<std::string> read_bundle_product(const std::filesystem::path& bundle_path) {
    const auto bytes =
        platform::read_bounded_file(bundle_path / "Contents" / "Resources" / "build.json", kMaxBundleIdentityBytes);
    if (!bytes) return std::nullopt;
    return detail::bundle_product_from_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

namespace detail {

std::optional<std::string> bundle_product_from_text(std::string_view text) {
    const auto document = json::parse_value_tree(text);
    if (!document) return std::nullopt;
    const json::Value root = document->root();
    if (root.kind() != json::Kind::Object) return std::nullopt;
    const auto schema = root.find("schema");
    const auto product = root.find("product");
    // The schema must match exactly before the product is used, so a file in another format is
    // ignored.
    if (!schema || schema->kind() != json::Kind::String || schema->text() != kBundleIdentitySchema) return std::nullopt;
    if (!product || product->kind() != json::Kind::String) return std::nullopt;
    // An owning string is returned because the parsed document ends with this function.
    return std::string(product->text());
}

}  // namespace detail

}  // namespace vst3host
