#pragma once
// The user's preferred UI languages, as locale tags.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// [any-thread, while no thread changes the environment] Locale tags, most
// preferred first: the colon-separated entries of $LANGUAGE, then the first
// of $LC_ALL, $LC_MESSAGES and $LANG that is set and not empty. Empty when
// none of them says anything.
std::vector<std::string> preferred_ui_languages();

namespace detail {
// The rule of preferred_ui_languages over given values (none: not set).
std::vector<std::string> preferred_ui_languages_of(const std::optional<std::string>& language,
                                                   const std::optional<std::string>& lc_all,
                                                   const std::optional<std::string>& lc_messages,
                                                   const std::optional<std::string>& lang);
}  // namespace detail

}  // namespace platform
