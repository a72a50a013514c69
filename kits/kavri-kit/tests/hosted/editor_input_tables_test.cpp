/*
 * Checks the lookups between numeric editor codes and the kit's keys and cursor roles by running
 * them in both directions. Key codes must pair one to one over 1 to 35, while several cursor roles
 * share code 0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "kavri/hosted/editor_input.hpp"

namespace {

using kavri::CursorRole;
using kavri::Key;

TEST(EditorInputTables, EveryKeyCodeNamesTheKeyThatHasIt) {
    for (std::uint32_t code = 1; code <= 35; ++code) {
        const auto key = kavri::editor_key_of_code(code);
        ASSERT_TRUE(key.has_value()) << code;
        EXPECT_EQ(kavri::editor_key_code(*key), code);
    }
    for (const std::uint32_t code : {0u, 36u, 0xFFFFFFFFu}) EXPECT_FALSE(kavri::editor_key_of_code(code)) << code;
}

TEST(EditorInputTables, EveryKeyWithACodeComesBackFromIt) {
    int with_code = 0;
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        const auto key = static_cast<Key>(k);
        const auto code = kavri::editor_key_code(key);
        if (!code) continue;
        ++with_code;
        EXPECT_EQ(kavri::editor_key_of_code(*code), key) << k;
    }
    // Keys without a code are skipped above, so only this count notices a key that lost its code.
    EXPECT_EQ(with_code, 35);
}

TEST(EditorInputTables, CursorCodesAndRolesMapBothWays) {
    for (std::uint32_t code = 0; code <= 6; ++code) {
        EXPECT_EQ(kavri::editor_cursor_code(kavri::editor_cursor_role(code)), code);
    }
    // These roles have no code of their own and fall back to 0, the code of Default.
    for (const CursorRole role : {CursorRole::Crosshair, CursorRole::DiagonalResizeNwSe, CursorRole::DiagonalResizeNeSw,
                                  CursorRole::ZoomIn, CursorRole::Default}) {
        EXPECT_EQ(kavri::editor_cursor_code(role), 0u);
    }
}

}  // namespace
