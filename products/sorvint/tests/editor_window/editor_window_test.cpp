// The test bundle's editor in a virtual X server: run under xvfb-run, checked
// with xwininfo and ImageMagick as a person would look at it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.hpp"
#include "editor/click_points.hpp"
#include "editor/support/counting_app.hpp"
#include "editor/support/hosted_bundle.hpp"
#include "embed_host.hpp"
#include "plugin/state/fake_handler.hpp"
#include "rack/domain/parameter/param_address.hpp"
#include "sorvint/plugin/processor/component.hpp"
#include "sorvint/shell/editor/editor_view.hpp"
#include "state/data_home.hpp"
#include "test_support/command_output.hpp"
#include "vst3host/editor/native_editor.hpp"

// Last: Xlib's macros clash with the names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sorvint::testing {
namespace {

using test_support::command_output;
using test_support::x11_window_size;

const std::filesystem::path kBundle = build_paths::kTestEditorBundle;

std::string screenshot_path(const std::string& name) {
    std::filesystem::create_directories(build_paths::kScreenshotDir);
    return (std::filesystem::path(build_paths::kScreenshotDir) / name).string();
}

// The id of the first window of the tree whose class line matches `pattern`, or empty.
std::string window_id(const std::string& pattern) {
    const std::string tree = command_output("xwininfo -root -tree");
    std::smatch found;
    if (!std::regex_search(tree, found, std::regex("(0x[0-9a-f]+) .*" + pattern))) return {};
    return found[1];
}

// The number of colours in `geometry` (WxH+X+Y) of the saved image.
int colours_in(const std::string& png, const std::string& geometry) {
    const std::string count = command_output("convert " + png + " -crop " + geometry + " +repage -format '%k' info:");
    return count.empty() ? 0 : std::stoi(count);
}

// `bundle`'s editor in melvane's native editor window: `check` gets the
// window's id once there is one; the window is gone after closing.
void with_native_editor(const std::filesystem::path& bundle, const std::string& title,
                        const std::function<void(const std::string&)>& check) {
    const vst3host::SharedHostedProcessor processor = host_bundle(bundle);
    ASSERT_TRUE(processor);
    auto handle = vst3host::open_native_editor({processor, title, 1.0f});
    ASSERT_TRUE(handle.has_value()) << handle.error().message();
    std::string top;
    ASSERT_TRUE(eventually([&] { return !(top = window_id("\"QuelorVst3HostEditor\"")).empty(); }));
    EXPECT_EQ(x11_window_size(top), "1180x760");
    check(top);
    vst3host::close_native_editor(*handle);
    EXPECT_TRUE(window_id("\"QuelorVst3HostEditor\"").empty());
}

TEST(SorvintEditorWindow, TheNativeEditorWindowShowsTheChildWindow) {
    with_native_editor(kBundle, "Sorvint Test Editor", [](const std::string& top) {
        std::string child;
        ASSERT_TRUE(eventually([&] { return !(child = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
        EXPECT_EQ(x11_window_size(child), "1180x760");
        const std::string png = screenshot_path("sorvint-native-editor.png");
        ASSERT_TRUE(eventually([&] {
            command_output("import -window " + top + " " + png);
            return colours_in(png, "1180x760+0+0") > 8;
        })) << png;
    });
}

TEST(SorvintEditorWindow, TheFrameSurfaceViewerShowsTheEmbeddedFrames) {
    const std::string png = screenshot_path("sorvint-frame-surface-viewer.png");
    std::FILE* viewer = ::popen(
        ("exec " + std::string(build_paths::kFrameSurfaceViewer) + " " + kBundle.string() + " 6 2>&1").c_str(), "r");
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

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int absolute(const std::string& id, const std::string& axis) {
    const std::string info = command_output("xwininfo -id " + id);
    std::smatch found;
    if (!std::regex_search(info, found, std::regex("Absolute upper-left " + axis + ": +(-?\\d+)"))) return -1;
    return std::stoi(found[1]);
}

// A primary click at (x, y) of the screen through XTest.
void click_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

TEST(SorvintEditorWindow, TheX11EmbedHostShowsTheChildWindowAndTakesItsEdits) {
    const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / "x11-embed-host-bundle.log";
    std::filesystem::remove(log);
    std::FILE* host = ::popen(("exec " + std::string(build_paths::kX11EmbedHost) + " --bundle " + kBundle.string() +
                               " --seconds 60 > " + log.string() + " 2>&1")
                                  .c_str(),
                              "w");
    ASSERT_NE(host, nullptr);
    const auto said = [&](const std::string& text) {
        return eventually([&] { return file_text(log).find(text) != std::string::npos; });
    };
    const auto command = [&](const std::string& line) {
        std::fputs((line + "\n").c_str(), host);
        std::fflush(host);
    };
    ASSERT_TRUE(said("x11-embed-host: ready")) << file_text(log);
    std::string child;
    ASSERT_TRUE(eventually([&] { return !(child = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
    EXPECT_EQ(x11_window_size(child), "1180x760");
    EXPECT_NE(command_output("xwininfo -children -id " + child).find("Parent window id: 0x"), std::string::npos);
    EXPECT_NE(command_output("xwininfo -children -id " + child).find("\"x11-embed-host\""), std::string::npos);
    const std::string png = screenshot_path("sorvint-x11-embed-host.png");
    EXPECT_TRUE(eventually([&] {
        command_output("import -window root " + png);
        const std::string area =
            "1180x760+" + std::to_string(absolute(child, "X")) + "+" + std::to_string(absolute(child, "Y"));
        return colours_in(png, area) > 8;
    })) << png;

    click_at(absolute(child, "X") + static_cast<int>((kCountingButton.left + kCountingButton.right) / 2),
             absolute(child, "Y") + static_cast<int>((kCountingButton.top + kCountingButton.bottom) / 2));
    EXPECT_TRUE(said("x11-embed-host: edit " + std::to_string(kCountingParameter) + " 0.25")) << file_text(log);

    command("resize 1000 700");
    ASSERT_TRUE(said("x11-embed-host: resized 1000 700"));
    EXPECT_TRUE(eventually([&] { return x11_window_size(child) == "1000x700"; })) << x11_window_size(child);
    command("reattach");
    EXPECT_TRUE(said("x11-embed-host: reattached 0")) << file_text(log);
    // The new child may get the old one's id again: the X server reuses a closed connection's ids.
    std::string again;
    EXPECT_TRUE(eventually([&] { return !(again = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
    EXPECT_TRUE(eventually([&] { return x11_window_size(again) == "1000x700"; })) << x11_window_size(again);
    command("quit");
    EXPECT_EQ(::pclose(host), 0) << file_text(log);
}

// A press and release of `keysym` through XTest, to the window with the focus.
void press_key(KeySym keysym) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

// WxH+X+Y of `r` in a window whose upper-left corner is at (x, y) on the screen.
std::string geometry(const kavri::Rect& r, int x, int y) {
    return std::to_string(static_cast<int>(r.width())) + "x" + std::to_string(static_cast<int>(r.height())) + "+" +
           std::to_string(x + static_cast<int>(r.left)) + "+" + std::to_string(y + static_cast<int>(r.top));
}

// The mean of every channel in `geometry` of the image, 0..1.
double mean_in(const std::string& png, const std::string& area) {
    const std::string mean =
        command_output("convert " + png + " -crop " + area + " +repage -format '%[fx:mean]' info:");
    return mean.empty() ? -1.0 : std::stod(mean);
}

// The built plug-in in the project's X11 host, on a private data folder.
class SorvintBundleWindow : public DataHomeTest {
protected:
    // Starts the host for `seconds`, its output in `log_name`, and waits for
    // its child window at the default size; (x, y) is that window's corner.
    void start_host(const std::string& log_name, int seconds) {
        log = std::filesystem::path(::testing::TempDir()) / log_name;
        std::filesystem::remove(log);
        host = ::popen(("exec " + std::string(build_paths::kX11EmbedHost) + " --bundle " +
                        std::string(build_paths::kSorvintBundle) + " --seconds " + std::to_string(seconds) + " > " +
                        log.string() + " 2>&1")
                           .c_str(),
                       "w");
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(eventually([&] { return log_text().find("x11-embed-host: ready") != std::string::npos; }))
            << log_text();
        std::string child;
        ASSERT_TRUE(eventually([&] { return !(child = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
        ASSERT_EQ(x11_window_size(child), "1180x760");
        x = absolute(child, "X");
        y = absolute(child, "Y");
    }
    // "quit" to the host; its exit status.
    int quit_host() {
        std::fputs("quit\n", host);
        std::fflush(host);
        return ::pclose(host);
    }
    std::string log_text() const { return file_text(log); }
    // The screen saved as `name`; its path.
    static std::string shot(const std::string& name) {
        const std::string png = screenshot_path(name);
        command_output("import -window root " + png);
        return png;
    }
    // The screen saved as `name` once the editor drew its title bar and the
    // layout settled: the layout settles some frames after the first (the
    // rack column's scroll bar comes once its content is measured, later on a
    // loaded machine), so the shot is taken when its still areas (the Voice
    // menu's, the side panel's) stop changing.
    std::string settled_shot(const std::string& name) {
        std::string png;
        EXPECT_TRUE(eventually([&] {
            png = shot(name);
            return colours_in(png, geometry(kTitleBand, x, y)) > 8;
        })) << png;
        const std::array<std::string, 3> still = {geometry(kVoiceMenuArea, x, y), geometry(kBesideSettingsSheet, x, y),
                                                  geometry(kSidePanelBody, x, y)};
        const auto still_means = [&](const std::string& shown) {
            std::array<double, 3> means{};
            for (std::size_t i = 0; i < still.size(); ++i) means[i] = mean_in(shown, still[i]);
            return means;
        };
        EXPECT_TRUE(eventually([&] {
            const std::array<double, 3> before = still_means(png);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            png = shot(name);
            return still_means(png) == before;
        })) << png;
        return png;
    }

    std::filesystem::path log;
    std::FILE* host = nullptr;
    int x = 0;
    int y = 0;
};

TEST_F(SorvintBundleWindow, TheShellShowsItsTitleBarOpensTheVoiceMenuAndTheSettingsSheet) {
    ASSERT_NO_FATAL_FAILURE(start_host("x11-embed-host-sorvint.log", 80));

    // The whole editor: the title bar unlike the body right below it, and
    // each band and pane drawn in more than one colour. The comparisons below
    // start from a settled shot.
    const std::string shell = settled_shot("sorvint-editor.png");
    ASSERT_FALSE(::testing::Test::HasFailure()) << shell;
    EXPECT_NE(mean_in(shell, geometry(kTitleBand, x, y)), mean_in(shell, geometry(kBelowTitleBand, x, y)));
    const struct {
        const char* name;
        kavri::Rect area;
    } regions[] = {
        {"the title band", kTitleBand},   {"the deck", kDeckBand},          {"the status bar", kStatusBand},
        {"the voices pane", kVoicesPane}, {"the rack column", kRackColumn}, {"the studio rail", kStudioRail},
    };
    for (const auto& region : regions) EXPECT_GT(colours_in(shell, geometry(region.area, x, y)), 1) << region.name;

    // The Voice menu opens under its heading and Escape closes it.
    const std::string menu_area = geometry(kVoiceMenuArea, x, y);
    click_at(x + static_cast<int>(kVoiceMenuHeading.x), y + static_cast<int>(kVoiceMenuHeading.y));
    std::string menu;
    EXPECT_TRUE(eventually([&] {
        menu = shot("sorvint-voice-menu.png");
        return colours_in(menu, menu_area) > 1 && mean_in(menu, menu_area) != mean_in(shell, menu_area);
    })) << menu;
    press_key(XK_Escape);
    EXPECT_TRUE(eventually(
        [&] { return mean_in(shot("sorvint-voice-menu-closed.png"), menu_area) == mean_in(shell, menu_area); }));

    // View, then "Settings…": the sheet over a darkened editor; Escape closes it.
    click_at(x + static_cast<int>(kViewMenuHeading.x), y + static_cast<int>(kViewMenuHeading.y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click_at(x + static_cast<int>(kSettingsMenuRow.x), y + static_cast<int>(kSettingsMenuRow.y));
    const std::string beside = geometry(kBesideSettingsSheet, x, y);
    std::string settings;
    EXPECT_TRUE(eventually([&] {
        settings = shot("sorvint-settings.png");
        return colours_in(settings, geometry(kSettingsSheet, x, y)) > 8 &&
               mean_in(settings, beside) < mean_in(shell, beside);
    })) << settings;
    press_key(XK_Escape);
    EXPECT_TRUE(
        eventually([&] { return mean_in(shot("sorvint-settings-closed.png"), beside) == mean_in(shell, beside); }));

    // The side panel's tabs: "Modules" shows the modules, "Voices" brings the voices back.
    const std::string side = geometry(kSidePanelBody, x, y);
    click_at(x + static_cast<int>(kModulesTab.x), y + static_cast<int>(kModulesTab.y));
    std::string modules;
    EXPECT_TRUE(eventually([&] {
        modules = shot("sorvint-modules-tab.png");
        return mean_in(modules, side) != mean_in(shell, side);
    })) << modules;
    click_at(x + static_cast<int>(kVoicesTab.x), y + static_cast<int>(kVoicesTab.y));
    EXPECT_TRUE(eventually([&] { return mean_in(shot("sorvint-voices-tab.png"), side) == mean_in(shell, side); }));

    // The browser's "Save", a typed name and the dialog's save button write the voice's file.
    const std::string dialog = geometry(kSaveDialog, x, y);
    click_at(x + static_cast<int>(kBrowserSave.x), y + static_cast<int>(kBrowserSave.y));
    std::string open;
    EXPECT_TRUE(eventually([&] {
        open = shot("sorvint-save-dialog.png");
        return mean_in(open, dialog) != mean_in(shell, dialog);
    })) << open;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char letter : std::string("windowtake")) press_key(XStringToKeysym(std::string(1, letter).c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    click_at(x + static_cast<int>(kSaveDialogSave.x), y + static_cast<int>(kSaveDialogSave.y));
    const std::filesystem::path saved = bank_ / "windowtake.zqpreset.json";
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(saved); })) << saved;
    // Once the dialog and its scrim are gone, the list shows the new voice.
    const std::string list = geometry(kVoicesList, x, y);
    const std::string tabs = geometry(kSideTabs, x, y);
    std::string after;
    EXPECT_TRUE(eventually([&] {
        after = shot("sorvint-saved.png");
        return mean_in(after, tabs) == mean_in(shell, tabs) && mean_in(after, list) != mean_in(shell, list);
    })) << after;

    EXPECT_EQ(quit_host(), 0) << log_text();
}

// A primary drag from (x0, y0) to (x1, y1) of the screen through XTest, in
// steps a frame or more apart.
void drag_between(int x0, int y0, int x1, int y1) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto pause = [&] {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    XTestFakeMotionEvent(display, -1, x0, y0, 0);
    pause();
    XTestFakeButtonEvent(display, 1, True, 0);
    pause();
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        XTestFakeMotionEvent(display, -1, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps, 0);
        pause();
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    pause();
    XCloseDisplay(display);
}

// The host's printed begin, edit and end lines of one parameter, in order.
struct PrintedEdit {
    std::string kind;  // "begin", "edit" or "end"
    double value = 0.0;
};
std::vector<PrintedEdit> printed_edits(const std::string& log, std::uint32_t id) {
    std::vector<PrintedEdit> out;
    const std::regex line("x11-embed-host: (begin|edit|end) " + std::to_string(id) + "(?: ([0-9.eE+-]+))?\\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[1], (*it)[2].matched ? std::stod((*it)[2]) : 0.0});
    }
    return out;
}

TEST_F(SorvintBundleWindow, ThePeakGuardPopoverOpensAndTheMasterLevelDragReachesTheHost) {
    ASSERT_NO_FATAL_FAILURE(start_host("x11-embed-host-master.log", 60));
    const std::string area = geometry(kPeakGuardPopoverArea, x, y);
    std::string before;
    ASSERT_TRUE(eventually([&] {
        before = shot("sorvint-peak-guard-closed.png");
        return colours_in(before, geometry(kTitleBand, x, y)) > 8;
    })) << before;

    // The Output section's Peak Guard button opens its popover over the meters below it.
    click_at(x + static_cast<int>(kRailPeakGuardButton.x), y + static_cast<int>(kRailPeakGuardButton.y));
    std::string open;
    EXPECT_TRUE(eventually([&] {
        open = shot("sorvint-peak-guard.png");
        return colours_in(open, area) > 8 && mean_in(open, area) != mean_in(before, area);
    })) << open;
    press_key(XK_Escape);
    EXPECT_TRUE(
        eventually([&] { return mean_in(shot("sorvint-peak-guard-closed.png"), area) == mean_in(before, area); }));

    // The rail's level fader: one gesture of the master level, its value moved.
    drag_between(x + static_cast<int>(kRailLevelDragStart.x), y + static_cast<int>(kRailLevelDragStart.y),
                 x + static_cast<int>(kRailLevelDragEnd.x), y + static_cast<int>(kRailLevelDragEnd.y));
    const std::optional<rack::ParamId> level = rack::param_index_of({rack::ParamOperation::MasterLevel, 0, 0});
    ASSERT_TRUE(level.has_value());
    std::vector<PrintedEdit> edits;
    EXPECT_TRUE(eventually([&] {
        edits = printed_edits(log_text(), *level);
        return !edits.empty() && edits.back().kind == "end";
    })) << log_text();
    ASSERT_GE(edits.size(), 3u) << log_text();
    EXPECT_EQ(edits.front().kind, "begin");
    EXPECT_EQ(edits.back().kind, "end");
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) EXPECT_EQ(edits[i].kind, "edit") << i;
    EXPECT_NE(edits[1].value, edits[edits.size() - 2].value) << log_text();
    shot("sorvint-master-level-dragged.png");

    EXPECT_EQ(quit_host(), 0) << log_text();
}

TEST_F(SorvintBundleWindow, TheNativeEditorWindowShowsTheWholeEditor) {
    with_native_editor(build_paths::kSorvintBundle, "Sorvint", [](const std::string& top) {
        // The title band is drawn in more than one colour and unlike the body below it.
        const std::string png = screenshot_path("native-sorvint.png");
        EXPECT_TRUE(eventually([&] {
            command_output("import -window " + top + " " + png);
            return colours_in(png, geometry(kTitleBand, 0, 0)) > 8;
        })) << png;
        const kavri::Rect body{kTitleBand.left, kDeckBand.bottom, kTitleBand.right, kStatusBand.top};
        EXPECT_NE(mean_in(png, geometry(kTitleBand, 0, 0)), mean_in(png, geometry(body, 0, 0))) << png;
    });
}

TEST_F(SorvintBundleWindow, TheEditorStartsInTheStoredLanguage) {
    // The rack page and the voices browser as the editor opens in each
    // language, the title bar's texts unlike the English ones.
    std::string english;
    for (const std::string tag : {"en", "de", "ja", "ko", "zh-CN"}) {
        SCOPED_TRACE(tag);
        write(data_ / "preferences.json", R"({"kavri.language.selection": ")" + tag + "\"}");
        ASSERT_NO_FATAL_FAILURE(start_host("x11-embed-host-" + tag + ".log", 30));
        const std::string png = settled_shot("sorvint-language-" + tag + ".png");
        EXPECT_GT(colours_in(png, geometry(kRackCards, x, y)), 8) << png;
        EXPECT_GT(colours_in(png, geometry(kVoicesList, x, y)), 1) << png;
        if (tag == "en") {
            english = png;
        } else {
            EXPECT_NE(mean_in(png, geometry(kTitleBand, x, y)), mean_in(english, geometry(kTitleBand, x, y)));
        }
        EXPECT_EQ(quit_host(), 0) << log_text();
    }
}

TEST_F(SorvintBundleWindow, TheRackPageShowsTheConsoleAndTheCards) {
    ASSERT_NO_FATAL_FAILURE(start_host("x11-embed-host-rack.log", 60));
    const std::string column = geometry(kRackCards, x, y);
    const std::string png = screenshot_path("sorvint-rack-page.png");
    EXPECT_TRUE(eventually([&] {
        command_output("import -window root " + png);
        return colours_in(png, column) > 8;
    })) << png;

    // "Add FX" opens its list under the button, its tooltip kept off the list.
    const std::string list = geometry(kAddFxListArea, x, y);
    click_at(x + static_cast<int>(kAddFxButton.x), y + static_cast<int>(kAddFxButton.y));
    // The list measures itself in its first frame and shows from the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::string open;
    EXPECT_TRUE(eventually([&] {
        open = shot("sorvint-add-fx-open.png");
        return colours_in(open, list) > 8 && mean_in(open, list) != mean_in(png, list);
    })) << open;
    EXPECT_EQ(quit_host(), 0) << log_text();
}

TEST(SorvintEditorWindow, AHostThatRemovesTheViewInsideAnEditClosesTheEditorAfterTheFrame) {
    auto host = embed_host::EmbedHost::open("sorvint-remove-inside", {1180, 760});
    ASSERT_TRUE(host.has_value()) << host.error();
    (*host)->show();
    reset_counting_log();
    ComponentObject* component = component_new();
    Vst3IPlugView* view = create_editor_view(*component, make_counting_app);
    ASSERT_NE(view, nullptr);
    FakeHandler handler;
    handler.on_perform = [&] { EXPECT_EQ(view->vtbl->removed(view), VST3_RESULT_OK); };
    ASSERT_EQ(set_component_handler(*component->link, handler.ptr()), VST3_RESULT_OK);
    ASSERT_EQ(view->vtbl->set_frame(view, (*host)->plug_frame()), VST3_RESULT_OK);
    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(static_cast<std::uintptr_t>((*host)->window_id())),
                                   VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID),
              VST3_RESULT_OK);
    const auto serve_until = [&](const std::function<bool()>& done) {
        return eventually([&] {
            (*host)->run_once(std::chrono::milliseconds(16));
            return done();
        });
    };
    std::string child;
    ASSERT_TRUE(serve_until([&] { return !(child = window_id("\"QuelorChild[^\"]*\"")).empty(); }));
    ASSERT_TRUE(serve_until([&] { return counting_log().update.load() > 0; }));
    click_at(absolute(child, "X") + static_cast<int>((kCountingButton.left + kCountingButton.right) / 2),
             absolute(child, "Y") + static_cast<int>((kCountingButton.top + kCountingButton.bottom) / 2));
    EXPECT_TRUE(serve_until([&] { return counting_log().on_close.load() == 1; }));
    EXPECT_FALSE(editor_is_open(*editor_view_from(view).shared));
    const auto received = handler.received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].kind, NotificationKind::BeginEdit);
    EXPECT_EQ(received[1].kind, NotificationKind::PerformEdit);
    view->vtbl->release(view);
    component_release(*component);
}

}  // namespace
}  // namespace sorvint::testing
