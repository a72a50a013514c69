/*
 * Two tables pin down version parsing and ordering: one lists texts with whether they parse, the
 * other is a single chain from lowest to highest. Parsed versions are also turned back into text,
 * so parsing must lose nothing.
 */
#include "update/semver.hpp"

#include <gtest/gtest.h>

namespace update {
namespace {

TEST(Semver, ParsesOnlyWellFormedVersions) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Number parts must fit 64 bits: 18446744073709551615 is the largest value and one more is
    // refused. Leading zeros are refused in "1.0.0-01" but allowed in build text such as "+001".
    const Case cases[] = {
        {"0.1.0", true},           {"1.2.3-rc.1", true},       {"1.0.0+build.5", true},
        {"1.0.0-alpha-1.0+001", true}, {"18446744073709551615.0.0", true},
        {"18446744073709551616.0.0", false}, {"v1.0.0", false}, {" 1.0.0", false}, {"1.0.0 ", false},
        {"01.0.0", false},         {"1.0", false},             {"1.0.0.0", false}, {"1.0.0-", false},
        {"1.0.0-01", false},       {"1.0.0-rc..1", false},     {"1.0.0+", false},  {"1.0.0-rc$", false},
        {"", false},               {"latest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parse_version(c.text);
        EXPECT_EQ(v.has_value(), c.valid);
        if (v) {
            EXPECT_EQ(version_text(*v), c.text);
        }
    }
}

TEST(Semver, OrdersByPrecedenceThenBuild) {
    // Each version ranks strictly below the next.
    const char* ascending[] = {
        "1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",       "1.0.0",         "1.0.0+2",          "1.0.0+10",   "1.0.0+a",      "1.0.1",
        "1.10.0",           "2.0.0",
    };
    // Only neighbours are compared, in both directions. Numeric parts compare as numbers, so
    // beta.2 comes before beta.11 and build 2 before build 10.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        const auto a = parse_version(ascending[i]).value();
        const auto b = parse_version(ascending[i + 1]).value();
        EXPECT_EQ(compare_versions(a, b), std::strong_ordering::less);
        EXPECT_EQ(compare_versions(b, a), std::strong_ordering::greater);
        EXPECT_EQ(compare_versions(a, a), std::strong_ordering::equal);
    }
    // Numeric build parts are equal by value, even though their texts differ.
    EXPECT_EQ(compare_versions(parse_version("1.0.0+007").value(), parse_version("1.0.0+7").value()),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace update
