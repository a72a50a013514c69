/*
 * A title bar is drawn around content supplied by the caller, and clicks on it become a state
 * change or a queued action. The menu bar is handed to that content as a function, so the content
 * decides where the menus are drawn. Clicks are collected during drawing and handled once the bar
 * is done.
 */
#include "app/views/shell/title_menus.hpp"

#include <imgui.h>

#include "app/views/menus/app_menus.hpp"
#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/theme.hpp"
#include "views/workspace/page.hpp"

namespace app::views {

void show_title_menu_driver(kavri::KitContext& context, const ViewContext& view, ViewState& state,
                            AppActionList& actions, const TitleBarContent& content) {
    const kavri::ThemePalette palette = kavri::resolve_context_theme(context);
    const kavri::TitlebarColors colors{palette.surface, palette.edge};
    bool mark_clicked = false;
    const std::function<void()> menu_bar = [&] { show_main_menu_bar(context, view, state, actions); };
    const std::uint8_t result =
        kavri::show_window_titlebar(context, colors, kavri::window_control_labels(context),
                                    kavri::TitlebarFlags::WindowControls | kavri::TitlebarFlags::CloseReported,
                                    kavri::TitlebarDrag{}, [&]() -> std::uint8_t {
                                        // An empty callback is allowed and leaves the bar without
                                        // content of its own.
                                        if (content) content(menu_bar, mark_clicked);
                                        return 0;
                                    });
    if (mark_clicked) state.about_open = true;
    // The close button does not quit here; its bit in the result queues a Quit command like any
    // other action.
    if ((result & kavri::kTitlebarCloseClicked) != 0) actions.emplace_back(action::RunFileCommand{Quit{}});
}

TitleBarContent workspace_title_content(const ViewContext& view) {
    // The view is captured by reference, so it must outlive the returned callback.
    return [&view](const std::function<void()>& menu_bar, bool& mark_clicked) {
        show_title_bar_content(view, mark_clicked, menu_bar);
    };
}

}  // namespace app::views
