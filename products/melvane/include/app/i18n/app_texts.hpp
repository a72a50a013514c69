#pragma once
// The application's message catalogue: English and nine other languages,
// keys dotted ("menu.file", "notice.saved"), placeholders "{name}".

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/ui_language.hpp"

namespace app {

// The catalogue looking up in `active` (Unset read as English).
kavri::TextCatalog app_text_catalog(kavri::UiLanguage active);
// The same in the context's active language. [UI thread]
kavri::TextCatalog app_text_catalog(const kavri::KitContext& context);

}  // namespace app
