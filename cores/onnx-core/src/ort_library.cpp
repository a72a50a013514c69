/*
 * Finds an ONNX Runtime library on disk and turns it into the identity that binding later checks
 * against. load_ort_library picks a path from a request, and check_ort_library resolves a path,
 * opens the file and records its canonical path, length and digest. The functions share no state,
 * and the failures they detect come back as text.
 */
#include "onnx/ort_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "onnx/sha256.hpp"
#include "platform/regular_file.hpp"

namespace onnx {

namespace fs = std::filesystem;

namespace {

// The error_code form does not throw: a missing or unreachable path simply counts as no file.
// Symbolic links are followed.
bool names_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string open_error_text(const platform::RegularFile::OpenError& error, const fs::path& path) {
    if (error.kind == platform::RegularFile::OpenError::Kind::NotRegular) {
        return fmt::format("exact ONNX Runtime library is not a file: {}", path.string());
    }
    return error.io.message();
}

}  // namespace

// Path equality compares spelling, not the file on disk, so it relies on both paths being
// canonical, as check_ort_library makes them.
bool OrtLibraryIdentity::same_library(const OrtLibraryIdentity& other) const {
    return path == other.path && length == other.length && sha256 == other.sha256;
}

std::vector<fs::path> ort_candidate_files(const fs::path& folder) {
    // For "/opt/ort" this gives "/opt/ort/linux-x64/libonnxruntime.so.1", then
    // "/opt/ort/libonnxruntime.so.1".
    return {folder / kOrtPlatformLibrary, folder / kOrtLibrary};
}

std::vector<fs::path> collect_ort_candidates(const std::vector<fs::path>& folders) {
    std::vector<fs::path> candidates;
    for (const fs::path& folder : folders) {
        for (fs::path& candidate : ort_candidate_files(folder)) candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::expected<fs::path, std::string> load_ort_library(const OrtLibraryRequest& request) {
    // A wrong explicit path is an error, with no fallback to the search folders.
    if (request.explicit_path) {
        if (names_regular_file(*request.explicit_path)) return *request.explicit_path;
        return std::unexpected(
            fmt::format("explicit ONNX Runtime library is not a file: {}", request.explicit_path->string()));
    }
    const std::vector<fs::path> candidates = collect_ort_candidates(request.search_folders);
    // Folder order outranks file name order: a plain file in the first folder wins over a platform
    // file in the second.
    const auto found = std::find_if(candidates.begin(), candidates.end(), names_regular_file);
    if (found != candidates.end()) return *found;
    std::string searched;
    for (const fs::path& candidate : candidates) {
        if (!searched.empty()) searched += ", ";
        searched += candidate.string();
    }
    // Still empty when the request had no search folders, since each folder adds two candidates.
    if (searched.empty()) searched = "no supported platform candidates";
    return std::unexpected("ONNX Runtime binary was not found. Searched: " + searched);
}

std::expected<fs::path, std::string> resolve_exact_ort_path(const fs::path& path) {
    std::error_code error;
    // Resolves symbolic links and dot segments, so a link and its target yield one path and
    // compare equal later. A path that does not exist fails here.
    fs::path resolved = fs::canonical(path, error);
    if (error) {
        return std::unexpected(fmt::format("exact ONNX Runtime library {} cannot be resolved: {}", path.string(),
                                           error.message()));
    }
    // A directory resolves without error, so the file type needs its own check.
    if (!names_regular_file(resolved)) {
        return std::unexpected(fmt::format("exact ONNX Runtime library is not a file: {}", resolved.string()));
    }
    return resolved;
}

std::expected<std::string, std::string> hash_file_sha256(const fs::path& path) {
    auto file = platform::RegularFile::open(path.string());
    if (!file) return std::unexpected(open_error_text(file.error(), path));
    return sha256_hex(*file);
}

std::expected<void, std::string> validate_ort_expectation(std::uint64_t length, std::string_view sha256) {
    // Uppercase is refused because digests are compared character by character with lowercase
    // ones.
    const bool lowercase_hex = sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (length == 0 || !lowercase_hex) {
        return std::unexpected(std::string("exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
    }
    return {};
}

std::expected<OrtLibraryIdentity, std::string> check_ort_library(const fs::path& path) {
    auto resolved = resolve_exact_ort_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    // Size and digest through one descriptor, so that both describe the same file.
    auto file = platform::RegularFile::open(resolved->string());
    if (!file) return std::unexpected(open_error_text(file.error(), *resolved));
    auto digest = sha256_hex(*file);
    if (!digest) return std::unexpected(digest.error());
    // A computed digest already has the right form, so in practice this turns away an empty file,
    // whose length is 0.
    if (auto valid = validate_ort_expectation(file->size(), *digest); !valid) return std::unexpected(valid.error());
    return OrtLibraryIdentity{std::move(*resolved), file->size(), std::move(*digest)};
}

}  // namespace onnx
