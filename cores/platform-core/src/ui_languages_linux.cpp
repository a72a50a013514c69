/*
 * Builds an ordered list of language preferences from the locale variables: first the entries of
 * LANGUAGE, then a single value from the other three. Values are passed on as written, with
 * duplicates and encoding suffixes kept.
 */
#include "platform/ui_languages.hpp"

#include <string_view>

#include "platform/environment.hpp"

namespace platform {

namespace detail {

std::vector<std::string> preferred_ui_languages_of(const std::optional<std::string>& language,
                                                   const std::optional<std::string>& lc_all,
                                                   const std::optional<std::string>& lc_messages,
                                                   const std::optional<std::string>& lang) {
    std::vector<std::string> tags;
    if (language) {
        std::string_view rest = *language;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto entry = rest.substr(0, colon);
            // Empty entries are dropped: "de::en" gives "de" and "en".
            if (!entry.empty()) tags.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // The order is the precedence: the first value that is set and not empty wins, and the later
    // ones are not looked at.
    for (const auto* value : {&lc_all, &lc_messages, &lang}) {
        if (*value && !(*value)->empty()) {
            tags.push_back(**value);
            break;
        }
    }
    return tags;
}

}  // namespace detail

std::vector<std::string> preferred_ui_languages() {
    return detail::preferred_ui_languages_of(environment_variable("LANGUAGE"), environment_variable("LC_ALL"),
                                             environment_variable("LC_MESSAGES"), environment_variable("LANG"));
}

}  // namespace platform
