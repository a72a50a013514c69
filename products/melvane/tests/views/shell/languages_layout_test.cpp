// The main window on the analysed demo take in each of the ten languages, at
// the default size and at the minimum: the toolbars, the inspector with a
// selected note and the lane panel show every catalogue label whole (none is
// shortened with "…" to fit its place). Each frame is drawn by the CPU raster
// renderer into <build>/screenshots/languages, one PNG per language and size.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/handler_fixtures.hpp"
#include "app/i18n/app_texts.hpp"
#include "app/views/shell/root_view.hpp"
#include "build_paths.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/i18n/language_state.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/theme.hpp"
#include "raster/imgui_frame.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/raster_renderer.hpp"
#include "raster/testing/png_file.hpp"

namespace app::views {
namespace {

namespace fs = std::filesystem;

constexpr kavri::UiLanguage kLanguages[] = {
    kavri::UiLanguage::English,  kavri::UiLanguage::SimplifiedChinese, kavri::UiLanguage::TraditionalChinese,
    kavri::UiLanguage::Japanese, kavri::UiLanguage::Korean,            kavri::UiLanguage::German,
    kavri::UiLanguage::French,   kavri::UiLanguage::Spanish,           kavri::UiLanguage::Portuguese,
    kavri::UiLanguage::Russian,
};

// Every text of the application's catalogue, for the CJK glyphs of the atlas.
std::vector<std::string> catalogue_texts() {
    std::vector<std::string> texts;
    const kavri::TextCatalog catalog = app_text_catalog(kavri::UiLanguage::English);
    for (const kavri::CatalogEntry& e : catalog.default_entries) texts.emplace_back(e.text);
    for (const kavri::LanguageTable& table : catalog.languages) {
        for (const kavri::CatalogEntry& e : table.entries) texts.emplace_back(e.text);
    }
    return texts;
}

// The catalogue texts of `language`: what the views label their places with.
std::set<std::string> labels_of(kavri::UiLanguage language) {
    std::set<std::string> labels;
    const kavri::TextCatalog catalog = app_text_catalog(language);
    for (const kavri::CatalogEntry& e : catalog.default_entries) {
        labels.emplace(kavri::translate_text(catalog, e.key));
    }
    return labels;
}

struct Size {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
};

class LanguagesLayout : public ::testing::TestWithParam<Size> {};

TEST_P(LanguagesLayout, EveryLabelOfTheToolbarsInspectorAndLanesFitsItsPlace) {
    const Size size = GetParam();
    kavri::testing::HeadlessContext headless(static_cast<float>(size.width), static_cast<float>(size.height),
                                             catalogue_texts());
    const std::optional<Notice> notice;
    const ViewContext view = app::testing::demo_view(notice);

    ImGui::SetCurrentContext(headless.kit().imgui());
    raster::ImGuiFrameAdapter adapter(ImGui::GetIO().Fonts);
    raster::RasterRenderer renderer{false, nullptr};
    std::vector<std::uint32_t> pixels(std::size_t{size.width} * size.height, 0);
    const fs::path folder = fs::path(build_paths::kScreenshotDir) / "languages";
    fs::create_directories(folder);

    for (const kavri::UiLanguage language : kLanguages) {
        const std::string tag(kavri::language_selection_tag(language).value_or("unset"));
        SCOPED_TRACE(tag);
        ViewState state = init_view_state();
        state.start_screen_open = false;
        state.ui_language = language;
        state.note_selection = {view.clip_view->rows.front().id};
        kavri::set_active_language(headless.kit(), language);
        std::vector<std::string> elided;
        for (int pass = 0; pass < 6; ++pass) {
            headless.frame([&] {
                ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
                kavri::install_kit_theme(
                    kavri::theme_for_appearance({true, true, kavri::Appearance::Dark, {}}, headless.kit()),
                    headless.kit());
                (void)show_main_window(headless.kit(), view, state);
            });
            elided = headless.kit().elided_texts();
        }
        ImGui::SetCurrentContext(headless.kit().imgui());
        const raster::ImGuiFrame frame = adapter.convert(*ImGui::GetDrawData(), headless.kit().atlas_generation());
        renderer.render_frame(raster::surface_view(pixels, size.width, size.height), frame.primitives, frame.delta,
                              frame.pixels_per_point);
        EXPECT_TRUE(raster::testing::write_rgba_png(folder / (tag + "-" + size.name + ".png"), pixels, size.width,
                                                    size.height));
        // A label cut whole, or the last line of one laid out on two.
        const std::set<std::string> labels = labels_of(language);
        for (const std::string& text : elided) {
            const bool label = std::ranges::any_of(
                labels, [&](const std::string& l) { return l == text || l.ends_with(" " + text); });
            EXPECT_FALSE(label) << "\"" << text << "\" is cut to fit its place";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LanguagesLayout,
                         ::testing::Values(Size{"1440x900", 1440, 900}, Size{"990x690", 990, 690}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::string(info.param.width == 1440 ? "Default" : "Minimum");
                         });

}  // namespace
}  // namespace app::views
