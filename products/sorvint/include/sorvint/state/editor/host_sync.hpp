#pragma once
// Following the host: the language and dark preference it writes into the
// editor's UI memory, the user's own language choice (kept in
// preferences.json) and the editor's theme (applied at the first frame,
// changed by the settings panel and saved to settings.json). [editor-thread]

#include <cstdint>
#include <optional>
#include <string>

#include "kavri/ui_language.hpp"
#include "sorvint/state/theme_choice.hpp"

namespace kavri {
class KitContext;
}

namespace sorvint {

struct HostSyncState {
    bool language_initialised = false;
    std::optional<std::string> kept_language;                    // the language choice as last read or written
    kavri::UiLanguage host_language = kavri::UiLanguage::Unset;  // last applied
    std::optional<ThemeChoice> applied_theme;                    // none until the first frame applies one
    std::uint8_t appearance = 2;                                 // effective, as last applied
    std::uint8_t accent = 3;
    std::optional<bool> host_dark;  // the host's last dark preference; none while it said nothing
};

// Stores true under "quelor-host-language-locked" in the kit's UI state,
// where host_language_locked reads it; a second store replaces the first.
void write_language_locked(kavri::KitContext& kit);

// On the first call, gives the kit its memory from "preferences.json" in the
// data folder (unless it has some) and initialises its language from the
// choice stored there, else the system's. Then writes the file whenever the
// user's choice changed, and shows a new host language (locked to the host)
// without storing it.
void sync_host_language(HostSyncState& sync, kavri::KitContext& kit);

// Applies the start-up theme on the first call, with the host's dark
// preference in place of its appearance when the host gave one; later, a
// changed host preference changes the appearance only.
void sync_host_theme(HostSyncState& sync, kavri::KitContext& kit);

// Applies `choice`, saves it and asks for another frame.
void set_editor_theme(HostSyncState& sync, kavri::KitContext& kit, ThemeChoice choice);

// Writes the choice's appearance and accent into settings.json (default
// settings when there is no file); nothing is written when the file cannot
// be read, and a failed write is ignored.
void save_theme_choice(ThemeChoice choice);

}  // namespace sorvint
