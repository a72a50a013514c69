#pragma once
// Following the host: the language and dark preference it writes into the
// editor's UI memory, and the editor's theme (applied at the first frame,
// changed by the settings panel and saved to settings.json). [editor-thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/ui_language.hpp"
#include "sorvint/plugin/abi/theme_choice.hpp"

namespace kavri {
class KitContext;
}

namespace sorvint {

struct HostSyncState {
    bool language_initialised = false;
    kavri::UiLanguage host_language = kavri::UiLanguage::Unset;  // last applied
    std::optional<ThemeChoice> applied_theme;                    // none until the first frame applies one
    std::uint8_t appearance = 2;                                 // effective, as last applied
    std::uint8_t accent = 3;
    std::optional<bool> host_dark;  // the host's last dark preference; none while it said nothing
};

// Stores true under "quelor-host-language-locked" in the kit's UI state,
// where host_language_locked reads it; a second store replaces the first.
void write_language_locked(kavri::KitContext& kit);

// Initialises the kit's language on the first call; then a new host language
// becomes the kit's (locked to the host).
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
