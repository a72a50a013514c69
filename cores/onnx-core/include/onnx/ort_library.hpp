#pragma once
// Choosing and measuring the one ONNX Runtime library file the process loads.
// Selection and measurement touch only the file system. [any-thread]
// Every error is a plain text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace onnx {

// The file names tried in every search folder, in order.
inline constexpr std::string_view kOrtPlatformLibrary = "linux-x64/libonnxruntime.so.1";
inline constexpr std::string_view kOrtLibrary = "libonnxruntime.so.1";

struct OrtLibraryRequest {
    std::vector<std::filesystem::path> search_folders;   // tried in order
    std::optional<std::filesystem::path> explicit_path;  // when present the folders are ignored
};

struct OrtLibraryIdentity {
    std::filesystem::path path;  // canonical path of the file
    std::uint64_t length = 0;    // bytes, nonzero
    std::string sha256;          // 64 lowercase hexadecimal characters

    // Paths equal component by component, lengths and digests equal.
    bool same_library(const OrtLibraryIdentity& other) const;
};

// The two candidates of `folder`: the platform subfolder's file, then the plain file name.
std::vector<std::filesystem::path> ort_candidate_files(const std::filesystem::path& folder);

// The candidates of every folder in order.
std::vector<std::filesystem::path> collect_ort_candidates(const std::vector<std::filesystem::path>& folders);

// The explicit path when it names an existing regular file, else the first candidate that
// does. Errors: "explicit ONNX Runtime library is not a file: <path>";
// "ONNX Runtime binary was not found. Searched: <candidates, comma separated>" (the tail is
// "no supported platform candidates" when there are none). Loads nothing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> load_ort_library(const OrtLibraryRequest& request);

// The canonical form of `path`, which must be a regular file. Errors:
// "exact ONNX Runtime library <path> cannot be resolved: <system text>";
// "exact ONNX Runtime library is not a file: <resolved path>".
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_exact_ort_path(
    const std::filesystem::path& path);

// The digest of the file at `path`. Error: the system text.
[[nodiscard]] std::expected<std::string, std::string> hash_file_sha256(const std::filesystem::path& path);

// A nonzero length and a digest of exactly 64 characters from 0-9a-f. Error:
// "exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256".
[[nodiscard]] std::expected<void, std::string> validate_ort_expectation(std::uint64_t length,
                                                                        std::string_view sha256);

// Resolves, measures and hashes the library at `path`; the errors of the steps above, or the
// system text of a failed open or read.
[[nodiscard]] std::expected<OrtLibraryIdentity, std::string> check_ort_library(const std::filesystem::path& path);

}  // namespace onnx
