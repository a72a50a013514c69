/*
 * Checks window error wording: the listed kinds have distinct texts, and a message is the kind's
 * text followed by any detail.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kavri/window/window_error.hpp"

namespace {

using Kind = kavri::WindowError::Kind;

TEST(WindowError, EveryKindHasItsOwnText) {
    std::set<std::string> texts;
    for (Kind kind : {Kind::VideoUnavailable, Kind::WindowNotCreated, Kind::GlContextNotCreated,
                      Kind::BackendNotStarted}) {
        const std::string text = kavri::window_error_text(kind);
        EXPECT_FALSE(text.empty());
        texts.insert(text);
    }
    // The set drops duplicates, so two kinds sharing one text would leave three entries.
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ((kavri::WindowError{Kind::WindowNotCreated, "No available video device"}.message()),
              "the window could not be created: No available video device");
    // With an empty detail, the separating colon and space must be absent too.
    EXPECT_EQ((kavri::WindowError{Kind::BackendNotStarted, {}}.message()), "the drawing backend could not be started");
}

}  // namespace
