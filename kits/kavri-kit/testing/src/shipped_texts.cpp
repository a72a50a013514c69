/*
 * Gathers the kit's shipped texts into one list of language tables that glyph checks can walk. The
 * constructor adds the kit's catalogue, then the chrome and category tables of each language, and
 * last a table of the languages' own names. Rows built on the fly are copied into rows_, while
 * catalogue tables are taken over as they are.
 */
#include "kavri/testing/shipped_texts.hpp"

#include <array>
#include <string_view>

#include "kavri/hosted/hosted_window.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/kit_context.hpp"

namespace kavri::testing {

namespace {

constexpr std::array<std::string_view, 9> kPresetCategories = {"FX",    "Pop",    "R&B",       "Rock", "Voice",
                                                               "Choir", "Studio", "Broadcast", "User"};

}  // namespace

ShippedTexts::ShippedTexts() {
    const KitContext context;
    add(kit_text_catalog(context));
    std::vector<CatalogEntry> names;
    for (std::uint8_t byte = 0; byte < 10; ++byte) {
        const auto language = static_cast<UiLanguage>(byte);
        add(language, dialog_text_rows(hosted_chrome_strings(language)));
        add(language, hosted_chrome_text_rows(hosted_chrome_texts(language)));
        std::vector<CatalogEntry> headings;
        for (const std::string_view category : kPresetCategories) {
            headings.push_back({category, localize_preset_category(category, language)});
        }
        add(language, headings);
        names.push_back({*language_selection_tag(language), native_language_name(language)});
    }
    // All ten names share one table keyed by language tag, so faults in it are listed under
    // English whatever script the name uses.
    add(UiLanguage::English, names);
}

void ShippedTexts::add(const TextCatalog& catalog) {
    tables_.push_back({catalog.default_entries, UiLanguage::English});
    tables_.insert(tables_.end(), catalog.languages.begin(), catalog.languages.end());
}

void ShippedTexts::add(UiLanguage language, std::span<const CatalogEntry> rows) {
    // A deque leaves its elements in place when it grows at the end, so tables added earlier keep
    // pointing at valid rows.
    tables_.push_back({rows_.emplace_back(rows.begin(), rows.end()), language});
}

}  // namespace kavri::testing
