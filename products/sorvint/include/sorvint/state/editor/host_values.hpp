#pragma once
// What the host says of its appearance and language, kept in the editor's
// UI memory: the frame-surface loop writes them, the editor state reads them.

#include <optional>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/ui_language.hpp"

namespace sorvint {

inline constexpr kavri::KitId kHostDarkKey = kavri::KitId::of("quelor-host-dark");
inline constexpr kavri::KitId kHostLanguageKey = kavri::KitId::of("quelor-host-language");
inline constexpr kavri::KitId kHostLanguageLockedKey = kavri::KitId::of("quelor-host-language-locked");

// [UI thread of `kit`] None while the host has not said.
std::optional<bool> read_host_dark(const kavri::KitContext& kit);
void write_host_dark(kavri::KitContext& kit, bool dark);

// The host's language; Unset (10) while the host has not said.
kavri::UiLanguage read_host_language(const kavri::KitContext& kit);
void write_host_language(kavri::KitContext& kit, kavri::UiLanguage language);

}  // namespace sorvint
