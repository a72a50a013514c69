/*
 * Sets the active language on a by-value copy of the catalogue, so the caller's own keeps the
 * language it had.
 */
#include "studio_text.hpp"

#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"

namespace kavri_studio::detail {

kavri::TextCatalog in_active_language(kavri::TextCatalog catalog) {
    if (const kavri::KitContext* kit = kavri::current_kit_context()) {
        catalog.active = kavri::read_active_language(*kit);
    }
    return catalog;
}

}  // namespace kavri_studio::detail
