// The test bundle's editor in a virtual X server: run under xvfb-run, checked
// with xwininfo and ImageMagick as a person would look at it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "editor/support/hosted_bundle.hpp"
#include "test_support/command_output.hpp"
#include "vst3host/editor/native_editor.hpp"

namespace sorvint::testing {
namespace {

using test_support::command_output;

const std::filesystem::path kBundle = SORVINT_TEST_EDITOR_BUNDLE;

std::string screenshot_path(const std::string& name) {
    std::filesystem::create_directories(SORVINT_SCREENSHOT_DIR);
    return (std::filesystem::path(SORVINT_SCREENSHOT_DIR) / name).string();
}

// The id of the first window of the tree whose class line matches `pattern`, or empty.
std::string window_id(const std::string& pattern) {
    const std::string tree = command_output("xwininfo -root -tree");
    std::smatch found;
    if (!std::regex_search(tree, found, std::regex("(0x[0-9a-f]+) .*" + pattern))) return {};
    return found[1];
}

std::string window_size(const std::string& id) {
    const std::string info = command_output("xwininfo -id " + id);
    std::smatch width;
    std::smatch height;
    if (!std::regex_search(info, width, std::regex(R"(Width: (\d+))")) ||
        !std::regex_search(info, height, std::regex(R"(Height: (\d+))"))) {
        return {};
    }
    return width[1].str() + "x" + height[1].str();
}

// The number of colours in `geometry` (WxH+X+Y) of the saved image.
int colours_in(const std::string& png, const std::string& geometry) {
    const std::string count = command_output("convert " + png + " -crop " + geometry + " +repage -format '%k' info:");
    return count.empty() ? 0 : std::stoi(count);
}

TEST(SorvintEditorWindow, TheNativeEditorWindowShowsTheChildWindow) {
    const vst3host::SharedHostedProcessor processor = host_bundle(kBundle);
    ASSERT_TRUE(processor);
    auto handle = vst3host::open_native_editor({processor, "Sorvint Test Editor", 1.0f});
    ASSERT_TRUE(handle.has_value()) << handle.error().message();
    std::string top;
    ASSERT_TRUE(eventually([&] { return !(top = window_id("\"QuelorVst3HostEditor\"")).empty(); }));
    EXPECT_EQ(window_size(top), "1180x760");
    std::string child;
    ASSERT_TRUE(eventually([&] { return !(child = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
    EXPECT_EQ(window_size(child), "1180x760");
    const std::string png = screenshot_path("sorvint-native-editor.png");
    ASSERT_TRUE(eventually([&] {
        command_output("import -window " + top + " " + png);
        return colours_in(png, "1180x760+0+0") > 8;
    })) << png;
    vst3host::close_native_editor(*handle);
    EXPECT_TRUE(window_id("\"QuelorVst3HostEditor\"").empty());
}

TEST(SorvintEditorWindow, TheFrameSurfaceViewerShowsTheEmbeddedFrames) {
    const std::string png = screenshot_path("sorvint-frame-surface-viewer.png");
    std::FILE* viewer = ::popen(("exec " + std::string(SORVINT_FRAME_SURFACE_VIEWER) + " " + kBundle.string() +
                                 " 6 2>&1")
                                    .c_str(),
                                "r");
    ASSERT_NE(viewer, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, viewer), nullptr);
    EXPECT_NE(std::string(line).find("showing the editor"), std::string::npos) << line;
    EXPECT_TRUE(eventually([&] {
        command_output("import -window root " + png);
        return colours_in(png, "1180x760+0+0") > 8;
    })) << png;
    EXPECT_EQ(::pclose(viewer), 0);
}

}  // namespace
}  // namespace sorvint::testing
