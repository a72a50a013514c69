/*
 * Parses, orders and prints versions of the form major.minor.patch with optional pre-release and
 * build identifiers. parse_version cuts the text from the right, first the build, then the
 * pre-release, and reads the three numbers from what is left. compare_versions goes through the
 * same parts from the left and stops at the first difference. The functions keep no state, and
 * malformed text gives an empty optional.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include <fmt/format.h>

namespace update {

namespace {

bool is_digits(std::string_view s) {
    // all_of is true for empty text, so emptiness is tested apart.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A number without a leading zero that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    // "0" passes and "01" does not.
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars reports a value above 18446744073709551615 as an error instead of wrapping.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Splits at dots and fails on an empty identifier, so "", "a..b" and "a." are all refused.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> out;
    for (;;) {
        const auto dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
        // "rc.01" is refused as a pre-release, but "01" is fine in a build and so is "0a" in both.
        if (pre_release && is_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers by value (digit strings of any length, leading zeros
// dropped), below alphanumeric ones, which compare in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = is_digits(a);
    const bool nb = is_digits(b);
    if (na && nb) {
        // For "000" the search finds nothing and min drops the whole text, which makes it equal to
        // "0".
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        // Without leading zeros the longer digit string is the larger number: "10" beats "9". At
        // equal length, text order is numeric order.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // When one list is the start of the other, the shorter is lower: rc comes before rc.1.
    return a.size() <=> b.size();
}

std::string joined(const std::vector<std::string>& ids) { return fmt::format("{}", fmt::join(ids, ".")); }

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    Version v;
    // The build is cut off first because it may contain hyphens: 1.0.0+a-b has a build "a-b" and
    // no pre-release.
    const auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    const auto minus = text.find('-');
    if (minus != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(minus + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        text = text.substr(0, minus);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        // After the patch, dot + 1 lies past the end; min keeps remove_prefix within the text.
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // A release ranks above its own pre-releases: 1.0.0 is greater than 1.0.0-rc.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    // Builds break the tie, so 1.0.0 is lower than 1.0.0+1.
    return compare_identifiers(a.build, b.build);
}

std::string core_version_text(const Version& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

std::string version_text(const Version& v) {
    std::string out = core_version_text(v);
    if (!v.pre_release.empty()) out += "-" + joined(v.pre_release);
    if (!v.build.empty()) out += "+" + joined(v.build);
    return out;
}

}  // namespace update
