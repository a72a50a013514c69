#pragma once
// The identity of a saved project file: where it is, the revision of the
// project in it and the digest of the whole file.

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

struct SavedFile {
    std::filesystem::path path;
    std::uint64_t revision = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits of the file's bytes

    friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

}  // namespace engine
