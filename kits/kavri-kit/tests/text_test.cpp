/*
 * Checks how a text is cut to a width with an ellipsis, how long a status message lives, and how
 * wide a row of labels is. Glyph widths depend on the font, so expected widths are built from
 * measurements with the same painter instead of being written down. Measuring needs a running
 * frame: in_frame supplies one for tests that use just the painter, while tests that read the
 * kit's state or set the clock hold a headless context of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavri/status_message.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/testing/headless_context.hpp"

namespace {

using kavri::ElidedText;
using kavri::TextFont;

// One character, but three bytes in UTF-8: taking kEllipsis.size() bytes off the end of a cut text
// leaves exactly the kept prefix.
const std::string kEllipsis = "\xE2\x80\xA6";
constexpr TextFont kFont{kavri::FontFamily::Proportional, 13.0f};

// Runs `body` with the painter of a headless frame.
template <class Body>
void in_frame(Body&& body) {
    // Static inside a template, so there is one context per lambda type; it is created at that
    // test's first call and lives until the program ends.
    static kavri::testing::HeadlessContext headless;
    headless.frame([&] { body(kavri::testing::frame_painter()); });
}

// Steps from lead byte to lead byte: 0xE6 announces three bytes, and the two after it must have
// the form 10xxxxxx. A continuation byte in lead position gives length 0 and fails, as does a
// character cut off by the end of the string. An empty string passes.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

TEST(LayoutElidedText, KeepsTheLongestFittingPrefix) {
    in_frame([](const kavri::Painter& p) {
        const std::string text = "Vocal take 12 (comped)";
        const float full = kavri::measure_text_width(p, text, kFont);
        const float dots = kavri::measure_text_width(p, kEllipsis, kFont);
        // The last case needs a text wider than the ellipsis, or the slot could hold it whole. A
        // failing ASSERT leaves just the lambda, which has to return void for that.
        ASSERT_GT(full, dots);

        struct Case {
            const char* name;
            std::string text;
            float max_width;
            bool elided;
        };
        const Case cases[] = {
            {"fits", text, full + 10.0f, false},
            {"0.5 too wide still fits", text, full - 0.5f, false},
            {"empty text", "", 0.0f, false},
            {"narrow slot", text, full / 2.0f, true},
            {"narrower than the ellipsis", text, dots - 0.1f, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const ElidedText e = kavri::layout_elided_text(p, c.text, kFont, c.max_width);
            EXPECT_EQ(e.elided, c.elided);
            if (!c.elided) {
                EXPECT_EQ(e.text.text, c.text);
                continue;
            }
            ASSERT_TRUE(e.text.text.ends_with(kEllipsis));
            // With the narrowest slot the first bound is dots - 0.1 + 0.5, so an ellipsis standing
            // alone still passes although it is wider than the slot.
            EXPECT_LE(e.text.width, std::max(c.max_width + 0.5f, dots));
        }

        // The prefix is the longest one: one more character would not fit.
        const float slot = full / 2.0f;
        const ElidedText half = kavri::layout_elided_text(p, text, kFont, slot);
        const std::string kept = half.text.text.substr(0, half.text.text.size() - kEllipsis.size());
        ASSERT_TRUE(text.starts_with(kept));
        ASSERT_LT(kept.size(), text.size());
        // The text is ASCII, so one more byte is one more character. The 0.5 is the same tolerance
        // that lets a text 0.5 too wide stay whole.
        EXPECT_GT(kavri::measure_text_width(p, text.substr(0, kept.size() + 1) + kEllipsis, kFont), slot + 0.5f);
        EXPECT_EQ(kavri::layout_elided_text(p, text, kFont, dots - 0.1f).text.text, kEllipsis);
    });
}

// The pass lists every text it shortened, in full, and forgets them at the next.
TEST(LayoutElidedText, ThePassListsTheTextsItShortened) {
    kavri::testing::HeadlessContext headless;
    const std::string fits = "Snap";
    const std::string cut = "Natural Flex of the whole take";
    headless.frame([&] {
        const kavri::Painter p = kavri::testing::frame_painter();
        (void)kavri::layout_elided_text(p, fits, kFont, 200.0f);
        (void)kavri::layout_elided_text(p, cut, kFont, 40.0f);
    });
    // Read after the frame has ended: the list outlives its pass and is emptied by the next one,
    // even if that draws nothing.
    EXPECT_EQ(headless.kit().elided_texts(), std::vector<std::string>{cut});
    headless.frame([] {});
    EXPECT_TRUE(headless.kit().elided_texts().empty());
}

TEST(LayoutElidedText, CutsMultiByteTextBetweenCharacters) {
    in_frame([](const kavri::Painter& p) {
        // Eight characters of three bytes each, 24 bytes in all. A cut after 10 bytes would leave
        // a remainder of 1 below and a broken character for valid_utf8 to find.
        const std::string text = "\xE6\xAD\x8C\xE5\xA3\xB0\xE3\x81\xAE\xE8\xAA\xBF\xE6\x95\xB4\xE3\x81\xA8\xE7\xB7\xA8\xE9\x9B\x86";
        const float full = kavri::measure_text_width(p, text, kFont);
        for (const float fraction : {0.3f, 0.5f, 0.7f}) {
            SCOPED_TRACE(fraction);
            const ElidedText e = kavri::layout_elided_text(p, text, kFont, full * fraction);
            EXPECT_TRUE(e.elided);
            EXPECT_TRUE(valid_utf8(e.text.text));
            const std::string kept = e.text.text.substr(0, e.text.text.size() - kEllipsis.size());
            EXPECT_EQ(kept.size() % 3, 0u);
            EXPECT_TRUE(text.starts_with(kept));
        }
    });
}

TEST(ExpireStatusMessage, FiveSecondsFromFirstSight) {
    kavri::testing::HeadlessContext headless;
    kavri::StatusMessageTimer timer;
    const kavri::StatusMessage saved{"Saved", "take.wav"};
    // Runs one frame at the clock time `now` and reads the repaint deadline after the timer has
    // had its turn in that same frame.
    auto expire = [&](double now, std::optional<kavri::StatusMessage> message, std::optional<double>* deadline = nullptr) {
        bool expired = false;
        headless.frame_at(now, [&] {
            expired = kavri::expire_status_message(timer, headless.kit(), message);
            if (deadline != nullptr) {
                *deadline = headless.kit().repaint_deadline();
            }
        });
        return expired;
    };
    std::optional<double> deadline;
    EXPECT_FALSE(expire(10.0, saved, &deadline));
    ASSERT_TRUE(deadline.has_value());
    EXPECT_DOUBLE_EQ(*deadline, 15.0);
    EXPECT_FALSE(expire(13.0, saved, &deadline));  // the same message does not extend it
    EXPECT_DOUBLE_EQ(*deadline, 15.0);
    // The end is inclusive: first seen at 10, the message expires at exactly 15.
    EXPECT_TRUE(expire(15.0, saved));

    // A changed secondary text restarts the five seconds.
    EXPECT_FALSE(expire(20.0, saved));
    // Counted from 20, the message would be gone at 26; counted from the change at 24, it lasts
    // until 29.
    EXPECT_FALSE(expire(24.0, kavri::StatusMessage{"Saved", "other.wav"}));
    EXPECT_FALSE(expire(26.0, kavri::StatusMessage{"Saved", "other.wav"}));
    EXPECT_TRUE(expire(29.0, kavri::StatusMessage{"Saved", "other.wav"}));

    // No message resets: shown again, it has five whole seconds.
    EXPECT_FALSE(expire(30.0, saved));
    EXPECT_FALSE(expire(34.0, std::nullopt, &deadline));
    EXPECT_FALSE(deadline.has_value());
    // Without the reset at 34 this would be the fifth second since 30, and the message would
    // expire here.
    EXPECT_FALSE(expire(35.0, saved));
    EXPECT_FALSE(expire(39.9, saved));
    EXPECT_TRUE(expire(40.0, saved));
}

// One label costs its text width plus 14. Four cost 4 * 14 = 56 and another 3 for the three gaps
// between them; an empty row has no width.
TEST(LabelRowWidth, LabelsPlusTheirRoomAndGaps) {
    in_frame([](const kavri::Painter& painter) {
        constexpr TextFont kButton{kavri::FontFamily::Button, 14.0f};
        const std::string_view labels[] = {"Voice", "Edit", "View", "Help"};
        float widths[4] = {};
        for (int i = 0; i < 4; ++i) widths[i] = kavri::measure_text_width(painter, labels[i], kButton);
        ASSERT_GT(widths[0], 0.0f);
        EXPECT_FLOAT_EQ(kavri::measure_label_row_width(painter, {}), 0.0f);
        EXPECT_FLOAT_EQ(kavri::measure_label_row_width(painter, std::span(labels, 1)), widths[0] + 14.0f);
        EXPECT_FLOAT_EQ(kavri::measure_label_row_width(painter, labels),
                        widths[0] + widths[1] + widths[2] + widths[3] + 4 * 14.0f + 3.0f);
    });
}

}  // namespace
