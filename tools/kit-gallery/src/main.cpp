// kit-gallery: every widget of the kit in a real window.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery.hpp"
#include "gallery_options.hpp"
#include "shipped_glyphs.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/window_edges.hpp"
#include "kavri/window/kit_window.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

namespace {

// Returns nothing when the system gives no roaming data folder; main then runs on default settings
// and saves nothing.
std::optional<std::filesystem::path> preferences_path() {
    const auto folder = platform::roaming_data_folder();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / "Quelor Software" / "Kit Gallery" / "preferences.json";
}

}  // namespace

// Returns 2 for arguments it cannot use, 1 when the window does not open and 0 otherwise, even if
// the preferences could not be written at the end.
int main() {
    const auto arguments = platform::process_arguments();
    const auto options = gallery::parse_gallery_options(arguments);
    if (!options) {
        platform::write_stderr_line(fmt::format("kit-gallery: {}", options.error()));
        platform::write_stderr_line(gallery::kUsage);
        return 2;
    }
    // Stays null when no section was asked for; an unknown name ends the program before any window
    // opens.
    const gallery::Section* only = nullptr;
    if (options->section) {
        only = gallery::find_section(*options->section);
        if (only == nullptr) {
            platform::write_stderr_line(fmt::format("kit-gallery: no section '{}'", *options->section));
            return 2;
        }
    }

    std::optional<kavri::PersistedStore> store;
    if (const auto path = preferences_path()) {
        store = kavri::PersistedStore::open(*path);
    }
    gallery::GallerySettings settings = store ? gallery::load_settings(*store) : gallery::GallerySettings{};
    // The command line is applied after the stored settings, so an option given there wins and a
    // missing one leaves the stored value.
    settings.appearance = options->appearance.value_or(settings.appearance);
    settings.accent = options->accent.value_or(settings.accent);
    // The option can only switch reduced motion on; without it, a stored true stays true.
    settings.reduced_motion = settings.reduced_motion || options->reduced_motion;

    kavri::KitContext kit;
    kavri::init_ui_language(kit);
    // Comes after the initial language is set up, so the option has the last word.
    if (options->language) {
        kavri::set_active_language(kit, *options->language);
    }
    kavri::build_font_definitions(kit, kavri::FontOptions{.glyph_ranges = gallery::shipped_glyph_ranges()});
    // Copied after the command line is applied, so an override alone is not a change and is not
    // saved. Once the user changes something in the gallery, the whole record is written,
    // overrides included.
    const gallery::GallerySettings initial = settings;
    {
        // The inner block ends the gallery first and then the window, both while `kit` is still
        // alive, as they were given references to it.
        auto window = kavri::KitWindow::open({.title = "Kit gallery",
                                              .x = 0,
                                              .y = 0,
                                              .width = 1280,
                                              .height = 800,
                                              .borderless = options->borderless,
                                              .app_id = {},
                                              .icon_png = {}},
                                             kit);
        if (!window) {
            platform::write_stderr_line(fmt::format("kit-gallery: {}", window.error().message()));
            return 1;
        }
        gallery::Gallery gallery(kit, settings, only);
        // Without a frame limit the loop runs until collect_events returns false. A limit of 3
        // draws frames 0, 1 and 2.
        for (std::uint64_t frame = 0; !options->frames || frame < *options->frames; ++frame) {
            // The flag is false for the first `ready_after` frames and for frame 0 in any case:
            // with 5 it turns true at frame 5, with 0 at frame 1.
            if (!(*window)->collect_events(frame >= std::max<std::uint64_t>(options->ready_after, 1))) {
                break;
            }
            (*window)->draw_frame(
                [&] {
                    const ImVec2 size = ImGui::GetIO().DisplaySize;
                    gallery.draw(size.x, size.y);
                    if (options->borderless) {
                        kavri::handle_window_edge_resize(kit);
                    }
                },
                gallery.palette().window);
            // Frames count from 0, so a value of 5 prints the line once, after the fifth frame is
            // drawn. A value of 0 never matches and prints nothing.
            if (frame + 1 == options->ready_after) {
                platform::write_stdout_line("kit-gallery: ready");
            }
        }
        // Has to be read here, as the gallery is gone after the closing brace.
        settings = gallery.settings();
    }
    if (store && settings != initial) {
        gallery::store_settings(settings, *store);
        if (const auto saved = store->save(); !saved) {
            platform::write_stderr_line(fmt::format("kit-gallery: preferences not saved: {}", saved.error().message()));
        }
    }
    return 0;
}
