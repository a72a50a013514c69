#pragma once
// The main window: its options and the window loop that runs the
// application object.
//
// [UI thread]

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/window/kit_window.hpp"
#include "platform/file_dialog.hpp"
#include "platform/process.hpp"

namespace app {

inline constexpr std::string_view kMainWindowTitle = "Melvane";
inline constexpr std::string_view kApplicationId = "com.quelorsoftware.melvane";

// The window's fonts: the CJK font covers every character the application
// ships in its texts, in every language (so a change of language needs no
// new atlas).
kavri::FontOptions main_window_font_options();

// Title "Melvane", 1440 x 900 at least 990 x 690 points times `display_scale`,
// the X11 class "com.quelorsoftware.melvane", the built-in icon, borderless,
// with the close request left to the application.
kavri::WindowOptions main_window_options(float display_scale = 1.0f);

// The application object for the window's context; the start error otherwise.
[[nodiscard]] std::expected<std::unique_ptr<AppState>, std::string> create_app(kavri::KitContext& context,
                                                                               AppStartup startup);

// What a program that drives the window in process puts in place of the
// sound device, the native dialogs and the user; the program itself runs
// with none of them.
struct MainWindowSeams {
    std::optional<engine::PlaybackEnvironment> playback;       // none: the PortAudio host
    std::unique_ptr<platform::FileDialogRunner> file_dialogs;  // none: zenity
    // Runs after each shown frame, before the next pass collects its events;
    // false ends the loop as a granted close request does.
    std::function<bool(AppState&, kavri::KitContext&)> after_frame;
};

// Opens the window and runs its loop until it closes: the application object
// is built, updated every pass, its preferences saved every 30 seconds and at
// exit. Errors: the window's start error and create_app's, as text. When job
// threads still run at exit, the process ends here with exit code 0.
[[nodiscard]] std::expected<void, std::string> launch_main_window(std::optional<platform::OsString> start_path);
[[nodiscard]] std::expected<void, std::string> launch_main_window(std::optional<platform::OsString> start_path,
                                                                  MainWindowSeams seams);

}  // namespace app
