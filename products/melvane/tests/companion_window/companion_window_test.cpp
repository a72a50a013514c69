// The companion plug-in's window in a real window: the companion stand-in
// with a frame-surface editor attached to the track "Lead Vocal", its editor
// drawn through the frame surface into the kit's hosted window at 1440 × 900
// in the dark appearance; the screen is saved by ImageMagick into the
// screenshots folder.
// Runs under xvfb-run with a screen of the window's size.

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/plugin_glue/companion_windows.hpp"
#include "app/views/plugin_editor/plugin_editor_window.hpp"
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

// "Lead Vocal" in a new project with a companion loaded into it, its
// embedded editor in the kit's window through show_companion_windows.
class CompanionWindow : public ::testing::Test {
protected:
    // Loads the host's companion, opens its editor and shows frames until the
    // editor's first frame and a few more have been drawn.
    void show(engine::TrackFxHost host) {
        auto project = engine::create_project("Song", 48000);
        ASSERT_TRUE(project.has_value());
        project->tracks = {engine::create_track("Lead Vocal")};
        track_ = project->tracks.front().id;
        auto session = engine::new_project_session(std::move(*project));
        ASSERT_TRUE(session.has_value());
        session_.emplace(std::move(*session));

        ASSERT_TRUE(engine::load_companion_into_track(host, track_, std::nullopt).has_value());
        auto opened = engine::open_insert_editor(host, track_, "Lead Vocal", 1.0f);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        ASSERT_TRUE(opened->has_value()) << "an embedded editor";
        link_ = track_fx_host_link(std::move(host));

        kavri::build_font_definitions(kit_, kavri::FontOptions{.glyph_ranges = {}, .cjk = false});
        kavri::WindowOptions options;
        options.title = "Companion window";
        options.width = kWidth;
        options.height = kHeight;
        auto window = kavri::KitWindow::open(options, kit_);
        ASSERT_TRUE(window.has_value()) << window.error().message();
        window_ = std::move(*window);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && !shown()) frame();
        ASSERT_TRUE(shown()) << "no editor frame within 20 s";
        // The entrance's 0.16 s and a few more editor frames.
        frames_for(std::chrono::milliseconds(500));
    }
    void TearDown() override {
        if (link_) link_->shutdown();
        if (data_home_) {
            ::unsetenv("SORVINT_DATA_HOME");
            fs::remove_all(*data_home_);
        }
    }
    // The plug-in's data folder in a new temporary folder for this test.
    void use_private_data_home() {
        std::string pattern = (fs::temp_directory_path() / "companion-sorvint-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        data_home_ = pattern;
        ::setenv("SORVINT_DATA_HOME", pattern.c_str(), 1);
    }

    bool shown() const { return windows_.windows.count(track_) && windows_.windows.at(track_).window.hosted.texture; }
    void frame() {
        window_->collect_events(false);
        window_->draw_frame(
            [&] {
                kavri::install_kit_theme(palette_, kit_);
                show_companion_windows(kit_, *link_, windows_, *session_, kavri::UiLanguage::English,
                                       std::chrono::steady_clock::now(), open_plugin_editor_window);
            },
            palette_.window);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames for `span` at least: the editor runs on a thread of its own, and
    // a frame that changes nothing here is over at once.
    void frames_for(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The screen saved into the screenshots folder.
    fs::path screenshot(const std::string& name) {
        fs::create_directories(build_paths::kScreenshotDir);
        const fs::path png = fs::path(build_paths::kScreenshotDir) / name;
        EXPECT_TRUE(run(MELVANE_IMPORT, {"-window", "root", png.string()}));
        return png;
    }
    kavri::Rect rect() const { return windows_.windows.at(track_).window.last_rect; }
    kavri::Rect title_bar() const {
        const kavri::Rect r = rect();
        return {r.left + 2, r.top + 2, r.right - 2, r.top + kavri::kHostedTitleBarHeight - 2};
    }
    kavri::Rect body() const {
        const kavri::Rect r = rect();
        return {r.left + 2, r.top + kavri::kHostedTitleBarHeight + 2, r.right - 2, r.bottom - 2};
    }
    fs::path scratch() const { return fs::path(build_paths::kScreenshotDir) / "companion-window.txt"; }

    engine::TrackId track_{};
    std::optional<engine::EditingSession> session_;
    std::unique_ptr<PluginHostLink> link_;
    kavri::KitContext kit_;
    std::unique_ptr<kavri::KitWindow> window_;
    const kavri::ThemePalette palette_ =
        kavri::theme_for_appearance({true, false, kavri::Appearance::Dark, kavri::AccentColor::Blue}, kit_);
    CompanionWindows windows_;
    std::optional<fs::path> data_home_;
};

TEST_F(CompanionWindow, TheCompanionsEditorShowsInItsHostedWindow) {
    show(testing::host_with_companion("CompanionFixture"));
    if (HasFatalFailure()) return;
    const fs::path png = screenshot("companion-window.png");
    const kavri::Rect r = rect();
    const kavri::Rect outside{4, 4, std::max(r.left - 8, 20.0f), 200};
    EXPECT_GT(deviation(png, title_bar(), scratch()), 0.01) << "the title bar carries its texts and buttons";
    // The stand-in paints its frame in 0x2080C0.
    const std::vector<double> mean = measure(png, body(), {}, "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", scratch());
    ASSERT_EQ(mean.size(), 3u);
    EXPECT_NEAR(mean[0] * 255, 0x20, 6) << "the editor's frame fills the body";
    EXPECT_NEAR(mean[1] * 255, 0x80, 6);
    EXPECT_NEAR(mean[2] * 255, 0xC0, 6);
    EXPECT_LT(deviation(png, outside, scratch()), 0.005) << "the rest is the plain background";
}

// The mean grey level of `region`; -1 when unknown.
double grey_mean(const fs::path& png, const kavri::Rect& region, const fs::path& scratch) {
    const std::vector<double> values = measure(png, region, {"-colorspace", "Gray"}, "%[fx:mean]", scratch);
    return values.empty() ? -1.0 : values.front();
}

// Moves the X pointer to `p` of the screen and clicks it, with frames between
// the steps so that the window sees each one.
void click_with_xdotool(kavri::Point p, const std::function<void()>& frames) {
    ASSERT_TRUE(run(MELVANE_XDOTOOL, {"mousemove", std::to_string(static_cast<int>(p.x)),
                                      std::to_string(static_cast<int>(p.y))}));
    frames();
    ASSERT_TRUE(run(MELVANE_XDOTOOL, {"mousedown", "1"}));
    frames();
    ASSERT_TRUE(run(MELVANE_XDOTOOL, {"mouseup", "1"}));
    frames();
}

// The plug-in's logo in its title band, in the editor's points from its top-left corner.
constexpr kavri::Point kSorvintLogo{29.0f, 22.0f};
constexpr float kSorvintTitleBand = 44.0f;

TEST_F(CompanionWindow, TheBuiltPluginsWholeEditorShowsAndItsLogoOpensTheAboutSheet) {
    use_private_data_home();
    show(testing::host_with_companion_bundle(build_paths::kSorvintBundle));
    if (HasFatalFailure()) return;
    const fs::path png = screenshot("companion-sorvint.png");
    EXPECT_GT(deviation(png, title_bar(), scratch()), 0.01) << "the hosted window's title bar carries its texts";
    const kavri::Rect b = body();
    const kavri::Rect band{b.left, b.top, b.right, b.top + kSorvintTitleBand - 4};
    const kavri::Rect below{b.left, b.top + kSorvintTitleBand + 4, b.right, b.bottom};
    EXPECT_GT(deviation(png, band, scratch()), 0.01) << "the plug-in's title band carries its logo, name and menus";
    EXPECT_NE(grey_mean(png, band, scratch()), grey_mean(png, below, scratch()));

    // The logo at the band's left end opens the About sheet over the editor's centre.
    const auto some_frames = [&] { frames_for(std::chrono::milliseconds(200)); };
    click_with_xdotool({b.left - 2 + kSorvintLogo.x, b.top - 2 + kSorvintLogo.y}, some_frames);
    frames_for(std::chrono::milliseconds(1500));
    const fs::path about = screenshot("companion-sorvint-about.png");
    const kavri::Point mid{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    const kavri::Rect centre{mid.x - 120, mid.y - 80, mid.x + 120, mid.y + 80};
    const std::vector<double> before = measure(png, centre, {}, "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", scratch());
    const std::vector<double> after = measure(about, centre, {}, "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", scratch());
    ASSERT_EQ(before.size(), 3u);
    EXPECT_NE(before, after) << about;
}

}  // namespace
}  // namespace app
