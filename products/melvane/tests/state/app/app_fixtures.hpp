#pragma once
// The application object on a headless kit context for its tests: a real
// engine without the neural runtime, the null output host, a private folder,
// stand-in views, and frames driven until a condition holds. Test code only.

#include "app/state/app_state.hpp"
#include "app/state/frame_update.hpp"
#include "state/audio/audio_fixtures.hpp"
#include "state/jobs/take_fixtures.hpp"

#include "kavri/testing/headless_context.hpp"
#include "update/prefs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace app::testing {

// Views that draw nothing and queue what `queue` returns for the pass.
inline MainWindowViews stand_in_views(std::function<AppActionList(ViewState&)> queue = {}) {
    return [queue = std::move(queue)](kavri::KitContext&, const ViewContext&, ViewState& state) {
        return queue ? queue(state) : AppActionList{};
    };
}

// The updater's files in the test's folder, with automatic checks off: the
// frame update shows the update dialog, which would otherwise check the
// release feed on the first frame. The old variables come back afterwards.
class PrivateUpdateFolders {
public:
    explicit PrivateUpdateFolders(const std::filesystem::path& root) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        EXPECT_TRUE(update::set_automatic_checks("melvane", false));
    }
    ~PrivateUpdateFolders() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    PrivateUpdateFolders(const PrivateUpdateFolders&) = delete;
    PrivateUpdateFolders& operator=(const PrivateUpdateFolders&) = delete;

private:
    static constexpr std::array<const char*, 2> kNames = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::vector<std::optional<std::string>> saved_;
};

class AppFixture : public ::testing::Test {
protected:
    // The start-up of a test: English, the small engine, the null host, the
    // test's work folder.
    AppStartup startup(std::optional<std::filesystem::path> start_path = std::nullopt) {
        AppStartup s;
        s.start_path = std::move(start_path);
        s.engine_config = small_config(folder_.path());
        s.work_folder = folder_ / "work";
        s.playback = null_environment();
        s.language_tag = std::optional<std::string>("en");
        s.plugin_host = [](engine::RedrawHook) { return std::unique_ptr<PluginHostLink>(); };
        return s;
    }

    // A work folder below a plain file: the demo cannot be built there.
    std::filesystem::path unwritable_folder() {
        std::ofstream(folder_ / "plain-file") << "x";
        return folder_ / "plain-file" / "work";
    }

    std::unique_ptr<AppState> build(AppStartup s) {
        auto built = build_app_state(ui_.kit(), std::move(s));
        EXPECT_TRUE(built) << built.error();
        if (!built) return nullptr;
        (*built)->views = stand_in_views();
        (*built)->file_dialogs.reset();  // a test opens no real dialog
        return *std::move(built);
    }

    // The untitled project, without a job running.
    std::unique_ptr<AppState> build_untitled() {
        AppStartup s = startup();
        s.work_folder = unwritable_folder();
        return build(std::move(s));
    }

    void frame(AppState& state) {
        ui_.frame([&] { update_frame(state, ui_.kit(), now_); });
    }

    // Frames until `done` holds, for at most 60 s.
    bool frames_until(AppState& state, const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            frame(state);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TestFolder folder_;
    PrivateUpdateFolders update_folders_{folder_.path()};
    kavri::testing::HeadlessContext ui_{1440.0f, 900.0f};
    NoticeClock::time_point now_ = NoticeClock::now();
};

}  // namespace app::testing
