/*
 * Decides which language the interface uses and answers questions about it. At start a saved
 * choice is tried first, then the preferred locale tags in order, and English if neither names a
 * supported language. All tags go through one parser, which reduces a locale name to a supported
 * language or Unset. Later the active language is read from the UI state, and a change by the user
 * is saved as well as made active.
 */
#include "kavri/i18n/language_choice.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "kavri/i18n/language_state.hpp"
#include "kavri/kit_context.hpp"
#include "platform/ui_languages.hpp"

namespace kavri {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The UTF-8 white space characters other than ASCII's.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The length of the white space character `text` starts (or, with `at_end`, ends) with; 0 when none.
std::size_t space_length(std::string_view text, bool at_end) {
    if (text.empty()) return 0;
    const char edge = at_end ? text.back() : text.front();
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
    auto matches = [&](std::string_view space) { return at_end ? text.ends_with(space) : text.starts_with(space); };
    for (const auto space : kWideSpaces) {
        if (matches(space)) return space.size();
    }
    return 0;
}

// Removes whole characters, so a multi-byte space is never cut in the middle.
std::string_view trim(std::string_view text) {
    while (const auto n = space_length(text, false)) text.remove_prefix(n);
    while (const auto n = space_length(text, true)) text.remove_suffix(n);
    return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// True for an empty text; the caller's subtags have already been checked to be non-empty.
bool letters_only(std::string_view text) {
    for (const char c : text) {
        if (!is_ascii_letter(c)) return false;
    }
    return true;
}

// The Chinese variant named by the subtags after "zh".
UiLanguage chinese_variant(const std::vector<std::string>& subtags) {
    // Skips up to three extended language subtags of three letters. For "zh-yue-HK" it passes
    // "yue" and decides by "hk", which gives Traditional Chinese.
    std::size_t next = 1;
    while (next < subtags.size() && next <= 3 && subtags[next].size() == 3 && letters_only(subtags[next])) ++next;
    if (next >= subtags.size()) return UiLanguage::SimplifiedChinese;
    const std::string& subtag = subtags[next];
    if (subtag == "hant") return UiLanguage::TraditionalChinese;
    if (subtag == "hans") return UiLanguage::SimplifiedChinese;
    // Four letters name a script, and one other than the two above is not supported. Four
    // characters with a digit among them are no script, so the default applies.
    if (subtag.size() == 4) return letters_only(subtag) ? UiLanguage::Unset : UiLanguage::SimplifiedChinese;
    if (subtag == "tw" || subtag == "hk" || subtag == "mo") return UiLanguage::TraditionalChinese;
    return UiLanguage::SimplifiedChinese;
}

// Each language in its own name, in UiLanguage order.
constexpr std::array<std::string_view, 10> kNativeNames = {"English", "简体中文", "繁體中文", "日本語",    "한국어",
                                                           "Deutsch", "Français", "Español",  "Português", "Русский"};

}  // namespace

std::string_view native_language_name(UiLanguage language) {
    const auto index = static_cast<std::size_t>(language);
    return index < kNativeNames.size() ? kNativeNames[index] : kNativeNames[0];
}

// The options follow UiLanguage order, so an option's index equals the language's value.
std::vector<SelectOption> build_language_choices() {
    std::vector<SelectOption> options;
    options.reserve(kNativeNames.size());
    for (const std::string_view name : kNativeNames) {
        options.push_back({std::nullopt, name});
    }
    return options;
}

// Accepts both POSIX and BCP 47 spellings. " de_DE.UTF-8" is trimmed, loses its encoding, splits
// into "de" and "de", and gives German.
UiLanguage language_from_locale_tag(std::string_view tag) {
    tag = trim(tag);
    // Cuts off the encoding or modifier; the second trim is for spaces that stood before the cut.
    tag = trim(tag.substr(0, tag.find_first_of(".@")));
    // The POSIX default locales name no language and would otherwise end as Unset.
    if (equals_ignoring_ascii_case(tag, "c") || equals_ignoring_ascii_case(tag, "posix")) return UiLanguage::English;

    // Begins with one empty subtag, so back() is valid for the first character.
    std::vector<std::string> subtags(1);
    for (const char c : tag) {
        if (c == '-' || c == '_') {
            subtags.emplace_back();
        } else if (is_ascii_letter(c) || is_ascii_digit(c)) {
            subtags.back() += ascii_lower(c);
        } else {
            return UiLanguage::Unset;
        }
    }
    for (const auto& subtag : subtags) {
        // Catches an empty tag, doubled, leading or trailing separators, and subtags above the BCP
        // 47 limit of 8 characters.
        if (subtag.empty() || subtag.size() > 8) return UiLanguage::Unset;
    }

    struct Primary {
        std::string_view code;
        UiLanguage language;
    };
    static constexpr std::array<Primary, 8> kPrimaries = {{
        {"en", UiLanguage::English},
        {"ja", UiLanguage::Japanese},
        {"ko", UiLanguage::Korean},
        {"de", UiLanguage::German},
        {"fr", UiLanguage::French},
        {"es", UiLanguage::Spanish},
        {"pt", UiLanguage::Portuguese},
        {"ru", UiLanguage::Russian},
    }};
    // Only Chinese looks past the first subtag; elsewhere the region is ignored, so "pt-BR" and
    // "pt-PT" both give Portuguese.
    if (subtags.front() == "zh") return chinese_variant(subtags);
    for (const auto& primary : kPrimaries) {
        if (subtags.front() == primary.code) return primary.language;
    }
    return UiLanguage::Unset;
}

// Unsupported tags are passed over: "it-IT" followed by "fr-FR" gives French.
UiLanguage first_supported_language(std::span<const std::string> tags) {
    for (const auto& tag : tags) {
        const UiLanguage language = language_from_locale_tag(tag);
        if (language != UiLanguage::Unset) return language;
    }
    return UiLanguage::Unset;
}

void init_ui_language(KitContext& context, std::span<const std::string> preferred) {
    UiLanguage language = UiLanguage::Unset;
    // The saved tag is parsed like any other, so an unreadable one falls through to the preferred
    // languages.
    if (const auto selection = read_language_selection(context)) language = language_from_locale_tag(*selection);
    if (language == UiLanguage::Unset) language = first_supported_language(preferred);
    if (language == UiLanguage::Unset) language = UiLanguage::English;
    // Stored as active but not persisted: a language taken from the system is not turned into a
    // saved choice, and the next start looks at the system again.
    store_active_language(context, language);
}

void init_ui_language(KitContext& context) { init_ui_language(context, platform::preferred_ui_languages()); }

void set_active_language(KitContext& context, UiLanguage language) {
    persist_language_selection(context, language);
    context.request_repaint();
}

// Unset here means that no language has been stored in this context yet; read_active_language
// turns that into English.
UiLanguage read_language_setting(const KitContext& context) {
    return read_ui_state<UiLanguage>(context, active_language_id()).value_or(UiLanguage::Unset);
}

UiLanguage read_active_language(const KitContext& context) {
    const UiLanguage language = read_language_setting(context);
    return language == UiLanguage::Unset ? UiLanguage::English : language;
}

// Covers both Chinese variants, since their tags "zh-CN" and "zh-Hant" share the prefix.
bool language_is_chinese(const KitContext& context) {
    const auto tag = language_selection_tag(read_active_language(context));
    return tag.has_value() && tag->starts_with("zh");
}

}  // namespace kavri
