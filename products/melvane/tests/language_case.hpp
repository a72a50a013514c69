#pragma once
// One row of the tables that check a text in each UI language.

#include <string>

#include "kavri/ui_language.hpp"

namespace app::testing {

struct LanguageCase {
    const char* name;
    kavri::UiLanguage language;
    std::string text;  // as the window shows it in `language`
};

}  // namespace app::testing
