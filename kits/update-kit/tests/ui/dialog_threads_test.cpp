// The whole way with real workers against local servers, frame by frame as
// the window draws it: an automatic check finds a release, the download
// reports progress, the hand-over starts the helper. Run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "ui/dialog_fixture.hpp"

namespace update {
namespace {

using testing::DialogFixture;
using testing::ScriptedResponse;
using testing::TlsServer;

// Frames (at most 10 s) until `done` holds for the phase.
template <class Done>
UpdatePhase frames_until(DialogFixture& f, Done&& done) {
    for (int i = 0; i < 2000; ++i) {
        f.frame();
        const UpdatePhase p = f.phase();
        if (done(p)) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f.phase();
}

TEST(UpdateDialogThreads, CheckDownloadAndInstallWithRealWorkers) {
    DialogFixture f;
    const std::string installer = testing::read_file(build_paths::kTestInstaller);
    ASSERT_FALSE(installer.empty());
    // The download host sends the installer in slow pieces; the service names it.
    ScriptedResponse slow;
    slow.body = installer;
    slow.chunk_bytes = installer.size() / 8 + 1;
    slow.chunk_delay = std::chrono::milliseconds(150);
    TlsServer downloads({slow});
    TlsServer service({testing::reply(testing::release_reply(downloads.origin(), installer))});
    f.use_origin(service.origin());
    f.settings.endpoints.downloads_base = downloads.origin() + "/downloads";
    f.settings.installer_helper = build_paths::kUpdateHelper;

    const UpdatePhase found =
        frames_until(f, [](const UpdatePhase& p) { return !std::holds_alternative<phase::Checking>(p); });
    ASSERT_TRUE(std::holds_alternative<phase::Available>(found)) << found.index();
    EXPECT_TRUE(f.open());
    f.settle();

    ASSERT_TRUE(f.click("Download update"));
    bool partway = false;
    const UpdatePhase saved = frames_until(f, [&](const UpdatePhase& p) {
        if (const auto* d = std::get_if<phase::Downloading>(&p)) {
            partway = partway || (d->received > 0 && d->received < d->total);
            return false;
        }
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<phase::Ready>(saved)) << saved.index();
    EXPECT_TRUE(partway) << "no progress between the first and the last byte";
    f.settle(5);

    ASSERT_TRUE(f.click("Install update"));
    const UpdatePhase handed =
        frames_until(f, [](const UpdatePhase& p) { return !std::holds_alternative<phase::Preparing>(p); });
    EXPECT_TRUE(std::holds_alternative<phase::Launched>(handed)) << handed.index();
    ASSERT_TRUE(f.file_prefs());
    EXPECT_EQ(f.file_prefs()->pending, std::optional<std::string>("1.2.0"));
}

}  // namespace
}  // namespace update
