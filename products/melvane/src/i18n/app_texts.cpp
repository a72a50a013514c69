/*
 * Builds the application's text catalog from one set of tables, for a language passed in or the
 * active one read from the kit context.
 */
#include "app/i18n/app_texts.hpp"

#include "i18n/app_text_tables.hpp"
#include "kavri/i18n/language_choice.hpp"

namespace app {

kavri::TextCatalog app_text_catalog(kavri::UiLanguage active) { return detail::app_text_tables(active); }

kavri::TextCatalog app_text_catalog(const kavri::KitContext& context) {
    return detail::app_text_tables(kavri::read_active_language(context));
}

}  // namespace app
