#include "sorvint/state/editor/host_sync.hpp"

#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/persisted_store.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/plugin/abi/plugin_startup.hpp"
#include "sorvint/state/editor/host_values.hpp"
#include "sorvint/state/data_folder.hpp"
#include "sorvint/state/settings.hpp"

namespace sorvint {

namespace {

constexpr std::uint8_t kLight = 1;
constexpr std::uint8_t kDark = 2;

// The kit's kept memory (the user's language choice) in the data folder.
constexpr std::string_view kPreferencesFile = "preferences.json";

void attach_preferences(kavri::KitContext& kit) {
    if (kit.persisted() != nullptr) return;
    if (const auto folder = data_dir()) kit.attach_persisted(kavri::PersistedStore::open(*folder / kPreferencesFile));
}

// Writes the kit's memory when the language choice changed since it was read
// or last written; a failed write is ignored, as the theme's is.
void keep_language_choice(HostSyncState& sync, kavri::KitContext& kit) {
    std::optional<std::string> chosen = kavri::read_language_selection(kit);
    if (chosen == sync.kept_language) return;
    sync.kept_language = std::move(chosen);
    if (const kavri::PersistedStore* store = kit.persisted()) (void)store->save();
}

ThemeChoice with_appearance(ThemeChoice choice, std::uint8_t appearance) {
    return ThemeChoice{(choice.bits & 0xff00ffffu) | (std::uint32_t{appearance} << 16)};
}

void apply(HostSyncState& sync, kavri::KitContext& kit, ThemeChoice choice) {
    apply_editor_theme(kit, choice);
    sync.applied_theme = choice;
    sync.appearance = choice.appearance();
    sync.accent = choice.accent();
}

}  // namespace

void write_language_locked(kavri::KitContext& kit) { kavri::write_ui_state<bool>(kit, kHostLanguageLockedKey, true); }

void sync_host_language(HostSyncState& sync, kavri::KitContext& kit) {
    if (!sync.language_initialised) {
        attach_preferences(kit);
        kavri::init_ui_language(kit);
        sync.kept_language = kavri::read_language_selection(kit);
        sync.language_initialised = true;
    }
    keep_language_choice(sync, kit);
    const kavri::UiLanguage language = read_host_language(kit);
    if (language == kavri::UiLanguage::Unset || language == sync.host_language) return;
    sync.host_language = language;
    // The host's language is shown, not kept: the user's own choice stays stored.
    kavri::store_active_language(kit, language);
    kit.request_repaint();
    write_language_locked(kit);
}

void sync_host_theme(HostSyncState& sync, kavri::KitContext& kit) {
    const std::optional<bool> host_dark = read_host_dark(kit);
    if (!sync.applied_theme) {
        const std::optional<ThemeChoice> kept = startup_theme_choice();
        const ThemeChoice start = kept ? *kept : load_theme_choice();
        sync.host_dark = host_dark;
        apply(sync, kit, host_dark ? with_appearance(start, *host_dark ? kDark : kLight) : start);
        return;
    }
    if (!host_dark || host_dark == sync.host_dark) return;
    sync.host_dark = host_dark;
    // The first two bytes keep only their lowest bit; the accent stays.
    const ThemeChoice applied{sync.applied_theme->bits & 0xffff0101u};
    apply(sync, kit, with_appearance(applied, *host_dark ? kDark : kLight));
}

void set_editor_theme(HostSyncState& sync, kavri::KitContext& kit, ThemeChoice choice) {
    apply(sync, kit, choice);
    save_theme_choice(choice);
    kit.request_repaint();
}

void save_theme_choice(ThemeChoice choice) {
    // An unreadable file is left as it is rather than replaced by defaults.
    auto settings = settings_load();
    if (!settings) return;
    settings->appearance.appearance = std::string(appearance_setting_text(choice.appearance()));
    settings->appearance.accent = std::string(accent_setting_text(choice.accent()));
    (void)settings_write(*settings);
}

}  // namespace sorvint
