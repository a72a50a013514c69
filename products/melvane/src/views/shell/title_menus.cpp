#include "app/views/shell/title_menus.hpp"

#include <imgui.h>

#include <string>

#include "app/views/menus/app_menus.hpp"
#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"

namespace app::views {

namespace {

constexpr float kTitleFontSize = 13.0f;
constexpr float kProjectFontSize = 12.0f;
constexpr float kProjectLabelWidth = 172.0f;
constexpr float kTitleRowHeight = 26.0f;  // the band's content row
constexpr float kTitleToMenus = 16.0f;

}  // namespace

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
                                        if (content) content(menu_bar, mark_clicked);
                                        return 0;
                                    });
    if (mark_clicked) state.about_open = true;
    if ((result & kavri::kTitlebarCloseClicked) != 0) actions.emplace_back(action::RunFileCommand{Quit{}});
}

TitleBarContent title_and_project_content(kavri::KitContext& context, const ViewContext& view) {
    return [&context, &view](const std::function<void()>& menu_bar, bool&) {
        const kavri::ThemePalette palette = kavri::resolve_context_theme(context);
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const kavri::LaidOutText title =
            kavri::layout_plain_text(painter, "Melvane", {kavri::FontFamily::Emphasis, kTitleFontSize});
        const float y = at.y + (kTitleRowHeight - title.height) * 0.5f;
        kavri::paint_text_galley(painter, at.x, y, title, palette.text);
        float width = title.width;
        if (view.project) {
            std::string label = "· " + view.project->name + (view.dirty ? " •" : "");
            const kavri::ElidedText project = kavri::layout_elided_text(
                painter, label, {kavri::FontFamily::Proportional, kProjectFontSize}, kProjectLabelWidth);
            kavri::paint_text_galley(painter, at.x + title.width + 8.0f, y + 1.0f, project.text, palette.weak_text);
            width += 8.0f + project.text.width;
        }
        ImGui::Dummy({width, kTitleRowHeight});
        ImGui::SameLine(0.0f, kTitleToMenus);
        menu_bar();
    };
}

}  // namespace app::views
