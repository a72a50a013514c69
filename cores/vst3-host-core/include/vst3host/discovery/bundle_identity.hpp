#pragma once
// The bundle identity file, Contents/Resources/build.json: which maker's
// product a bundle belongs to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vst3host {

inline constexpr std::string_view kBundleIdentitySchema = "quelor.vst3-bundle.v1";
// Identity files larger than this are not read.
inline constexpr std::uint64_t kMaxBundleIdentityBytes = std::uint64_t{1} << 20;

// [any-thread] The "product" of the bundle's identity file. None (never an
// error) when the file is missing, not a regular file, a symbolic link,
// larger than kMaxBundleIdentityBytes, not a JSON object, or when "schema" is
// not the string kBundleIdentitySchema or "product" is not a string.
std::optional<std::string> read_bundle_product(const std::filesystem::path& bundle_path);

namespace detail {
// The rule of read_bundle_product over the file's bytes.
std::optional<std::string> bundle_product_from_text(std::string_view text);
}  // namespace detail

}  // namespace vst3host
