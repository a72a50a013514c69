#pragma once
// What the studio widgets share for their product texts.
//
// [UI thread, inside a pass]

#include "kavri/i18n/text_catalog.hpp"

namespace kavri_studio::detail {

// `catalog` looking up in the current context's active UI language (the
// catalogue's own language outside a context).
kavri::TextCatalog in_active_language(kavri::TextCatalog catalog);

}  // namespace kavri_studio::detail
