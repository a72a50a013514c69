/*
 * Checks the gallery's option parser from both sides: argument lists it must accept, read back
 * field by field, and lists it must refuse with an exact message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery_options.hpp"

namespace {

using gallery::parse_gallery_options;

TEST(GalleryOptions, AllOptions) {
    // `--reduced-motion` and `--borderless` take no value: the first is followed directly by
    // another option, and the second ends the list.
    const std::vector<std::string> args = {"--appearance", "light", "--accent",     "graphite", "--reduced-motion",
                                           "--section",    "palette", "--frames", "12",       "--ready-after", "3",
                                           "--language",   "zh-Hant", "--borderless"};
    const auto o = parse_gallery_options(args);
    ASSERT_TRUE(o.has_value()) << o.error();
    EXPECT_EQ(o->appearance, kavri::Appearance::Light);
    EXPECT_EQ(o->accent, kavri::AccentColor::Graphite);
    EXPECT_TRUE(o->reduced_motion);
    EXPECT_EQ(o->section, "palette");
    EXPECT_EQ(o->frames, 12u);
    EXPECT_EQ(o->ready_after, 3u);
    EXPECT_EQ(o->language, kavri::UiLanguage::TraditionalChinese);
    EXPECT_TRUE(o->borderless);
    // An empty list is valid; options that were not given stay empty optionals, so a caller can
    // tell them from a chosen value.
    const auto none = parse_gallery_options({});
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->appearance.has_value());
    EXPECT_FALSE(none->frames.has_value());
    EXPECT_FALSE(none->borderless);
}

TEST(GalleryOptions, BadArgumentsNameThemselves) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The numbers cover a zero frame count, trailing text and a minus sign: "12x" must not pass as
    // 12. A missing value has its own message, and an unknown option is reported by name.
    const Case cases[] = {
        {{"--appearance", "sepia"}, "bad value 'sepia' for option '--appearance'"},
        {{"--accent"}, "option '--accent' needs a value"},
        {{"--frames", "0"}, "bad value '0' for option '--frames'"},
        {{"--frames", "12x"}, "bad value '12x' for option '--frames'"},
        {{"--ready-after", "-1"}, "bad value '-1' for option '--ready-after'"},
        {{"--language", "xx"}, "bad value 'xx' for option '--language'"},
        {{"--language", "en--US"}, "bad value 'en--US' for option '--language'"},
        {{"--colour", "red"}, "unknown option '--colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const auto o = parse_gallery_options(c.args);
        // Stops here on an unexpected success, since reading `error()` from a result that holds a
        // value is not allowed.
        ASSERT_FALSE(o.has_value());
        EXPECT_EQ(o.error(), c.error);
    }
}

}  // namespace
