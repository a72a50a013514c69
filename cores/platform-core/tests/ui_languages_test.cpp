/*
 * Checks how the language settings of the environment become an ordered list of tags. The values
 * are passed as arguments, so no test has to change the process's real environment.
 */
#include "platform/ui_languages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using std::nullopt;
using Tags = std::vector<std::string>;

TEST(PreferredUiLanguages, LanguageListFirstThenTheFirstLocaleVariableSet) {
    struct Case {
        const char* name;
        // nullopt is an unset variable and "" one set to nothing; both are passed over. "it:de_CH"
        // with lang "en_US.UTF-8" gives three tags: the list split at its colon, then the one
        // locale value chosen.
        std::optional<std::string> language, lc_all, lc_messages, lang;
        Tags expected;
    } const cases[] = {
        {"nothing set", nullopt, nullopt, nullopt, nullopt, {}},
        {"lang alone", nullopt, nullopt, nullopt, "de_DE.UTF-8", {"de_DE.UTF-8"}},
        {"lc_all wins over the others", nullopt, "fr_FR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", {"fr_FR.UTF-8"}},
        {"empty lc_all skipped", nullopt, "", "ja_JP.UTF-8", "de_DE.UTF-8", {"ja_JP.UTF-8"}},
        {"empty values everywhere", "", "", "", "", {}},
        {"language list before the locale", "it:de_CH", nullopt, nullopt, "en_US.UTF-8", {"it", "de_CH", "en_US.UTF-8"}},
        {"empty list entries dropped", ":pt_BR::ru:", nullopt, nullopt, nullopt, {"pt_BR", "ru"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::preferred_ui_languages_of(c.language, c.lc_all, c.lc_messages, c.lang), c.expected);
    }
}

}  // namespace
}  // namespace platform
