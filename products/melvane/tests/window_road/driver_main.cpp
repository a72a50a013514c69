// melvane-window-driver OUTPUT_DIR TAKE: the application's main window with
// the null output host, a dialog runner that answers from the road's script,
// and the road's synthetic input pushed at frame boundaries. Exit code 0 when
// the road passed; its log and screenshots stay in OUTPUT_DIR.

#include <cstdio>
#include <memory>

#include "app/state/main_window.hpp"
#include "road.hpp"
#include "audio_device/hosts/null_output_host.hpp"
#include "state/files/scripted_dialogs.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: melvane-window-driver OUTPUT_DIR TAKE\n");
        return 2;
    }
    const app::road::RoadFixture fixture{argv[1], argv[2]};
    app::road::Road road(fixture, app::road::road_steps());
    app::MainWindowSeams seams;
    // The null device asks for audio at the real rate, as a sound card does.
    audio_device::NullHostConfig output;
    output.pace = audio_device::NullPace::RealTime;
    seams.playback = engine::PlaybackEnvironment{std::make_shared<audio_device::NullOutputHost>(output)};
    seams.file_dialogs = std::make_unique<app::testing::ScriptedDialogs>(fixture.dialogs);
    seams.after_frame = [&road](app::AppState& state, kavri::KitContext& kit) { return road.after_frame(state, kit); };
    if (auto ran = app::launch_main_window(std::nullopt, std::move(seams)); !ran) {
        road.check(false, "the window did not start: " + ran.error());
    }
    return road.finish_after_loop() ? 0 : 1;
}
