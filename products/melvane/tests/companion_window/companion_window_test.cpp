// The companion plug-in's window in a real window: the companion stand-in
// with a frame-surface editor attached to the track "Lead Vocal", its editor
// drawn through the frame surface into the kit's hosted window at 1440 × 900
// in the dark appearance; the screen is saved by ImageMagick into the
// screenshots folder.
// Runs under xvfb-run with a screen of the window's size.

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state/plugin_glue/companion_windows.hpp"
#include "build_paths.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "kavri/font_definitions.hpp"
#include "kavri/theme.hpp"
#include "kavri/window/kit_window.hpp"
#include "platform/child_process.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

// Runs `program` to its end; true when it exits with 0.
bool run(const fs::path& program, const std::vector<std::string>& arguments) {
    auto child = platform::ChildProcess::start(program, arguments);
    if (!child) return false;
    const auto code = child->wait();
    return code && *code == 0;
}

// The values ImageMagick's `format` gives for `region` of `png`, through
// the file `scratch`; none when it fails.
std::vector<double> measure(const fs::path& png, const kavri::Rect& region, std::vector<std::string> operations,
                            const std::string& format, const fs::path& scratch) {
    const std::string crop = std::to_string(static_cast<int>(region.width())) + "x" +
                             std::to_string(static_cast<int>(region.height())) + "+" +
                             std::to_string(static_cast<int>(region.left)) + "+" +
                             std::to_string(static_cast<int>(region.top));
    std::vector<std::string> arguments = {png.string(), "-crop", crop, "+repage"};
    arguments.insert(arguments.end(), operations.begin(), operations.end());
    arguments.insert(arguments.end(), {"-format", format, "info:" + scratch.string()});
    if (!run(MELVANE_CONVERT, arguments)) return {};
    std::ifstream in(scratch);
    std::vector<double> values;
    for (double v = 0; in >> v;) values.push_back(v);
    return values;
}

// The grey-level standard deviation of `region` (0 for one colour); -1 when unknown.
double deviation(const fs::path& png, const kavri::Rect& region, const fs::path& scratch) {
    const std::vector<double> values = measure(png, region, {"-colorspace", "Gray"}, "%[fx:standard_deviation]", scratch);
    return values.empty() ? -1.0 : values.front();
}

TEST(CompanionWindow, TheCompanionsEditorShowsInItsHostedWindow) {
    auto project = engine::create_project("Song", 48000);
    ASSERT_TRUE(project.has_value());
    project->tracks = {engine::create_track("Lead Vocal")};
    const engine::TrackId track = project->tracks.front().id;
    auto session = engine::new_project_session(std::move(*project));
    ASSERT_TRUE(session.has_value());

    engine::TrackFxHost host = testing::host_with_companion("CompanionFixture");
    ASSERT_TRUE(engine::load_companion_into_track(host, track, std::nullopt).has_value());
    auto opened = engine::open_insert_editor(host, track, "Lead Vocal", 1.0f);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(opened->has_value()) << "an embedded editor";
    const std::unique_ptr<PluginHostLink> link = track_fx_host_link(std::move(host));

    kavri::KitContext kit;
    kavri::build_font_definitions(kit, kavri::FontOptions{.required_texts = {}, .cjk = false});
    kavri::WindowOptions options;
    options.title = "Companion window";
    options.width = kWidth;
    options.height = kHeight;
    auto window = kavri::KitWindow::open(options, kit);
    ASSERT_TRUE(window.has_value()) << window.error().message();
    const kavri::ThemePalette palette =
        kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, kavri::AccentColor::Blue}, kit);
    CompanionWindows windows;
    const auto frame = [&] {
        (*window)->collect_events(false);
        (*window)->draw_frame(
            [&] {
                kavri::install_kit_theme(palette, kit);
                show_companion_windows(kit, *link, windows, *session, kavri::UiLanguage::English,
                                       std::chrono::steady_clock::now());
            },
            palette.window);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           !(windows.windows.count(track) && windows.windows.at(track).window.hosted.texture))
        frame();
    ASSERT_TRUE(windows.windows.count(track) && windows.windows.at(track).window.hosted.texture)
        << "no editor frame within 20 s";
    // The entrance's 0.16 s and a few more editor frames.
    for (int i = 0; i < 30; ++i) frame();

    fs::create_directories(build_paths::kScreenshotDir);
    const fs::path png = fs::path(build_paths::kScreenshotDir) / "companion-window.png";
    ASSERT_TRUE(run(MELVANE_IMPORT, {"-window", "root", png.string()}));
    const kavri::Rect rect = windows.windows.at(track).window.last_rect;
    const fs::path scratch = fs::path(build_paths::kScreenshotDir) / "companion-window.txt";
    const kavri::Rect bar{rect.left + 2, rect.top + 2, rect.right - 2, rect.top + kavri::kHostedTitleBarHeight - 2};
    const kavri::Rect body{rect.left + 2, rect.top + kavri::kHostedTitleBarHeight + 2, rect.right - 2,
                           rect.bottom - 2};
    const kavri::Rect outside{4, 4, std::max(rect.left - 8, 20.0f), 200};
    EXPECT_GT(deviation(png, bar, scratch), 0.01) << "the title bar carries its texts and buttons";
    // The stand-in paints its frame in 0x2080C0.
    const std::vector<double> mean = measure(png, body, {}, "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", scratch);
    ASSERT_EQ(mean.size(), 3u);
    EXPECT_NEAR(mean[0] * 255, 0x20, 6) << "the editor's frame fills the body";
    EXPECT_NEAR(mean[1] * 255, 0x80, 6);
    EXPECT_NEAR(mean[2] * 255, 0xC0, 6);
    EXPECT_LT(deviation(png, outside, scratch), 0.005) << "the rest is the plain background";
    link->shutdown();
}

}  // namespace
}  // namespace app
