#pragma once
// The UI language: locale tags mapped to a language, the start-up choice and
// the user's choice.
//
// [UI thread] for the functions that take a context.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/components/select.hpp"

#include "kavri/ui_language.hpp"

namespace kavri {

class KitContext;

// The supported language a locale tag names ("de_DE.UTF-8", "zh-Hant-TW",
// "C"); Unset when it names none or is malformed.
UiLanguage language_from_locale_tag(std::string_view tag);

// The language of the first tag that maps to 0 to 9; Unset when none does.
UiLanguage first_supported_language(std::span<const std::string> tags);

// The language's own name ("English", "简体中文", … "Русский"), the same in
// every language; English's for Unset.
std::string_view native_language_name(UiLanguage language);

// The ten languages as select options in UiLanguage order, each labelled
// with its own name.
std::vector<SelectOption> build_language_choices();

// The start-up choice: the persisted selection when it names a language,
// else the first supported of the user's preferred languages, else English.
// Stores it as the active language; the selection is not written.
void init_ui_language(KitContext& context);
// The same over a given preferred-language list.
void init_ui_language(KitContext& context, std::span<const std::string> preferred);

// The user's choice: persists its tag, makes it active and asks for a new frame at once.
void set_active_language(KitContext& context, UiLanguage language);

// The stored active byte; Unset when none is stored.
UiLanguage read_language_setting(const KitContext& context);
// The active language, Unset read as English.
UiLanguage read_active_language(const KitContext& context);
// The same under the editor views' name.
inline UiLanguage active_ui_language(const KitContext& context) { return read_active_language(context); }

// Whether the active language's tag begins with "zh" (either Chinese);
// Unset reads as English, so false.
bool language_is_chinese(const KitContext& context);

}  // namespace kavri
