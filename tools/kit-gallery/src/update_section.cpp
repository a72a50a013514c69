/*
 * Draws the section from one shared dialog state that the phase buttons, the menu entry and the
 * sheet work on. The first call stores that state in the kit, and later frames find it there.
 * Within a frame the buttons write first, then the menu entry is drawn, then the sheet is shown
 * from a copy of the state, and its answers are written back last. Reads and writes of the state's
 * changing fields here go through its mutex.
 */
#include "update_section.hpp"

#include <imgui.h>

#include <memory>
#include <string>
#include <utility>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu.hpp"
#include "update/ui/dialog_texts.hpp"
#include "update/ui/update_dialog.hpp"
#include "update/ui/update_menu_entry.hpp"
#include "update/ui/update_sheet.hpp"

namespace gallery {

namespace {

const update::Download kRelease{"1.2.0", "melvane-1.2.0-linux-x64.AppImage", 4194304, std::string(64, '0'),
                                "https://downloads.example/melvane-1.2.0-linux-x64.AppImage", "linux-x64", "x86_64",
                                "appimage"};

// The scripted state, stored where the menu entry finds it.
std::shared_ptr<update::UpdateDialogState> scripted_state(kavri::KitContext& kit) {
    // A state already stored wins, so a phase picked earlier survives; the values below are set
    // just once, when none is found.
    if (auto state = update::find_update_state(kit)) return state;
    auto state = std::make_shared<update::UpdateDialogState>();
    state->product = "melvane";
    state->current_version = "0.1.0";
    state->phase = update::phase::Available{kRelease};
    kavri::write_ui_state(kit, update::update_state_id(), update::UpdateStateEntry{state});
    return state;
}

}  // namespace

float draw_update_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    kavri::KitContext* kit = kavri::current_kit_context();
    // Without a current kit there is nowhere to keep the state, so nothing is drawn and the
    // section takes no height.
    if (kit == nullptr) return 0.0f;
    const std::shared_ptr<update::UpdateDialogState> state = scripted_state(*kit);
    painter.text(origin, kavri::FontFamily::Emphasis, 14.0f, palette.text, "Software update");

    // One 120-point button per phase, 140 points apart.
    const std::pair<const char*, update::UpdatePhase> phases[] = {
        {"Available…", update::phase::Available{kRelease}},
        {"Downloading…", update::phase::Downloading{kRelease.size / 4, kRelease.size}},
        {"Ready…", update::phase::Ready{kRelease, "/tmp/melvane-1.2.0-linux-x64.AppImage", std::nullopt}},
    };
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        ImGui::SetCursorScreenPos({origin.x + static_cast<float>(i) * 140.0f, origin.y + 28.0f});
        if (kavri::show_text_button(kavri::set_button_width(kavri::secondary_button(phases[i].first), 120.0f)).clicked) {
            // The click is stored before the copy is taken further down, so the sheet opens in the
            // same frame.
            const std::scoped_lock lock(state->mutex);
            state->phase = phases[i].second;
            state->open = true;
        }
    }

    // The entry as the application's Help menu shows it.
    ImGui::SetCursorScreenPos({origin.x, origin.y + 68.0f});
    kavri::show_menu_bar([&] {
        kavri::show_menu_button("Help", [&] { (void)update::show_update_menu_entry(*kit); });
    });

    // Copies taken under the lock let the sheet be drawn without holding it; the lock is taken
    // again only to store the result.
    update::UpdatePhase phase;
    bool open = false;
    bool automatic = false;
    {
        const std::scoped_lock lock(state->mutex);
        phase = state->phase;
        open = state->open;
        automatic = state->prefs.automatic;
    }
    if (open) {
        const update::DialogFrame frame = update::show_update_sheet(
            *kit, update::update_dialog_id(), state->current_version, automatic, phase, update::update_dialog_texts(*kit));
        const std::scoped_lock lock(state->mutex);
        // Only the automatic switch is acted on; other actions are dropped, so pressing them
        // leaves the phase as it was.
        for (const update::DialogAction& a : frame.actions) {
            if (const auto* flag = std::get_if<update::action::SetAutomatic>(&a)) state->prefs.automatic = flag->enabled;
        }
        if (frame.closed) state->open = false;
    }
    // A fixed height for the title, buttons and menu row; the sheet adds nothing to it.
    return 110.0f;
}

}  // namespace gallery
