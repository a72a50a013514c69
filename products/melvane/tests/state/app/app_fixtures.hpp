#pragma once
// The application object on a headless kit context for its tests: a real
// engine without the neural runtime, the null output host, a private folder,
// stand-in views, and frames driven until a condition holds. Test code only.

#include "app/state/app_state.hpp"
#include "app/state/frame_update.hpp"
#include "state/audio/audio_fixtures.hpp"
#include "state/jobs/take_fixtures.hpp"

#include "kavri/testing/headless_context.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app::testing {

// Views that draw nothing and queue what `queue` returns for the pass.
MainWindowViews stand_in_views(std::function<AppActionList(ViewState&)> queue = {});

// The updater's files in the test's folder, with automatic checks off: the
// frame update shows the update dialog, which would otherwise check the
// release feed on the first frame. The old variables come back afterwards.
class PrivateUpdateFolders {
public:
    explicit PrivateUpdateFolders(const std::filesystem::path& root);
    ~PrivateUpdateFolders();
    PrivateUpdateFolders(const PrivateUpdateFolders&) = delete;
    PrivateUpdateFolders& operator=(const PrivateUpdateFolders&) = delete;

private:
    std::vector<std::optional<std::string>> saved_;
};

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // The start-up of a test: English, the small engine, the null host, the
    // test's work folder.
    AppStartup startup(std::optional<std::filesystem::path> start_path = std::nullopt);

    // A work folder below a plain file: the demo cannot be built there.
    std::filesystem::path unwritable_folder();

    std::unique_ptr<AppState> build(AppStartup s);

    // The untitled project, without a job running.
    std::unique_ptr<AppState> build_untitled();

    void frame(AppState& state);

    // Frames until `done` holds, for at most 60 s.
    bool frames_until(AppState& state, const std::function<bool()>& done);

    TestFolder folder_;
    PrivateUpdateFolders update_folders_{folder_.path()};
    kavri::testing::HeadlessContext ui_{1440.0f, 900.0f};
    NoticeClock::time_point now_ = NoticeClock::now();
};

}  // namespace app::testing
