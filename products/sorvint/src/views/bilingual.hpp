#pragma once
// A view's text written in English and in Chinese: the labels that are
// literals rather than catalogue keys, shown in Chinese when the UI
// language is Chinese.

#include <string_view>

namespace sorvint::detail {

struct Bilingual {
    std::string_view english;
    std::string_view chinese;
    constexpr std::string_view in(bool chinese_text) const { return chinese_text ? chinese : english; }
};

}  // namespace sorvint::detail
