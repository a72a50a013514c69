#include "md5_runs.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace codec::detail {
namespace {

std::array<std::uint8_t, 16> one_shot_md5(const std::vector<std::uint8_t>& bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

// Runs of the given lengths of pseudo-random bytes.
std::vector<std::vector<std::uint8_t>> runs_of(std::initializer_list<std::size_t> lengths) {
    std::vector<std::vector<std::uint8_t>> runs;
    std::uint32_t x = 1;
    for (const std::size_t n : lengths) {
        std::vector<std::uint8_t>& run = runs.emplace_back();
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            run.push_back(static_cast<std::uint8_t>(x >> 24));
        }
    }
    return runs;
}

// However the bytes are cut into runs, and however many wait for the helper,
// the digest is that of the whole in order.
TEST(Md5Runs, DigestOfAllRunsInOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> runs;
    };
    const Case cases[] = {
        {"no bytes", {}},
        {"one empty run", {{}}},
        {"abc in two runs", {{'a'}, {'b', 'c'}}},
        {"more runs than may wait", runs_of({1, 5000, 0, 70000, 3, 3, 3, 3, 3, 3, 3, 3, 100000, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> all;
        Md5Runs md5;
        ASSERT_TRUE(md5.ok());
        for (std::vector<std::uint8_t> run : c.runs) {
            all.insert(all.end(), run.begin(), run.end());
            md5.take(run);
            EXPECT_TRUE(run.empty());
        }
        const auto digest = md5.digest();
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(*digest, one_shot_md5(all));
    }
    // The published digest of "abc".
    Md5Runs md5;
    std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    md5.take(abc);
    const std::array<std::uint8_t, 16> expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                                   0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(md5.digest(), expected);
}

// Dropped before its digest, the helper stops without hashing into freed memory.
TEST(Md5Runs, DroppedUnfinished) {
    Md5Runs md5;
    std::vector<std::uint8_t> run(1 << 16, 7);
    md5.take(run);
}

}  // namespace
}  // namespace codec::detail
