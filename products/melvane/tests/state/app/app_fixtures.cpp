#include "state/app/app_fixtures.hpp"

#include "update/prefs.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace app::testing {

namespace {

constexpr std::array<const char*, 2> kUpdateVariables = {"XDG_CONFIG_HOME", "XDG_DATA_HOME"};

}  // namespace

MainWindowViews stand_in_views(std::function<AppActionList(ViewState&)> queue) {
    return [queue = std::move(queue)](kavri::KitContext&, const ViewContext&, ViewState& state) {
        return queue ? queue(state) : AppActionList{};
    };
}

PrivateUpdateFolders::PrivateUpdateFolders(const std::filesystem::path& root) {
    for (const char* name : kUpdateVariables) {
        const char* value = std::getenv(name);
        saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    EXPECT_TRUE(update::set_automatic_checks("melvane", false));
}

PrivateUpdateFolders::~PrivateUpdateFolders() {
    for (std::size_t i = 0; i < kUpdateVariables.size(); ++i) {
        if (saved_[i]) ::setenv(kUpdateVariables[i], saved_[i]->c_str(), 1);
        else ::unsetenv(kUpdateVariables[i]);
    }
}

AppFixture::AppFixture() = default;
AppFixture::~AppFixture() = default;

AppStartup AppFixture::startup(std::optional<std::filesystem::path> start_path) {
    AppStartup s;
    s.start_path = std::move(start_path);
    s.engine_config = small_config(folder_.path());
    s.work_folder = folder_ / "work";
    s.playback = null_environment();
    s.language_tag = std::optional<std::string>("en");
    s.plugin_host = [](engine::RedrawHook) { return std::unique_ptr<PluginHostLink>(); };
    return s;
}

std::filesystem::path AppFixture::unwritable_folder() {
    std::ofstream(folder_ / "plain-file") << "x";
    return folder_ / "plain-file" / "work";
}

std::unique_ptr<AppState> AppFixture::build(AppStartup s) {
    auto built = build_app_state(ui_.kit(), std::move(s));
    EXPECT_TRUE(built) << built.error();
    if (!built) return nullptr;
    (*built)->views = stand_in_views();
    (*built)->file_dialogs.reset();  // a test opens no real dialog
    return *std::move(built);
}

std::unique_ptr<AppState> AppFixture::build_untitled() {
    AppStartup s = startup();
    s.work_folder = unwritable_folder();
    return build(std::move(s));
}

void AppFixture::frame(AppState& state) {
    ui_.frame([&] { update_frame(state, ui_.kit(), now_); });
}

bool AppFixture::frames_until(AppState& state, const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        frame(state);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace app::testing
