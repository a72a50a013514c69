/*
 * Looks up the kit's own texts by key, either for a given language or for the one active in a
 * context. It also adapts two kinds of finished text to a language: numbers get a decimal comma
 * where that is usual, and known preset categories get a translated heading. Input that does not
 * qualify comes back unchanged.
 */
#include "kavri/i18n/kit_texts.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "i18n/kit_text_tables.hpp"
#include "kavri/i18n/language_choice.hpp"

namespace kavri {

std::string_view lookup_kit_text(UiLanguage language, std::string_view key) {
    return translate_text(detail::kit_text_tables(language), key);
}

TextCatalog kit_text_catalog(const KitContext& context) {
    return detail::kit_text_tables(read_active_language(context));
}

std::string_view localized_kit_text(const KitContext& context, std::string_view key) {
    return lookup_kit_text(read_active_language(context), key);
}

// Changes the text only if all of it is one number: "-12.5" becomes "-12,5", while "1.5 dB" and
// "1.2.3" stay, because parsing stops before their end.
std::string localize_decimal_point(UiLanguage language, std::string text) {
    const auto index = static_cast<std::uint8_t>(language);
    // 5 to 9 are German to Russian, the languages that get a comma.
    if (index < 5 || index > 9) return text;
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return text;
    std::string_view number = text;
    constexpr std::string_view kMinusSign = "\u2212";
    // from_chars does not know the typographic minus, so it is skipped first. Only the view
    // shrinks; `point` still indexes the whole text.
    if (number.starts_with(kMinusSign)) number.remove_prefix(kMinusSign.size());
    // from_chars takes a leading "-" but no "+"; one sign at most.
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        if (number.starts_with('-')) return text;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large or small for a double is still well formed, so it counts.
    const bool parsed = error == std::errc{} || error == std::errc::result_out_of_range;
    if (!parsed || end != number.data() + number.size()) return text;
    text[point] = ',';
    return text;
}

namespace {

// The headings of languages 1 to 9; empty: the English label is shown.
struct CategoryRow {
    std::string_view english;
    std::array<std::string_view, 9> headings;
};

constexpr std::array<CategoryRow, 9> kCategories = {{
    {"FX", {"创意特效", "創意特效", "", "", "", "", "", "", ""}},
    {"Pop", {"流行", "流行", "ポップ", "", "", "", "", "", ""}},
    {"R&B", {"R&B / 说唱", "R&B / 饒舌", "", "", "", "", "", "", ""}},
    {"Rock", {"摇滚 / 现场", "搖滾 / 現場", "", "", "", "", "", "", ""}},
    {"Voice", {"人声 / 旁白", "人聲 / 旁白", "ボイス", "보이스", "Sprache", "Voix", "Voz", "Voz", "Голос"}},
    {"Choir", {"和声 / 合唱", "和聲 / 合唱", "クワイア", "콰이어", "Chor", "Chœur", "Coro", "Coral", "Хор"}},
    {"Studio", {"录音棚", "錄音室", "スタジオ", "스튜디오", "", "", "", "", "Студия"}},
    {"Broadcast", {"播客 / 广播", "播客 / 廣播", "ブロードキャスト", "브로드캐스트", "", "", "", "", "Эфир"}},
    {"User", {"用户预设", "使用者預設", "ユーザー", "사용자", "Eigene", "Utilisateur", "Usuario", "Usuário", "Мои"}},
}};

}  // namespace

// The result may be `label` itself, so its characters must outlive the result.
std::string_view localize_preset_category(std::string_view label, UiLanguage language) {
    const auto index = static_cast<std::uint8_t>(language);
    if (index < 1 || index > 9) return label;
    for (const CategoryRow& row : kCategories) {
        if (row.english != label) continue;
        // English has no column, hence the shift: German is 5 and reads headings[4], "Sprache" for
        // "Voice".
        const std::string_view heading = row.headings[index - 1];
        return heading.empty() ? label : heading;
    }
    return label;
}

}  // namespace kavri
