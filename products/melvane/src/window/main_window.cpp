/*
 * Opens the main window and runs the program's event loop until the window closes. Launching sets
 * up the toolkit context, its preference store and fonts, then the window, and last the app state,
 * and a failure to open the window or build the state returns its message. Each turn of the loop
 * collects events and draws one frame, in which update_frame does the work and an automatic save
 * follows when it is due. Leaving the loop shuts the app down and writes the store a last time.
 */
#include "app/window/main_window.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/state/frame_update.hpp"
#include "app/window/frame_pass.hpp"
#include "app/state/preferences/app_preferences.hpp"
#include "i18n/shipped_glyphs.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/persisted_store.hpp"
#include "platform/process.hpp"
#include "platform/process_memory.hpp"
#include "window_icon.hpp"

namespace app {

namespace {

constexpr int kWindowWidth = 1440;
constexpr int kWindowHeight = 900;
constexpr int kMinimumWidth = 990;
constexpr int kMinimumHeight = 690;

// Rounds to the nearest pixel by adding a half before the cast cuts off the fraction: 990 points
// at scale 1.25 give 1237.5, which becomes 1238. This holds for sizes that are not negative.
int scaled(int points, float scale) { return static_cast<int>(static_cast<float>(points) * scale + 0.5f); }

// Does nothing when no store is attached. A failed write is only reported on stderr, so the loop
// or the exit goes on.
void save_store(const kavri::KitContext& context) {
    if (const kavri::PersistedStore* store = context.persisted()) {
        if (auto saved = store->save(); !saved)
            platform::write_stderr_line("Melvane: preferences not saved: " + saved.error().message());
    }
}

}  // namespace

kavri::FontOptions main_window_font_options() {
    return kavri::FontOptions{.glyph_ranges = detail::shipped_glyph_ranges()};
}

kavri::WindowOptions main_window_options(float display_scale) {
    kavri::WindowOptions options;
    options.title = std::string(kMainWindowTitle);
    options.width = scaled(kWindowWidth, display_scale);
    options.height = scaled(kWindowHeight, display_scale);
    options.min_width = scaled(kMinimumWidth, display_scale);
    options.min_height = scaled(kMinimumHeight, display_scale);
    options.borderless = true;
    options.app_id = std::string(kApplicationId);
    options.icon_png = detail::window_icon_png();
    options.intercept_close = true;
    return options;
}

std::expected<std::unique_ptr<AppState>, std::string> create_app(kavri::KitContext& context, AppStartup startup) {
    return build_app_state(context, std::move(startup));
}

std::expected<void, std::string> launch_main_window(std::optional<platform::OsString> start_path) {
    return launch_main_window(std::move(start_path), MainWindowSeams{});
}

std::expected<void, std::string> launch_main_window(std::optional<platform::OsString> start_path,
                                                    MainWindowSeams seams) {
    // Takes, renders and previews are large blocks: each freed one leaves the process.
    platform::release_large_blocks_when_freed();
    // Declared before the window and the app state, so it is destroyed after both.
    kavri::KitContext kit;
    if (persist_ui_memory()) {
        if (const auto path = preferences_path()) kit.attach_persisted(kavri::PersistedStore::open(*path));
    }
    kavri::build_font_definitions(kit, main_window_font_options());
    auto window = kavri::KitWindow::open(main_window_options(), kit);
    if (!window) return std::unexpected(window.error().message());

    AppStartup startup;
    if (start_path) startup.start_path = std::filesystem::path(*start_path);
    startup.playback = std::move(seams.playback);
    auto state = create_app(kit, std::move(startup));
    if (!state) return std::unexpected(state.error());
    // Set after create_app, so given dialogs replace those of the new state, and an empty seam
    // leaves them alone.
    if (seams.file_dialogs) (*state)->file_dialogs = std::move(seams.file_dialogs);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last_save = Clock::now();
    while ((*window)->collect_events(true)) {
        (*window)->draw_frame(
            [&] {
                update_frame(**state, kit);
                const auto since = Clock::now() - last_save;
                if (since >= auto_save_interval()) {
                    save_app(**state, kit);
                    save_store(kit);
                    last_save = Clock::now();
                }
                // Asks for a frame when the next save falls due, so saving does not depend on
                // input. With an interval of 30 s and 12 s gone since the last save, that is 18 s
                // from now.
                kit.request_repaint_after(
                    std::chrono::duration<double>(auto_save_interval() - (Clock::now() - last_save)).count());
            },
            window_clear_color());
        if ((*window)->close_requested()) break;
        if (seams.after_frame && !seams.after_frame(**state, kit)) break;
    }
    const std::size_t running = on_app_exit(**state, kit);
    // Must come before the check below, since quick_exit does not return.
    save_store(kit);
    if (running > 0) {
        // Job threads still hold the engine: end the process without
        // running the destructors they depend on.
        std::fflush(nullptr);
        std::quick_exit(0);
    }
    return {};
}

}  // namespace app
