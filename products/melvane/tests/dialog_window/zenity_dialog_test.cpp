// The real file dialog in a virtual X server: xdotool answers it as a user
// would, typing a path and Return, or pressing Escape.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialog.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The ids of the dialog windows mapped now.
std::vector<std::string> visible_dialogs() {
    std::vector<std::string> ids;
    if (FILE* out = ::popen(MELVANE_XDOTOOL " search --onlyvisible --class zenity 2>/dev/null", "r")) {
        char line[64] = {};
        while (std::fgets(line, sizeof line, out)) {
            std::string id = line;
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (!id.empty()) ids.push_back(id);
        }
        ::pclose(out);
    }
    return ids;
}

// The id of the dialog's window once it is mapped; empty after `budget`.
std::string wait_for_dialog(std::chrono::seconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < until) {
        if (const std::vector<std::string> ids = visible_dialogs(); !ids.empty()) return ids.front();
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// Whether every dialog window is gone within `budget`. A dialog's process
// has ended before the server has taken its window down.
bool wait_for_no_dialog(std::chrono::seconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < until) {
        if (visible_dialogs().empty()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void xdotool(const std::string& window, const std::string& arguments) {
    const std::string command = std::string(MELVANE_XDOTOOL) + " windowfocus --sync " + window + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ZenityDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NO_AT_BRIDGE", "1", 1);
        std::string pattern = (fs::temp_directory_path() / "zenity-dialog-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        if (!fs::exists("/usr/bin/zenity")) GTEST_SKIP() << "zenity is not installed";
    }
    void TearDown() override { fs::remove_all(dir_); }

    using Answer = std::expected<std::optional<fs::path>, platform::IoError>;
    std::future<Answer> show(platform::FileDialogRequest request) {
        return std::async(std::launch::async, [request = std::move(request)] {
            return platform::new_zenity_dialog_runner()->run(request);
        });
    }

    fs::path dir_;
};

TEST_F(ZenityDialog, ASaveDialogAnswersTheTypedPathAndEscapeCancels) {
    platform::FileDialogRequest save{
        platform::FileDialogMode::Save, {{"Melvane Project", {"melvane"}}}, "Song.melvane", ""};
    auto saved = show(save);
    const std::string window = wait_for_dialog(20s);
    ASSERT_FALSE(window.empty()) << "no dialog window appeared";
    const fs::path typed = dir_ / "typed.melvane";
    xdotool(window, "key --clearmodifiers ctrl+a");
    xdotool(window, "type --delay 20 '" + typed.string() + "'");
    xdotool(window, "key Return");
    ASSERT_EQ(saved.wait_for(20s), std::future_status::ready);
    const Answer answer = saved.get();
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    EXPECT_EQ(*answer, std::optional<fs::path>(typed));

    // Else the next search may find the first dialog's window still mapped.
    ASSERT_TRUE(wait_for_no_dialog(20s));
    auto cancelled = show({platform::FileDialogMode::Open, {{"Audio", {"wav"}}}, "", ""});
    const std::string second = wait_for_dialog(20s);
    ASSERT_FALSE(second.empty());
    xdotool(second, "key Escape");
    ASSERT_EQ(cancelled.wait_for(20s), std::future_status::ready);
    const Answer none = cancelled.get();
    ASSERT_TRUE(none.has_value()) << none.error().message();
    EXPECT_EQ(*none, std::nullopt);
}

}  // namespace
