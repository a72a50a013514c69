/*
 * Keeps the chosen language in two places: the UI state, which holds the active value, and the
 * persisted store, which holds it as a locale tag. Storing touches only the first, persisting
 * updates both.
 */
#include "kavri/i18n/language_state.hpp"

#include <array>
#include <cstdint>

#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

// Indexed by UiLanguage. Each tag must parse back to its own language in language_from_locale_tag,
// or a saved choice would change on the next start.
constexpr std::array<std::string_view, 10> kSelectionTags = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                             "de", "fr",    "es",      "pt", "ru"};

}  // namespace

std::optional<std::string_view> language_selection_tag(UiLanguage language) {
    const auto index = static_cast<std::uint8_t>(language);
    if (index >= kSelectionTags.size()) return std::nullopt;
    return kSelectionTags[index];
}

void store_active_language(KitContext& context, UiLanguage language) {
    write_ui_state<UiLanguage>(context, active_language_id(), language);
}

void persist_language_selection(KitContext& context, UiLanguage language) {
    // A value without a tag becomes English first, so the dereference below always has one.
    if (!language_selection_tag(language)) language = UiLanguage::English;
    if (PersistedStore* store = context.persisted()) {
        store->set_string(kLanguageSelectionKey, *language_selection_tag(language));
    }
    store_active_language(context, language);
}

std::optional<std::string> read_language_selection(const KitContext& context) {
    const PersistedStore* store = context.persisted();
    if (store == nullptr) return std::nullopt;
    return store->get_string(kLanguageSelectionKey);
}

}  // namespace kavri
