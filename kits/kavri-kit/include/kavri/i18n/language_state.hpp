#pragma once
// The two records of the UI language: the active byte (temporary UI memory,
// "kavri.language.active") and the chosen tag (the context's persisted store,
// "kavri.language.selection").
//
// [UI thread]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_id.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

class KitContext;

inline constexpr std::string_view kActiveLanguageKey = "kavri.language.active";
inline constexpr std::string_view kLanguageSelectionKey = "kavri.language.selection";

inline constexpr KitId active_language_id() { return KitId::of(kActiveLanguageKey); }

// The tag stored as the selection: "en", "zh-CN", "zh-Hant", "ja", "ko",
// "de", "fr", "es", "pt", "ru" for 0 to 9; none for anything else.
std::optional<std::string_view> language_selection_tag(UiLanguage language);

// Writes the active language byte, replacing any earlier one.
void store_active_language(KitContext& context, UiLanguage language);

// Writes the language's tag as the persisted selection (when the context has
// a persisted store), then the active byte. A language outside 0 to 9 is
// taken as English.
void persist_language_selection(KitContext& context, UiLanguage language);

// The persisted selection; none when nothing is stored, the value is not a
// text, or the context has no persisted store.
std::optional<std::string> read_language_selection(const KitContext& context);

}  // namespace kavri
