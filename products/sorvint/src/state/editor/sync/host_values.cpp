/*
 * Typed reads and writes of the host's dark flag and language in the kit's UI state, one key each;
 * a language not yet written reads as Unset, while a missing dark flag stays nullopt.
 */
#include "sorvint/state/editor/host_values.hpp"

namespace sorvint {

std::optional<bool> read_host_dark(const kavri::KitContext& kit) {
    return kavri::read_ui_state<bool>(kit, kHostDarkKey);
}

void write_host_dark(kavri::KitContext& kit, bool dark) { kavri::write_ui_state<bool>(kit, kHostDarkKey, dark); }

kavri::UiLanguage read_host_language(const kavri::KitContext& kit) {
    return kavri::read_ui_state<kavri::UiLanguage>(kit, kHostLanguageKey).value_or(kavri::UiLanguage::Unset);
}

void write_host_language(kavri::KitContext& kit, kavri::UiLanguage language) {
    kavri::write_ui_state<kavri::UiLanguage>(kit, kHostLanguageKey, language);
}

}  // namespace sorvint
