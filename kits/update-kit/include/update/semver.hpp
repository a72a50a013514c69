#pragma once
// Semantic Versioning 2.0.0: parsing, precedence, canonical text.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
    std::vector<std::string> build;        // dot-separated identifiers after "+"

    friend bool operator==(const Version&, const Version&) = default;
};

// MAJOR.MINOR.PATCH of decimal numbers without leading zeros (each fitting 64
// bits), an optional pre-release after "-" and build metadata after "+", each
// of non-empty [0-9A-Za-z-] identifiers (numeric pre-release identifiers
// without leading zeros); nothing before or after. None when `text` is no
// version. [any-thread]
std::optional<Version> parse_version(std::string_view text);

// Precedence (major, minor, patch, then pre-release, a version without one
// ranking above the same version with one), then build metadata identifier
// by identifier (numeric by value, others in ASCII order, none lowest).
std::strong_ordering compare_versions(const Version& a, const Version& b);

// The version's text: "1.2.3-rc.1+build.5".
std::string version_text(const Version& v);

// "MAJOR.MINOR.PATCH" only.
std::string core_version_text(const Version& v);

}  // namespace update
